// A fixture of the layer check: upward includes behind a "..".
#pragma once

#include "common/../app/conversion_job.h"
