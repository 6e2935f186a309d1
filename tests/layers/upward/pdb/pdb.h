// A fixture of the layer check: the container includes a converter.
#pragma once

#include "common/files.h"
#include "convert/rules.h"
