// A fixture of the layer check, not formatted: includes that a line-by-line match misses.
// clang-format off
/* a comment */ #include "convert/rules.h"
#\
include "convert/passes.h"
%:include "listing/listing.h"
#define ZODADER_UPWARD "convert/lookups.h"
#include ZODADER_UPWARD
// #include "convert/encoding.h" is only a comment
