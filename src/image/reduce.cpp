#include "image/reduce.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/scale.h"

namespace zodader {
namespace {

// The largest back-reference of each stream, in units.
constexpr size_t kColourHistory = 4096;
constexpr size_t kMaskHistory = 256;

// One stream and its window.
template <size_t kUnit>
struct Stream {
  PdtStreamDecoder<kUnit> decoder;
  typename PdtStreamDecoder<kUnit>::Window window;
  size_t history;

  // Units [from, to) of the window: those the stream did not produce read as 0.
  void Clear(size_t from, size_t to) {
    const size_t start = std::max({from, decoder.produced(), window.base});
    if (start >= to) return;
    std::memset(window.data + (start - window.base) * kUnit, 0, (to - start) * kUnit);
  }

  // Drops the units before `next` (the first the next band reads) but the
  // history the decoder may still refer to; once the stream has ended, all
  // of them (the next bands read 0 past its units).
  void Slide(size_t next) {
    const size_t produced = decoder.produced();
    if (decoder.done()) {
      window.base = std::max(window.base, next);
      return;
    }
    const size_t from = std::max(window.base, next - std::min(next, history));
    if (from == window.base) return;
    if (produced > from) {
      std::memmove(window.data, window.data + (from - window.base) * kUnit,
                   (produced - from) * kUnit);
    }
    window.base = from;
  }

  bool Run(std::span<const uint8_t> file, size_t target) {
    return decoder.done() || decoder.Run(file, window, target);
  }
};

template <size_t kF>
PdtResult Banded(PdtImage& image, const PdtHeader& header, BandBuffers& bands, SimdPath path) {
  const auto w = static_cast<size_t>(header.width);
  const auto h = static_cast<size_t>(header.height);
  const auto w2 = static_cast<size_t>(ReducedWidth(header.width, kF));
  const auto h2 = static_cast<size_t>(ReducedHeight(header.height, kF));
  const size_t rows_per_band = std::max<size_t>(1, kBandUnits / (kF * w));

  const uint32_t colour_end = header.has_mask ? header.mask_offset : header.size_field;
  Stream<3> colour{{kPdtHeaderBytes, static_cast<int64_t>(colour_end) - 32, kMaxPixels},
                   {bands.colour.get(), 0, BandBuffers::kColourUnits},
                   kColourHistory};
  Stream<1> mask{{header.mask_offset, static_cast<int64_t>(header.size_field) - header.mask_offset,
                  kMaxPixels},
                 {bands.mask.get(), 0, BandBuffers::kMaskUnits},
                 kMaskHistory};
  const bool masked = header.has_mask;
  uint8_t* const out = image.pixels.data();

  for (size_t i = 0; i < h2;) {
    const size_t end = std::min(h2, i + rows_per_band);
    const size_t target = std::min(kF * end, h) * w;
    if (!colour.Run(image.file, target)) return PdtResult::kDamaged;
    if (masked && !mask.Run(image.file, target)) return PdtResult::kDamaged;
    colour.Clear(kF * i * w, target);
    if (masked) mask.Clear(kF * i * w, target);
    for (; i < end; ++i) {
      std::array<const uint8_t*, kF> rows;
      std::array<const uint8_t*, kF> mask_rows;
      for (size_t dy = 0; dy < kF; ++dy) {
        // Rows past the bottom repeat the last row.
        const size_t unit = std::min(kF * i + dy, h - 1) * w;
        rows[dy] = colour.window.data + (unit - colour.window.base) * 3;
        if (masked) mask_rows[dy] = mask.window.data + (unit - mask.window.base);
      }
      const uint8_t* scaled_mask = nullptr;
      if (masked) {
        ReduceOpaqueRow(kF, mask_rows.data(), w, w2, bands.mask_row.get());
        scaled_mask = bands.mask_row.get();
      }
      ReducePixelRow(path, kF, rows.data(), scaled_mask, w, w2, i, out + i * w2);
    }
    colour.Slide(target);
    if (masked) mask.Slide(target);
  }
  // The rest of the streams is decoded only to learn whether it is damaged.
  while (!colour.decoder.done()) {
    if (!colour.Run(image.file, colour.decoder.produced() + kBandUnits)) return PdtResult::kDamaged;
    colour.Slide(colour.decoder.produced());
  }
  while (masked && !mask.decoder.done()) {
    if (!mask.Run(image.file, mask.decoder.produced() + kBandUnits)) return PdtResult::kDamaged;
    mask.Slide(mask.decoder.produced());
  }

  image.width = static_cast<int32_t>(w2);
  image.height = static_cast<int32_t>(h2);
  image.has_mask = masked ? 1 : 0;
  image.pixels_written = colour.decoder.produced();
  image.mask_written = masked ? mask.decoder.produced() : 0;
  return PdtResult::kOk;
}

}  // namespace

void ClearUnwrittenUnits(PdtImage& image) {
  const size_t units = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  const size_t pixel_bytes = std::max<size_t>(units * 3, 1);
  const size_t pixels_done = std::min(image.pixels_written * 3, pixel_bytes);
  std::memset(image.pixels.data() + pixels_done, 0, pixel_bytes - pixels_done);
  if (image.has_mask) {
    const size_t mask_done = std::min(image.mask_written, units);
    std::memset(image.mask.data() + mask_done, 0, units - mask_done);
  }
}

PdtResult ReducePicture(PdtImage& image, int32_t display_mode, BandBuffers& bands, SimdPath path) {
  PdtHeader header;
  const PdtResult checked = ReadPdtHeader(image.file, header);
  if (checked != PdtResult::kOk) return checked;
  const int f = ScaleFactor(display_mode);
  // Bands of whole rows, for pictures at least 2 pixels wide (narrower ones
  // reduce in an order of their own) and whose f rows fit a band.
  const bool banded = header.width >= 2 && header.height >= 1 &&
                      static_cast<size_t>(header.width) * static_cast<size_t>(f) <= kBandUnits &&
                      image.pixels.size() >= kPixelBufferBytes &&
                      image.mask.size() >= kMaskBufferBytes;
  if (banded) {
    return f == 2 ? Banded<2>(image, header, bands, path) : Banded<4>(image, header, bands, path);
  }
  const PdtResult decoded = DecodePdt(image);
  if (decoded != PdtResult::kOk) return decoded;
  ClearUnwrittenUnits(image);
  ScaleImageOn(path, image, display_mode);
  return PdtResult::kOk;
}

}  // namespace zodader
