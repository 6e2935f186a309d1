/*
 * Decodes, zero-fills and scales a whole picture in turn; the fill needs the unreduced width and
 * height, so it precedes scaling.
 */
#include "image/reduce.h"
#include "image/scale.h"

namespace zodader {

PdtResult ReducePictureReference(PdtImage& image, int32_t display_mode) {
  const PdtResult decoded = DecodePdtReference(image);
  if (decoded != PdtResult::kOk) return decoded;
  ClearUnwrittenUnits(image);
  ScaleImageReference(image, display_mode);
  return PdtResult::kOk;
}

}  // namespace zodader
