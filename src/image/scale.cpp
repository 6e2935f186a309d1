#include "image/scale.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/cpu.h"
#include "image/picture_mode.h"

#if ZODADER_AVX2
#include <immintrin.h>
#endif
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
#include <emmintrin.h>
#endif

namespace zodader {
namespace {

// Ordered-dither thresholds: [row parity][column parity].
constexpr std::array<std::array<int, 2>, 2> kDither = {{{0, 26}, {38, 13}}};

constexpr int Level(int dither, uint8_t value) {
  return (dither - value + 255) / 51;
}

}  // namespace

int ScaleFactor(int32_t display_mode) {
  return PictureModeFor(display_mode).factor;
}

// Computed in 64 bits so that no header value can overflow.
int32_t ReducedWidth(int32_t width, int factor) {
  return static_cast<int32_t>((((int64_t{width} + factor - 1) / factor) + 1) & ~int64_t{1});
}

int32_t ReducedHeight(int32_t height, int factor) {
  return static_cast<int32_t>((int64_t{height} + factor - 1) / factor);
}

uint8_t PaletteIndex(uint8_t blue, uint8_t green, uint8_t red, int32_t row, int32_t column) {
  const int d = kDither[static_cast<size_t>(row & 1)][static_cast<size_t>(column & 1)];
  const int qb = Level(d, blue);
  const int qg = Level(d, green);
  const int qr = Level(d, red);
  return static_cast<uint8_t>(qg + 6 * qb + 18 * qr + (qb >= 3 ? 90 : 0));
}

size_t ScaleUnitsNeeded(int32_t width, int32_t height, int factor) {
  if (width < 0 || height < 0) return SIZE_MAX;
  const auto units = static_cast<size_t>(width) * static_cast<size_t>(height);
  const auto reduced = static_cast<size_t>(ReducedWidth(width, factor)) *
                       static_cast<size_t>(ReducedHeight(height, factor));
  return std::max(units, reduced);
}

bool FitsScaleBuffers(const PdtImage& image, int factor) {
  const int64_t area = static_cast<int64_t>(image.width) * image.height;
  if (image.width < 0 || image.height < 0 || area > static_cast<int64_t>(kMaxPixels)) return false;
  const size_t needed = ScaleUnitsNeeded(image.width, image.height, factor);
  return needed <= image.pixels.size() / 3 && (!image.has_mask || needed <= image.mask.size());
}

namespace {

// Palette index parts by dither threshold and byte value: the blue part
// 6 x qB (+ 90 from level 3), the green part qG, the red part 18 x qR.
struct PaletteTables {
  std::array<std::array<std::array<uint8_t, 256>, 4>, 3> part{};  // [channel][dither][value]
  constexpr PaletteTables() {
    for (size_t d = 0; d < 4; ++d) {
      const int threshold = kDither[d >> 1][d & 1];
      for (int v = 0; v < 256; ++v) {
        const int q = Level(threshold, static_cast<uint8_t>(v));
        part[0][d][static_cast<size_t>(v)] = static_cast<uint8_t>(6 * q + (q >= 3 ? 90 : 0));
        part[1][d][static_cast<size_t>(v)] = static_cast<uint8_t>(q);
        part[2][d][static_cast<size_t>(v)] = static_cast<uint8_t>(18 * q);
      }
    }
  }
};
constexpr PaletteTables kPalette;

// Output units per tile: the column sums of one tile stay on the stack.
constexpr size_t kTile = 64;

// The box filter of BoxFilter for one output row of a picture at least 2
// pixels wide, in tiles of whole blocks: the f rows of a tile are first
// summed column by column, then f columns at a time. `emit(j, n, avg)` gets
// the n averaged units (kUnit bytes each) from column j on; it may write them
// in place at output unit i x W2 + j, since no output unit lies after a
// source unit still to be read (for W >= 2 the output trails even the first
// row of the block being read).
// Output units from `begin` on.
template <size_t kUnit, size_t kF, typename Emit>
void BoxRow(const std::array<const uint8_t*, kF>& rows, size_t w, size_t w2, Emit&& emit,
            size_t begin = 0) {
  constexpr unsigned kShift = kF == 2 ? 2 : 4;  // the block area is 4 or 16
  const size_t full = w / kF;                   // blocks wholly inside the row
  std::array<uint16_t, kTile * kF * kUnit> sums;
  std::array<uint8_t, kTile * kUnit> avg;
  for (size_t j0 = begin; j0 < full; j0 += kTile) {
    const size_t n = std::min(kTile, full - j0);
    const size_t x0 = j0 * kF * kUnit;
    const size_t len = n * kF * kUnit;
    for (size_t k = 0; k < len; ++k) {
      unsigned column = 0;
      for (size_t dy = 0; dy < kF; ++dy) column += rows[dy][x0 + k];
      sums[k] = static_cast<uint16_t>(column);
    }
    for (size_t t = 0; t < n; ++t) {
      const uint16_t* s = sums.data() + t * kF * kUnit;
      for (size_t u = 0; u < kUnit; ++u) {
        unsigned total = 0;
        for (size_t dx = 0; dx < kF; ++dx) total += s[dx * kUnit + u];
        avg[t * kUnit + u] = static_cast<uint8_t>(total >> kShift);
      }
    }
    emit(j0, n, avg.data());
  }
  // The last block or two reach past the width: columns past it repeat the
  // row's last pixel.
  for (size_t j = std::max(full, begin); j < w2; ++j) {
    for (size_t u = 0; u < kUnit; ++u) {
      unsigned total = 0;
      for (size_t dy = 0; dy < kF; ++dy) {
        for (size_t dx = 0; dx < kF; ++dx) {
          total += rows[dy][std::min(kF * j + dx, w - 1) * kUnit + u];
        }
      }
      avg[u] = static_cast<uint8_t>(total >> kShift);
    }
    emit(j, 1, avg.data());
  }
}

#if ZODADER_AVX2

#define ZODADER_AVX2_FN __attribute__((target("avx2")))
#define ZODADER_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Eight output units of one output row at a time, from the kF source rows:
// the block sums and the dither in 16-bit lanes, the level division by 51 as
// a multiplication (exact for the values up to 255 + 38 that occur).
//
// A source vector holds two 12-byte pieces, one per 128-bit lane (two 16-byte
// loads 12 bytes apart: a lane-crossing permutation would compete with the
// byte shuffles for their port): 2 blocks of 2 pixels, or 1 block of 4.
// The byte shuffle puts each block's bytes of one colour next to each other,
// and the pairwise multiply-add with 1 sums them.
template <size_t kF>
struct Avx2Row {
  __m256i gather, ones8, top, by51, two, blue_bonus, weights;

