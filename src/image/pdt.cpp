#include "image/pdt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
#include <emmintrin.h>
#endif

namespace zodader {
namespace {

constexpr uint32_t kMagicWord0 = 0x31544450;  // "PDT1"
constexpr uint32_t kMagicWord1 = 0x00000030;  // "0" and three zero bytes

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The input as the builder sees it: the file's bytes, then zeros up to the size
// of the input buffer.
class Input {
 public:
  Input(const uint8_t* file, size_t file_size)
      : file_(file), size_(file_size), limit_(std::max(file_size, kPdtInputBytes)) {}

  // Copies n bytes at pos into dst; false when they reach past the input buffer.
  bool Fetch(size_t pos, size_t n, uint8_t* dst) const {
    if (pos <= size_ && n <= size_ - pos) {
      std::memcpy(dst, file_ + pos, n);
      return true;
    }
    if (pos > limit_ || n > limit_ - pos) return false;
    for (size_t i = 0; i < n; ++i) dst[i] = pos + i < size_ ? file_[pos + i] : 0;
    return true;
  }

  size_t limit() const { return limit_; }
  const uint8_t* file() const { return file_; }
  size_t file_size() const { return size_; }

 private:
  const uint8_t* file_;
  size_t size_;
  size_t limit_;
};

// One of the two stream forms: a literal item of kUnit bytes, or a 16-bit word
// holding a count and a distance in units.
struct ColourForm {
  static constexpr size_t kUnit = 3;
  static constexpr size_t kMaxCount = 16;
  static size_t Count(uint32_t w) { return (w & 0x000F) + 1; }
  static size_t Distance(uint32_t w) { return (w >> 4) + 1; }
};
struct MaskForm {
  static constexpr size_t kUnit = 1;
  static constexpr size_t kMaxCount = 257;
  static size_t Count(uint32_t w) { return (w & 0x00FF) + 2; }
  static size_t Distance(uint32_t w) { return (w >> 8) + 1; }
};

// Room the wide writes below may use past the bytes an item produces.
constexpr size_t kWideSlack = 16;

// Copies `bytes` bytes from `distance` bytes back, as a copy one byte at a
// time from the oldest would, in wide stores that may write up to 15 bytes
// past the end. Under 8 bytes back the output repeats the last `distance`
// bytes: that pattern is built in a word and stored with a stride of whole
// periods. From 8 bytes back, each chunk reads only bytes before its own.
inline void WideBackCopy(uint8_t* dst, size_t distance, size_t bytes) {
  const uint8_t* src = dst - distance;
  if (distance == 3) {
    // One pixel repeated, the commonest item of all: its three bytes make the
    // 8-byte pattern by one multiplication (the copies do not overlap).
    const uint64_t x = uint64_t{src[0]} | uint64_t{src[1]} << 8 | uint64_t{src[2]} << 16;
    if constexpr (std::endian::native == std::endian::little) {
      const uint64_t lo = x * 0x0001000001000001;  // bytes 0 to 7 of the repetition
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
      const uint64_t hi = (lo >> 16) | (lo << 32);  // bytes 8 to 15
      const __m128i v = _mm_set_epi64x(static_cast<int64_t>(hi), static_cast<int64_t>(lo));
      for (size_t i = 0; i < bytes; i += 15) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
      }
#else
      for (size_t i = 0; i < bytes; i += 6) std::memcpy(dst + i, &lo, 8);
#endif
      return;
    }
  }
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
  if (distance == 1) {
    // One mask byte repeated (runs of up to 257).
    const __m128i v = _mm_set1_epi8(static_cast<char>(src[0]));
    for (size_t i = 0; i < bytes; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    return;
  }
#endif
  if (distance < 8) {
    if constexpr (std::endian::native == std::endian::little) {
      // Byte loads: a wide load here would straddle the item just stored
      // and wait for it to reach the cache.
      uint64_t pattern = 0;
      for (size_t k = 0; k < distance; ++k) pattern |= uint64_t{src[k]} << (8 * k);
      for (size_t period = distance; period < 8; period *= 2) pattern |= pattern << (8 * period);
      // Whole periods in 8 bytes, for distances 1 to 7.
      constexpr std::array<uint8_t, 8> kStride = {0, 8, 8, 6, 8, 5, 6, 7};
      const size_t stride = kStride[distance];
      for (size_t i = 0; i < bytes; i += stride) std::memcpy(dst + i, &pattern, 8);
    } else {
      for (size_t i = 0; i < bytes; ++i) dst[i] = src[i];
    }
  } else if (distance < 16) {
    for (size_t i = 0; i < bytes; i += 8) std::memmove(dst + i, src + i, 8);
  } else {
    for (size_t i = 0; i < bytes; i += 16) std::memmove(dst + i, src + i, 16);
  }
}

// The last pixel written, where the decoder knows it without reading the
// output back: a literal's bytes, or a repetition of them (reading it back
// would wait for the store just made). Once a repeat has been written, also
// 48 bytes of its repetition, for the repeats of the same pixel after it.
struct LastPixel {
  uint32_t value = 0;
  bool known = false;
  bool repeated = false;
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
  __m128i repetition[3] = {};
#else
  uint8_t repetition[48] = {};
#endif

