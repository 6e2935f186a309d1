// The image database builder: every name of the picture table, in order, as one
// record of ulvpdt.pdb.
#pragma once

#include "job/context.h"

namespace zodader {

ImageSummary ConvertImages(const ConversionContext& ctx, ProgressSpan span);

}  // namespace zodader