  ZODADER_AVX2_INLINE explicit Avx2Row(size_t i) {
    gather = kF == 2 ? _mm256_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 6, 9, 7, 10, 8, 11, -1, -1, 0, 3,
                                        1, 4, 2, 5, -1, -1, 6, 9, 7, 10, 8, 11, -1, -1)
                     : _mm256_setr_epi8(0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1, 0, 3,
                                        6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1);
    ones8 = _mm256_set1_epi8(1);
    // 255 + d per lane: for kF 2 each 128-bit lane holds an even and an odd
    // block, for kF 4 the low lane the even blocks and the high one the odd.
    const auto e = static_cast<short>(255 + kDither[i & 1][0]);
    const auto o = static_cast<short>(255 + kDither[i & 1][1]);
    top = kF == 2 ? _mm256_setr_epi16(e, e, e, 0, o, o, o, 0, e, e, e, 0, o, o, o, 0)
                  : _mm256_setr_epi16(e, e, e, 0, e, e, e, 0, o, o, o, 0, o, o, o, 0);
    by51 = _mm256_set1_epi16(1286);  // 65536 / 51, rounded up
    two = _mm256_set1_epi16(2);
    blue_bonus = _mm256_setr_epi16(15, 0, 0, 0, 15, 0, 0, 0, 15, 0, 0, 0, 15, 0, 0, 0);
    weights = _mm256_setr_epi16(6, 1, 18, 0, 6, 1, 18, 0, 6, 1, 18, 0, 6, 1, 18, 0);
  }

