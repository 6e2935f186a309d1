// A fixture of the layer check: the listing includes its sibling, the converter.
#include "listing/listing.h"

#include "convert/passes.h"
#include "scenario/catalogue.h"
