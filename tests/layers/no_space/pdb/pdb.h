// A fixture of the layer check: an upward include without a space.
#pragma once

#include"common/files.h"
#include"convert/rules.h"