  // Colour sums of the kF rows over the 24 source bytes at x, in 16-bit lanes.
  ZODADER_AVX2_INLINE __m256i Sums(const std::array<const uint8_t*, kF>& rows, size_t x) const {
    __m256i total = _mm256_setzero_si256();
    for (size_t dy = 0; dy < kF; ++dy) {
      const uint8_t* p = rows[dy] + x;
      const __m256i v = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
      total = _mm256_add_epi16(total, _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, gather), ones8));
    }
    return total;
  }

  // From 16-bit averages [B G R 0] per block: 32-bit lanes whose pairs add up
  // to each block's palette index, 6 x qB (+ 90 from level 3) + qG + 18 x qR.
  ZODADER_AVX2_INLINE __m256i Levels(__m256i avg) const {
    const __m256i q = _mm256_mulhi_epu16(_mm256_sub_epi16(top, avg), by51);
    const __m256i bonus = _mm256_and_si256(_mm256_cmpgt_epi16(q, two), blue_bonus);
    return _mm256_madd_epi16(_mm256_add_epi16(q, bonus), weights);
  }
};

// Writes out[0] .. out[j - 1] and returns j.
template <size_t kF>
ZODADER_AVX2_FN size_t RowAvx2(const std::array<const uint8_t*, kF>& rows, size_t full, size_t i,
                               uint8_t* out, const uint8_t* m) {
  constexpr size_t kBlockBytes = 3 * kF;
  const Avx2Row<kF> k(i);
  const __m256i ones16 = _mm256_set1_epi16(1);
  const __m256i ff = _mm256_set1_epi8(-1);
  // Loads reach 4 bytes past the 24 they use (the room left is 8): steps stay
  // within the whole blocks, the last one overlapping the one before it.
  // Units done again come out the same, as their sources lie past every
  // byte written (in output row 0 too: from unit 2 on, 3 x kF x j is at
  // least j + 8).
  // Every step starts at an even unit, as the dither lanes are laid out.
  if constexpr (kF == 2) {
    // 16 units a step where the row has room for them, with one packing of
    // the two halves' indexes (the reasoning above holds with j + 16: from
    // unit 6 on, 6 x j is at least j + 16, and the last step starts there).
    if (full >= 24) {
      const size_t last = (full - 16 - (8 + kBlockBytes - 1) / kBlockBytes) & ~size_t{1};
      for (size_t step = 0;; step += 16) {
        const size_t j = std::min(step, last);
        const size_t x = j * kBlockBytes;
        // Lanes: blocks 0 1 | 2 3, then 4 5 | 6 7, and so on.
        const __m256i a = k.Levels(_mm256_srli_epi16(k.Sums(rows, x), 2));
        const __m256i b = k.Levels(_mm256_srli_epi16(k.Sums(rows, x + 24), 2));
        const __m256i c = k.Levels(_mm256_srli_epi16(k.Sums(rows, x + 48), 2));
        const __m256i d = k.Levels(_mm256_srli_epi16(k.Sums(rows, x + 72), 2));
        const __m256i h0 = _mm256_hadd_epi32(a, b);    // 0 1 4 5 | 2 3 6 7
        const __m256i h1 = _mm256_hadd_epi32(c, d);    // 8 9 12 13 | 10 11 14 15
        const __m256i p = _mm256_packs_epi32(h0, h1);  // 0 1 4 5 8 9 12 13 | 2 3 6 7 ...
        const __m256i q = _mm256_packus_epi16(p, p);
        __m128i idx = _mm_unpacklo_epi16(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
        if (m != nullptr) {
          const __m128i opaque = _mm_cmpeq_epi8(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + j)), _mm_set1_epi8(-1));
          idx = _mm_and_si128(opaque, _mm_xor_si128(idx, _mm_set1_epi8(-1)));  // 255 - index
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), idx);
        if (j == last) return last + 16;
      }
    }
  }
  if (full < 12) return 0;
  const size_t last = (full - 8 - (8 + kBlockBytes - 1) / kBlockBytes) & ~size_t{1};
  for (size_t step = 0;; step += 8) {
    const size_t j = std::min(step, last);
    const size_t x = j * kBlockBytes;
    __m128i idx;
    if constexpr (kF == 2) {
      // Lanes: blocks 0 1 | 2 3, then 4 5 | 6 7.
      const __m256i a = k.Levels(_mm256_srli_epi16(k.Sums(rows, x), 2));
      const __m256i b = k.Levels(_mm256_srli_epi16(k.Sums(rows, x + 24), 2));
      const __m256i h = _mm256_hadd_epi32(a, b);  // 0 1 4 5 | 2 3 6 7
      const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(h, h), ff);
      idx = _mm_unpacklo_epi16(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1));
    } else {
      // Lanes of the sums: block 0 | 1; of the packed averages 0 2 | 1 3.
      __m256i pairs[2];
      for (size_t half = 0; half < 2; ++half) {
        const size_t at = x + 48 * half;
        const __m256i s0 = _mm256_madd_epi16(k.Sums(rows, at), ones16);
        const __m256i s1 = _mm256_madd_epi16(k.Sums(rows, at + 24), ones16);
        pairs[half] = k.Levels(_mm256_srli_epi16(_mm256_packs_epi32(s0, s1), 4));
      }
      const __m256i h = _mm256_hadd_epi32(pairs[0], pairs[1]);  // 0 2 4 6 | 1 3 5 7
      const __m128i lo = _mm256_castsi256_si128(h);
      const __m128i hi = _mm256_extracti128_si256(h, 1);
      const __m128i ordered =
          _mm_packs_epi32(_mm_unpacklo_epi32(lo, hi), _mm_unpackhi_epi32(lo, hi));
      idx = _mm_packus_epi16(ordered, ordered);
    }
    if (m != nullptr) {
      const __m128i opaque = _mm_cmpeq_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + j)), _mm_set1_epi8(-1));
      idx = _mm_and_si128(opaque, _mm_xor_si128(idx, _mm_set1_epi8(-1)));  // 255 - index
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), idx);
    if (j == last) return last + 8;
  }
}

