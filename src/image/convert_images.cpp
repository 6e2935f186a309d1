// Placeholder until the image pipeline lands.
#include "image/convert_images.h"

namespace zodader {

ImageSummary ConvertImages(const ConversionContext&, ProgressSpan) { return {}; }

}  // namespace zodader
