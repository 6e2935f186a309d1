// A fixture of the layer check, not formatted: an upward include relative to this file.
// clang-format off
#include "../convert/rules.h"
#include "../listing/listing.h"
