// Writes PDT picture files: the header, the colour stream (3-byte literal pixels
// and back-references of 1-16 pixels from 1-4096 back) and the optional mask
// stream (literal bytes and back-references of 2-257 bytes from 1-256 back).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zodader::samples {

struct PdtEncodeOptions {
  bool literals_only = false;  // every item a literal, no back-references
  int search_depth = 16;       // earlier positions tried per match search
};

// A whole PDT file for the pixels in `bgr` (3 bytes per pixel, blue, green,
// red; every whole pixel given is encoded, whatever width x height says) and
// the mask bytes in `mask` (empty: no mask stream, mask offset 0). Greedy LZ
// with hash chains; the result decodes to exactly the given pixels and mask.
std::vector<uint8_t> EncodePdt(int32_t width, int32_t height, std::span<const uint8_t> bgr,
                               std::span<const uint8_t> mask, PdtEncodeOptions opts = {});

// Builds one stream item by item: a flag byte before every eight items, its
// bits from the top down, 1 for a literal and 0 for a back-reference word.
class PdtStreamWriter {
 public:
  // A literal item: 3 bytes in a colour stream, 1 in a mask stream (any bytes
  // given are appended, so tests can write malformed items too).
  void Literal(std::span<const uint8_t> bytes);
  // A back-reference item: the 16-bit word, little-endian.
  void Word(uint16_t word);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void Flag(bool literal);
  std::vector<uint8_t> bytes_;
  size_t flag_at_ = 0;
  int flag_bits_ = 8;  // bits used in the current flag byte
};

// Back-reference words: count 1-16 pixels from distance 1-4096 pixels; count
// 2-257 mask bytes from distance 1-256 bytes.
uint16_t ColourCopyWord(int count, int distance);
uint16_t MaskCopyWord(int count, int distance);

// The file from its streams: magic, file size (32 + both streams), width,
// height, two zero words, mask offset (32 + colour stream size, or 0 without a
// mask stream), then the streams.
std::vector<uint8_t> AssemblePdt(int32_t width, int32_t height,
                                 std::span<const uint8_t> colour_stream,
                                 std::optional<std::span<const uint8_t>> mask_stream);

}  // namespace zodader::samples
