// Acoustic model data (LNG-1.bin ... LNG-11.bin and side files).
#pragma once

struct model_data {
};
