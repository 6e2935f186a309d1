// A fixture of the layer check, not formatted: an upward include without a space.
// clang-format off
#pragma once

#include"common/files.h"
#include"convert/rules.h"
