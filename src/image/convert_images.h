// The image database builder: every name of the picture table, in order, as one
// record of ulvpdt.pdb.
#pragma once

#include "app/job.h"

namespace zodader {

ImageSummary ConvertImages(const ConversionContext& ctx, ProgressSpan span);

}  // namespace zodader
