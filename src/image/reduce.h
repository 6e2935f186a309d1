// A picture file to its reduced bitmap: decoding (DecodePdt), the pixels and
// mask bytes its streams leave unwritten read as 0, and the reduction
// (ScaleImage), as one step. Pictures of the usual widths are decoded a band
// of rows at a time into small windows and reduced while the band is in the
// cache, instead of through the whole-picture buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/cpu.h"
#include "image/pdt.h"

namespace zodader {

// Units of one band: the source rows of one or more output rows.
inline constexpr size_t kBandUnits = 32768;

// The banded path's working storage, allocated once per converter.
struct BandBuffers {
  static constexpr size_t kColourUnits = 4096 + kBandUnits + 1024;
  static constexpr size_t kMaskUnits = 256 + kBandUnits + 4096;
  std::unique_ptr<uint8_t[]> colour{new uint8_t[kColourUnits * 3]};
  std::unique_ptr<uint8_t[]> mask{new uint8_t[kMaskUnits]};
  std::unique_ptr<uint8_t[]> mask_row{new uint8_t[kBandUnits]};
};

// `image.file` holds the file; `image.pixels` and `image.mask` are buffers of
// kPixelBufferBytes and kMaskBufferBytes (the unbanded path's). Returns what
// DecodePdt returns; on kOk the image is as ScaleImage leaves it (width and
// height reduced, the bitmap at the start of `pixels`). The bytes past the
// bitmap and the mask buffer's are left undefined.
PdtResult ReducePicture(PdtImage& image, int32_t display_mode, BandBuffers& bands,
                        SimdPath path = BestSimdPath());
// DecodePdtReference, the zero fill and ScaleImageReference one after the
// other (reduce_reference.cpp): the reference ReducePicture is tested against.
PdtResult ReducePictureReference(PdtImage& image, int32_t display_mode);

// After DecodePdt: the pixels and mask bytes of the width x height picture
// that its streams left unwritten become 0, so that a record never depends
// on the picture converted before it (an empty bitmap's record still holds
// the first pixel byte, which becomes 0 as well).
void ClearUnwrittenUnits(PdtImage& image);

}  // namespace zodader