  void Set(uint32_t pixel) {
    value = pixel;
    known = true;
    repeated = false;
  }
  void Forget() {
    known = repeated = false;
  }

  // Writes 48 bytes of the pixel repeated; `dst` is where it was written last.
  void Repeat(uint8_t* dst) {
    if (!repeated) {
      if (!known) Set(uint32_t{dst[-3]} | uint32_t{dst[-2]} << 8 | uint32_t{dst[-1]} << 16);
      // Eight bytes of the repetition from its byte 0, 8 and 16 on; the
      // three repeat with a period of 24.
      const uint64_t p0 = uint64_t{value} * 0x0001000001000001;
      const uint64_t p8 = (p0 >> 16) | (p0 << 32);
      const uint64_t p16 = (p0 >> 8) | (p0 << 40);
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
      const __m128i a = _mm_cvtsi64_si128(static_cast<int64_t>(p0));
      const __m128i b = _mm_cvtsi64_si128(static_cast<int64_t>(p8));
      const __m128i c = _mm_cvtsi64_si128(static_cast<int64_t>(p16));
      repetition[0] = _mm_unpacklo_epi64(a, b);
      repetition[1] = _mm_unpacklo_epi64(c, a);
      repetition[2] = _mm_unpacklo_epi64(b, c);
#else
      const uint64_t words[6] = {p0, p8, p16, p0, p8, p16};
      std::memcpy(repetition, words, sizeof words);
#endif
      repeated = true;
    }
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), repetition[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), repetition[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), repetition[2]);
#else
    std::memcpy(dst, repetition, sizeof repetition);
#endif
  }
};

// 48 bytes from `src`, which ends at or before `dst`.
inline void Copy48(uint8_t* dst, const uint8_t* src) {
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), c);
#else
  std::memmove(dst, src, 48);
#endif
}

// One group of eight colour items (`group` is its flag byte) whose bytes lie
// in the file and whose output, 48 bytes an item, fits the window; `pos` and
// `dst` advance past it. False for a back-reference before `out`, the first
// unit. Little-endian words.
inline bool ColourGroup(const uint8_t* file, size_t& pos_io, uint32_t group, const uint8_t* out,
                        uint8_t*& dst_io, LastPixel& last) {
  size_t pos = pos_io;
  uint8_t* dst = dst_io;
  if (group == 0xFF) {
    // Eight literals, a common group: 24 bytes as they lie.
    std::memcpy(dst, file + pos, 24);
    uint32_t v;
    std::memcpy(&v, file + pos + 21, 4);
    last.Set(v & 0xFFFFFF);
    pos_io = pos + 24;
    dst_io = dst + 24;
    return true;
  }
  for (int item = 0; item < 8; ++item, group <<= 1) {
    if (group & 0x80) {
      uint32_t v;
      std::memcpy(&v, file + pos, 4);
      std::memcpy(dst, &v, 4);
      last.Set(v & 0xFFFFFF);
      pos += 3;
      dst += 3;
      continue;
    }
    uint16_t w;
    std::memcpy(&w, file + pos, 2);
    pos += 2;
    const size_t bytes = ColourForm::Count(w) * 3;
    const size_t back = ColourForm::Distance(w) * 3;
    if (back > static_cast<size_t>(dst - out)) return false;
    if (back == 3) {
      last.Repeat(dst);
    } else {
      last.Forget();
      if (back >= 48) {
        // At most 48 bytes, none of them overlapping the source.
        Copy48(dst, dst - back);
      } else {
        WideBackCopy(dst, back, bytes);
      }
    }
    dst += bytes;
  }
  pos_io = pos;
  dst_io = dst;
  return true;
}

}  // namespace

