// A fixture of the layer check: the listing includes its sibling, the converter.
#include "listing/listing.h"
#include "scenario/catalogue.h"
#include "convert/passes.h"
