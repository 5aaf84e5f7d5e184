// The pronunciation lexicon (LNG-12.bin, LNG-13.bin, LNG-14.bin).
#pragma once

struct pron_lexicon {
};