#endif  // ZODADER_AVX2

template <size_t kF>
void MaskRow(const std::array<const uint8_t*, kF>& rows, size_t w, size_t w2, uint8_t* out) {
  BoxRow<1, kF>(rows, w, w2,
                [&](size_t j, size_t n, const uint8_t* avg) { std::copy(avg, avg + n, out + j); });
}

template <size_t kF>
void PixelRow(SimdPath path, const std::array<const uint8_t*, kF>& rows, const uint8_t* m, size_t w,
              size_t w2, size_t i, uint8_t* out) {
  size_t begin = 0;
#if ZODADER_AVX2
  // In place: the output trails the sources a vector step reads, and each
  // step stores after it has loaded. The tiles do the rest of the row.
  if (path == SimdPath::kAvx2) begin = RowAvx2<kF>(rows, w / kF, i, out, m);
#else
  (void)path;
#endif
  const size_t row = (i & 1) << 1;
  BoxRow<3, kF>(
      rows, w, w2,
      [&](size_t j, size_t n, const uint8_t* avg) {
        for (size_t t = 0; t < n; ++t) {
          const size_t d = row | ((j + t) & 1);
          const auto index = static_cast<uint8_t>(kPalette.part[0][d][avg[3 * t]] +
                                                  kPalette.part[1][d][avg[3 * t + 1]] +
                                                  kPalette.part[2][d][avg[3 * t + 2]]);
          out[j + t] =
              m == nullptr ? index : (m[j + t] == 255 ? static_cast<uint8_t>(255 - index) : 0);
        }
      },
      begin);
}

template <size_t kF>
std::array<const uint8_t*, kF> SourceRows(const uint8_t* buf, size_t row_bytes, size_t h,
                                          size_t i) {
  std::array<const uint8_t*, kF> rows;
  // Rows past the bottom repeat the last row.
  for (size_t dy = 0; dy < kF; ++dy) rows[dy] = buf + std::min(kF * i + dy, h - 1) * row_bytes;
  return rows;
}

template <size_t kF>
void ScaleFast(PdtImage& image, size_t w, size_t h, size_t w2, size_t h2, SimdPath path) {
  uint8_t* const mask = image.has_mask ? image.mask.data() : nullptr;
  uint8_t* const pixels = image.pixels.data();
  for (size_t i = 0; i < h2; ++i) {
    uint8_t* m = nullptr;
    if (mask != nullptr) {
      m = mask + i * w2;
      MaskRow<kF>(SourceRows<kF>(mask, w, h, i), w, w2, m);
    }
    PixelRow<kF>(path, SourceRows<kF>(pixels, 3 * w, h, i), m, w, w2, i, pixels + i * w2);
  }
}

