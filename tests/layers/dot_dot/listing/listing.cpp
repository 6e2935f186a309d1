// A fixture of the layer check: an upward include relative to this file.
#include "../convert/rules.h"
#include "../listing/listing.h"
