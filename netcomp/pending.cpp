// Not yet built; each function moves to its own file when it is written.
#include "netcomp/context.h"