template <size_t kF>
std::array<const uint8_t*, kF> RowArray(const uint8_t* const* rows) {
  std::array<const uint8_t*, kF> out;
  std::copy(rows, rows + kF, out.begin());
  return out;
}

// 255 for each block whose mask bytes are all 255, else 0: the only thing the
// palette step asks of the scaled mask (an average is 255 just when every
// byte is). 16 source bytes at a time, then block by block.
template <size_t kF>
void OpaqueRow(const std::array<const uint8_t*, kF>& rows, size_t w, size_t w2, uint8_t* out) {
  size_t j = 0;
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
  const __m128i ones = _mm_set1_epi8(-1);
  constexpr size_t kStep = 16 / kF;  // output units per 16 source bytes
  for (; (j + kStep) * kF <= w; j += kStep) {
    __m128i all = ones;
    for (size_t dy = 0; dy < kF; ++dy) {
      all =
          _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[dy] + j * kF)));
    }
    __m128i block;
    if constexpr (kF == 2) {
      block = _mm_cmpeq_epi16(all, ones);
    } else {
      block = _mm_packs_epi32(_mm_cmpeq_epi32(all, ones), ones);
    }
    const __m128i bytes = _mm_packs_epi16(block, block);
    if constexpr (kF == 2) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), bytes);
    } else {
      const int four = _mm_cvtsi128_si32(bytes);
      std::memcpy(out + j, &four, 4);
    }
  }
#endif
  for (; j < w2; ++j) {
    uint8_t all = 255;
    for (size_t dy = 0; dy < kF; ++dy) {
      for (size_t dx = 0; dx < kF; ++dx) all &= rows[dy][std::min(kF * j + dx, w - 1)];
    }
    out[j] = all == 255 ? 255 : 0;
  }
}

}  // namespace

void ReduceOpaqueRow(int factor, const uint8_t* const* rows, size_t w, size_t w2, uint8_t* out) {
  if (factor == 2) {
    OpaqueRow<2>(RowArray<2>(rows), w, w2, out);
  } else {
    OpaqueRow<4>(RowArray<4>(rows), w, w2, out);
  }
}

void ReduceMaskRow(int factor, const uint8_t* const* rows, size_t w, size_t w2, uint8_t* out) {
  if (factor == 2) {
    MaskRow<2>(RowArray<2>(rows), w, w2, out);
  } else {
    MaskRow<4>(RowArray<4>(rows), w, w2, out);
  }
}

void ReducePixelRow(SimdPath path, int factor, const uint8_t* const* rows,
                    const uint8_t* scaled_mask, size_t w, size_t w2, size_t i, uint8_t* out) {
  if (!SimdPathAvailable(path)) path = SimdPath::kPortable;
  if (factor == 2) {
    PixelRow<2>(path, RowArray<2>(rows), scaled_mask, w, w2, i, out);
  } else {
    PixelRow<4>(path, RowArray<4>(rows), scaled_mask, w, w2, i, out);
  }
}

void ScaleImage(PdtImage& image, int32_t display_mode) {
  ScaleImageOn(BestSimdPath(), image, display_mode);
}

void ScaleImageOn(SimdPath path, PdtImage& image, int32_t display_mode) {
  if (!SimdPathAvailable(path)) path = SimdPath::kPortable;
  const int32_t w = image.width;
  const int32_t h = image.height;
  const int f = ScaleFactor(display_mode);
  // Pictures under 2 pixels wide read their own output (see BoxFilter), and
  // those that do not fit become empty: the straightforward filter does both.
  if (w < 2 || h < 1 || !FitsScaleBuffers(image, f))
    return ScaleImageReference(image, display_mode);
  const int32_t w2 = ReducedWidth(w, f);
  const int32_t h2 = ReducedHeight(h, f);
  image.width = w2;
  image.height = h2;
  const auto uw = static_cast<size_t>(w);
  const auto uh = static_cast<size_t>(h);
  const auto uw2 = static_cast<size_t>(w2);
  const auto uh2 = static_cast<size_t>(h2);
  if (f == 2) {
    ScaleFast<2>(image, uw, uh, uw2, uh2, path);
  } else {
    ScaleFast<4>(image, uw, uh, uw2, uh2, path);
  }
}

}  // namespace zodader