// The same decoding as DecodeStreamReference, a piece at a time. Items that
// lie wholly in the file are read straight from it and written with wide
// copies while the window has room for them; near the ends of the file and
// of the window each item takes the exact path.
template <size_t kUnit>
bool PdtStreamDecoder<kUnit>::Run(std::span<const uint8_t> file_span, Window window,
                                  size_t target) {
  using Form = std::conditional_t<kUnit == 3, ColourForm, MaskForm>;
  const Input in(file_span.data(), file_span.size());
  const size_t max_units = max_units_;
  const size_t base = window.base;
  const size_t capacity = window.units * kUnit;  // window bytes
  uint8_t* const out = window.data;
  const uint8_t* const file = in.file();
  const size_t file_size = in.file_size();
  size_t pos = pos_;
  int64_t remaining = remaining_;
  size_t produced = produced_;  // units written
  uint32_t flags = flags_;
  int bits_left = bits_left_;
  [[maybe_unused]] LastPixel last;
  const auto pause = [&] {
    pos_ = pos;
    remaining_ = remaining;
    produced_ = produced;
    flags_ = flags;
    bits_left_ = bits_left;
  };
  // A whole group at once: its flag byte and items lie in the file (with the
  // byte a 4-byte literal load reads past them), the remaining count stays
  // above 0 through it, and its units fit below max_units and, with the wide
  // stores' slack, in the window, so its items need no checks but the
  // back-references' distance.
  constexpr size_t kGroupBytes = 1 + 8 * std::max<size_t>(kUnit, 2);
  constexpr size_t kGroupUnits = 8 * Form::kMaxCount;
  while (remaining > 0) {
    if (produced >= target) {
      pause();
      return true;
    }
    if (bits_left == 0 && pos + kGroupBytes + 1 <= file_size &&
        remaining > static_cast<int64_t>(kGroupBytes) && produced + kGroupUnits <= max_units &&
        (produced - base + kGroupUnits) * kUnit + kWideSlack <= capacity) {
      // Bytes consumed and written are counted once, after the group.
      const size_t group_start = pos;
      uint8_t* const first = out + (produced - base) * kUnit;
      uint8_t* dst = first;
      uint32_t group = file[pos++];
      if constexpr (kUnit == 3 && std::endian::native == std::endian::little) {
        if (!ColourGroup(file, pos, group, out, dst, last)) return false;
        remaining -= static_cast<int64_t>(pos - group_start);
        produced += static_cast<size_t>(dst - first) / kUnit;
        continue;
      }
      for (int item = 0; item < 8; ++item, group <<= 1) {
        if (group & 0x80) {
          std::memcpy(dst, file + pos, kUnit == 3 ? 4 : 1);
          pos += kUnit;
          dst += kUnit;
        } else {
          const uint32_t w = static_cast<uint32_t>(file[pos]) | static_cast<uint32_t>(file[pos + 1])
                                                                    << 8;
          pos += 2;
          const size_t bytes = Form::Count(w) * kUnit;
          const size_t back = Form::Distance(w) * kUnit;
          // Before the first unit, or before the window's history (which the
          // caller keeps, so that only the first can happen).
          if (back > static_cast<size_t>(dst - out)) return false;
          if constexpr (kUnit == 3) {
            // At most 48 bytes: three wide copies (the group's room allows
            // them), or the short-distance forms.
            if (back >= 16) {
              const uint8_t* src = dst - back;
              std::memmove(dst, src, 16);
              std::memmove(dst + 16, src + 16, 16);
              std::memmove(dst + 32, src + 32, 16);
            } else {
              WideBackCopy(dst, back, bytes);
            }
          } else {
            WideBackCopy(dst, back, bytes);
          }
          dst += bytes;
        }
      }
      remaining -= static_cast<int64_t>(pos - group_start);
      produced += static_cast<size_t>(dst - first) / kUnit;
      continue;
    }
    last.Forget();
    if (bits_left == 0) {
      if (pos < file_size) {
        flags = file[pos];
      } else {
        uint8_t flag_byte;
        if (!in.Fetch(pos, 1, &flag_byte)) return false;
        flags = flag_byte;
      }
      ++pos;
      --remaining;
      bits_left = 8;
    }
    if (flags & 0x80) {
      if (produced >= max_units || produced - base >= window.units) return false;
      uint8_t* dst = out + (produced - base) * kUnit;
      const size_t at = (produced - base) * kUnit;
      if (kUnit == 3 && pos + 4 <= file_size && at + 4 <= capacity) {
        std::memcpy(dst, file + pos, 4);
      } else if (pos + kUnit <= file_size) {
        std::memcpy(dst, file + pos, kUnit);
      } else if (!in.Fetch(pos, kUnit, dst)) {
        return false;
      }
      pos += kUnit;
      remaining -= static_cast<int64_t>(kUnit);
      ++produced;
    } else {
      uint32_t w;
      if (pos + 2 <= file_size) {
        w = static_cast<uint32_t>(file[pos]) | static_cast<uint32_t>(file[pos + 1]) << 8;
      } else {
        uint8_t word_bytes[2];
        if (!in.Fetch(pos, 2, word_bytes)) return false;
        w = static_cast<uint32_t>(word_bytes[0]) | static_cast<uint32_t>(word_bytes[1]) << 8;
      }
      pos += 2;
      remaining -= 2;
      const size_t count = Form::Count(w);
      const size_t distance = Form::Distance(w);
      // Before the first unit or the window's history (see the group above).
      if (distance > produced - base || count > max_units - produced) return false;
      if (count > window.units - (produced - base)) return false;
      uint8_t* dst = out + (produced - base) * kUnit;
      const size_t at = (produced - base) * kUnit;
      const size_t bytes = count * kUnit;
      if (at + bytes + kWideSlack <= capacity) {
        WideBackCopy(dst, distance * kUnit, bytes);
      } else {
        const uint8_t* src = dst - distance * kUnit;
        for (size_t i = 0; i < bytes; ++i) dst[i] = src[i];
      }
      produced += count;
    }
    flags = (flags << 1) & 0xFF;
    --bits_left;
  }
  pause();
  return true;
}

