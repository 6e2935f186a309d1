// The game's PDT picture format: 24-bit pixels (blue, green, red) and an optional
// 8-bit transparency mask, each compressed with a small LZ scheme.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zodader {

inline constexpr size_t kPdtInputBytes = 1048576;  // a picture file is read up to this size
inline constexpr size_t kMaxPixels = 480000;       // pixel and mask buffers hold this many
inline constexpr size_t kPixelBufferBytes = kMaxPixels * 3;
inline constexpr size_t kMaskBufferBytes = kMaxPixels;
inline constexpr size_t kPdtHeaderBytes = 32;

// The picture in hand. `file` is the bytes read; `pixels` and `mask` are the
// caller's buffers, which the functions below never read or write past:
// kPixelBufferBytes and kMaskBufferBytes hold any picture the decoder accepts.
// After ScaleImage, width and height are the reduced sizes and `pixels` holds
// one palette index per pixel.
//
// A file is read up to kPdtInputBytes, and the decoder treats every byte from
// the end of `file` up to kPdtInputBytes as a zero byte, as a zero-cleared
// input buffer would hold it (without reading it: the builder's reused buffer
// is not cleared). The last item of a stream may run a few bytes past the
// stream's end; those bytes are read as they lie (the next stream, or zeros
// past the file).
struct PdtImage {
  std::span<const uint8_t> file;
  int32_t width = 0;
  int32_t height = 0;
  int32_t has_mask = 0;
  std::span<uint8_t> pixels;
  std::span<uint8_t> mask;
  // Set by DecodePdt on kOk: the pixels and mask bytes the streams wrote, from
  // the first on. Bytes after them are left as they were (a wide copy may have
  // changed a few of them: they hold nothing of the picture).
  size_t pixels_written = 0;
  size_t mask_written = 0;
};

// On any result but kOk, width, height and has_mask are left unchanged and the
// picture must not be scaled; after kDamaged the buffers may hold part of a
// decoded picture.
enum class PdtResult {
  kOk = 0,
  kNotPdt = 1,    // the magic does not match; nothing is changed
  kTooLarge = 2,  // width x height exceeds kMaxPixels; nothing is changed
  kDamaged = 3,   // a negative width or height, a file size or mask offset past the
                  // input buffer, an item reaching past it, a back-reference before
                  // the first unit, or more than kMaxPixels units (or than the
                  // pixel or mask buffer holds)
};

// What the header says, as DecodePdt reads it.
struct PdtHeader {
  int32_t width = 0;
  int32_t height = 0;
  bool has_mask = false;
  uint32_t size_field = 0;
  uint32_t mask_offset = 0;
};

// Checks the header alone: kNotPdt, kTooLarge and kDamaged as DecodePdt answers
// them before it decodes the streams; kOk fills `header`.
PdtResult ReadPdtHeader(std::span<const uint8_t> file, PdtHeader& header);

PdtResult DecodePdt(PdtImage& image);

// One stream of a PDT file (kUnit 3: the colour stream, 1: the mask), decoded
// a piece at a time into a window that holds the units from `base` on, for a
// caller that consumes the units as they come (DecodePdt runs it once over the
// whole buffer). The stream ends as DecodePdt's does: its units are those of
// DecodePdt up to produced(), and after done() produced() is its
// pixels_written or mask_written.
template <size_t kUnit>
class PdtStreamDecoder {
 public:
  // The stream's first byte in the file and its length (zero or below: no
  // units); `max_units` as the buffer of DecodePdt would hold (at most kMaxPixels).
  PdtStreamDecoder(size_t pos, int64_t remaining, size_t max_units)
      : pos_(pos), remaining_(remaining), max_units_(max_units) {}

  struct Window {
    uint8_t* data;  // unit `base` of the stream
    size_t base;
    size_t units;  // room from data on, in units
  };
  // Decodes from where the last call stopped until produced() reaches
  // `target` (the last item may go past it) or the stream ends; false when
  // the stream is damaged, as for DecodePdt's kDamaged. The window must hold
  // the 4096 units (colour) or 256 bytes (mask) before the units produced so
  // far, or all of them; an item that does not fit in the window is damage,
  // so it needs room for what is produced up to `target` plus the largest
  // item, 16 units or 257 bytes. Bytes up to 48 past the units produced may be
  // written as well.
  bool Run(std::span<const uint8_t> file, Window window, size_t target);

  bool done() const { return remaining_ <= 0; }
  size_t produced() const { return produced_; }

 private:
  size_t pos_;
  int64_t remaining_;
  size_t max_units_;
  size_t produced_ = 0;
  uint32_t flags_ = 0;
  int bits_left_ = 0;
};
// The straightforward decoder (pdt_reference.cpp), kept as the reference DecodePdt is tested
// against: the same results and the same bytes up to pixels_written /
// mask_written (DecodePdt may also change a few bytes after them).
PdtResult DecodePdtReference(PdtImage& image);

}  // namespace zodader
