// Placeholder until the picture table lands.
#include "image/image_names.h"

namespace zodader {

const std::array<std::string_view, kImageNameCount> ImageNameTable{};

}  // namespace zodader