template class PdtStreamDecoder<1>;
template class PdtStreamDecoder<3>;

namespace {}  // namespace

PdtResult ReadPdtHeader(std::span<const uint8_t> file, PdtHeader& out) {
  const Input in(file.data(), file.size());
  // The header is read like the rest: bytes past a short file are the input
  // buffer's zeros, so even a 5-byte "PDT10" has a good magic.
  uint8_t header[kPdtHeaderBytes];
  in.Fetch(0, kPdtHeaderBytes, header);
  if (ReadLe32(header) != kMagicWord0 || ReadLe32(header + 4) != kMagicWord1) {
    return PdtResult::kNotPdt;
  }

  const uint32_t size_field = ReadLe32(header + 8);
  const auto width = static_cast<int32_t>(ReadLe32(header + 12));
  const auto height = static_cast<int32_t>(ReadLe32(header + 16));
  const uint32_t mask_offset = ReadLe32(header + 28);

  // A size or offset past the file but inside the input buffer reads its zeros;
  // only one past the buffer itself is damage.
  if (size_field > in.limit() || mask_offset > in.limit()) return PdtResult::kDamaged;
  if (width < 0 || height < 0) return PdtResult::kDamaged;
  if (static_cast<int64_t>(width) * height > static_cast<int64_t>(kMaxPixels)) {
    return PdtResult::kTooLarge;
  }
  out = {width, height, mask_offset != 0, size_field, mask_offset};
  return PdtResult::kOk;
}

PdtResult DecodePdt(PdtImage& image) {
  PdtHeader header;
  const PdtResult checked = ReadPdtHeader(image.file, header);
  if (checked != PdtResult::kOk) return checked;

  // Either count may start at zero or below (a size field under 32, a mask
  // offset inside the header or past the size field): that stream then
  // produces nothing.
  const uint32_t colour_end = header.has_mask ? header.mask_offset : header.size_field;
  const auto stream = [&](auto form, size_t pos, int64_t remaining, std::span<uint8_t> out,
                          size_t& written) {
    using Form = decltype(form);
    const size_t max_units = std::min(kMaxPixels, out.size() / Form::kUnit);
    PdtStreamDecoder<Form::kUnit> decoder(pos, remaining, max_units);
    if (!decoder.Run(image.file, {out.data(), 0, max_units}, SIZE_MAX)) return false;
    written = decoder.produced();
    return true;
  };
  size_t pixels_written = 0;
  if (!stream(ColourForm{}, kPdtHeaderBytes, static_cast<int64_t>(colour_end) - 32, image.pixels,
              pixels_written)) {
    return PdtResult::kDamaged;
  }
  size_t mask_written = 0;
  if (header.has_mask) {
    const int64_t mask_remaining = static_cast<int64_t>(header.size_field) - header.mask_offset;
    if (!stream(MaskForm{}, header.mask_offset, mask_remaining, image.mask, mask_written)) {
      return PdtResult::kDamaged;
    }
  }

  image.width = header.width;
  image.height = header.height;
  image.has_mask = header.has_mask ? 1 : 0;
  image.pixels_written = pixels_written;
  image.mask_written = mask_written;
  return PdtResult::kOk;
}

}  // namespace zodader
