#include "image/record.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "image/cpu.h"
#include "image/picture_mode.h"
#include "image/record_coder.h"

// ZODADER_NO_SIMD builds the portable window test (as on targets without SSE2).
#if ZODADER_AVX2
#include <immintrin.h>
#endif
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
#include <emmintrin.h>
#endif

namespace zodader {

const std::array<int32_t, 32> NEAR_OFFSETS = {-1,  -2,  -3,  -4,  -5,  -6,  -7,  -8,  -9,  -10, -11,
                                              -12, -13, -14, -15, -16, -18, -20, -22, -24, -26, -28,
                                              -30, -32, -34, -36, -38, -40, -42, -44, -46, -48};
const std::array<int32_t, 32> FINE_OFFSETS = {22, 20, 18,  16,  14,  12,  10,  8,   7,   6,  5,
                                              4,  3,  2,   1,   0,   -1,  -2,  -3,  -4,  -5, -6,
                                              -7, -8, -10, -12, -14, -16, -18, -20, -22, -24};
std::array<int32_t, 256> CandidateOffsets(int32_t display_mode) {
  const auto& rows = PictureModeFor(display_mode).row_offsets;
  std::array<int32_t, 256> offsets{};
  for (size_t k = 0; k < 256; ++k) {
    offsets[k] = k < 32 ? NEAR_OFFSETS[k] : rows[k >> 5] + FINE_OFFSETS[k & 31];
  }
  return offsets;
}

namespace {

using record_coder::kLongestCode;
// Every length past 18 codes the same, so the compressor counts at most 19.
constexpr size_t kEnough = kLongestCode + 1;
// Every path of the fast search reads at least 24 bytes from the current
// position (the window limits below hold for that).
constexpr size_t kMinLookahead = 24;
// Each group of 32 candidates is tested as one 48-byte window.
constexpr size_t kWindow = 48;

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Number of equal leading bytes of two 8-byte words given their XOR (non-zero).
size_t EqualBytes(uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(std::countr_zero(x)) >> 3;
  } else {
    return static_cast<size_t>(std::countl_zero(x)) >> 3;
  }
}

// The window tests of the portable path: SSE2 (16 bytes a step) where the
// build has it, else byte by byte.
struct BaseWindow {
  // Bytes read from the current position.
  static constexpr size_t kLookahead = kMinLookahead;
  // The groups' loop stays rolled: unrolled, this path ran slower.
  static constexpr bool kUnrollGroups = false;

  // The bytes at the current position as the tests compare them (made once
  // per position, for all candidates).
  struct Here {
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
    explicit Here(const uint8_t* here)
        : k0(_mm_set1_epi8(static_cast<char>(here[0]))),
          k1(_mm_set1_epi8(static_cast<char>(here[1]))),
          k2(_mm_set1_epi8(static_cast<char>(here[2]))),
          words{Load64(here), Load64(here + 8), Load64(here + 16)} {}
    __m128i k0, k1, k2;
#else
    explicit Here(const uint8_t* here)
        : b0(here[0]),
          b1(here[1]),
          b2(here[2]),
          words{Load64(here), Load64(here + 8), Load64(here + 16)} {}
    uint8_t b0, b1, b2;
#endif
    // Bytes 0-7, 8-15 and 16-23.
    std::array<uint64_t, 3> words;
  };

  // Whether the kEnough bytes at p equal those at `here`.
  static bool Enough(const uint8_t* here, const uint8_t* p) {
    return ((Load64(p) ^ Load64(here)) | (Load64(p + 8) ^ Load64(here + 8)) |
            (Load64(p + kEnough - 8) ^ Load64(here + kEnough - 8))) == 0;
  }

  // Equal bytes at p and at the current position, at most kLookahead.
  static size_t Length(const Here& h, const uint8_t* p) {
    uint64_t d = Load64(p) ^ h.words[0];
    if (d != 0) return EqualBytes(d);
    if ((d = Load64(p + 8) ^ h.words[1]) != 0) return 8 + EqualBytes(d);
    if ((d = Load64(p + 16) ^ h.words[2]) != 0) return 16 + EqualBytes(d);
    return kLookahead;
  }

  // Bit x of the result (x < 48, set in `bits`) tells whether the three bytes
  // at w + x equal those of `three`. Reads w[0] .. w[49].
  static uint64_t MatchThree(const uint8_t* w, const Here& three, uint64_t bits) {
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
    uint64_t m = 0;
    for (size_t chunk = 0; chunk < kWindow; chunk += 16) {
      const uint8_t* q = w + chunk;
      const __m128i e0 =
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), three.k0);
      const __m128i e1 =
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1)), three.k1);
      const __m128i e2 =
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 2)), three.k2);
      const __m128i e = _mm_and_si128(_mm_and_si128(e0, e1), e2);
      m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(e))) << chunk;
    }
    return m & bits;
#else
    uint64_t m = 0;
    for (uint64_t rest = bits; rest != 0; rest &= rest - 1) {
      const int x = std::countr_zero(rest);
      if (w[x] == three.b0 && w[x + 1] == three.b1 && w[x + 2] == three.b2) {
        m |= uint64_t{1} << x;
      }
    }
    return m;
#endif
  }

  // MatchThree of the bits where the byte at w + at + x equals b too (at
  // most 18: reads w[0] .. w[at + 47]).
  static uint64_t MatchFour(const uint8_t* w, const Here& three, size_t at, uint8_t b,
                            uint64_t bits) {
    bits = MatchThree(w, three, bits);
    return bits != 0 ? MatchOne(w + at, b, bits) : 0;
  }

  // Bit x of the result (x < 48, set in `bits`) tells whether the byte at
  // w + x equals b. Reads w[0] .. w[47].
  static uint64_t MatchOne(const uint8_t* w, uint8_t b, uint64_t bits) {
#if defined(__SSE2__) && !defined(ZODADER_NO_SIMD)
    const __m128i k = _mm_set1_epi8(static_cast<char>(b));
    uint64_t m = 0;
    for (size_t chunk = 0; chunk < kWindow; chunk += 16) {
      const __m128i e =
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + chunk)), k);
      m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(e))) << chunk;
    }
    return m & bits;
#else
    uint64_t m = 0;
    for (uint64_t rest = bits; rest != 0; rest &= rest - 1) {
      const int x = std::countr_zero(rest);
      if (w[x] == b) m |= uint64_t{1} << x;
    }
    return m;
#endif
  }
};

#if ZODADER_AVX2

#define ZODADER_AVX2_FN __attribute__((target("avx2")))

// The same tests 32 bytes a step: the 48-byte window is two overlapping
// steps, at 0 and at 16.
struct Avx2Window {
  static constexpr size_t kLookahead = 32;
  // Unrolled, each group's branches are predicted on their own.
  static constexpr bool kUnrollGroups = true;

  struct Here {
    ZODADER_AVX2_FN explicit Here(const uint8_t* here)
        : k0(_mm256_set1_epi8(static_cast<char>(here[0]))),
          k1(_mm256_set1_epi8(static_cast<char>(here[1]))),
          k2(_mm256_set1_epi8(static_cast<char>(here[2]))),
          bytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(here))) {}
    __m256i k0, k1, k2;
    __m256i bytes;  // the 32 bytes looked ahead
  };

  // Bit i tells whether byte i at p equals byte i at the current position.
  ZODADER_AVX2_FN static uint32_t Equal(const Here& h, const uint8_t* p) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), h.bytes)));
  }

  ZODADER_AVX2_FN static bool Enough(const uint8_t* here, const uint8_t* p) {
    constexpr uint32_t kFirst = (uint32_t{1} << kEnough) - 1;
    const auto m = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here)))));
    return (m & kFirst) == kFirst;
  }

  ZODADER_AVX2_FN static size_t Length(const Here& h, const uint8_t* p) {
    return static_cast<size_t>(std::countr_zero(~Equal(h, p)));
  }

  ZODADER_AVX2_FN static uint32_t ThreeAt(const uint8_t* q, const Here& three) {
    const __m256i e0 =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), three.k0);
    const __m256i e1 =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1)), three.k1);
    const __m256i e2 =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 2)), three.k2);
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(e0, e1), e2)));
  }

  // As BaseWindow::MatchThree: reads w[0] .. w[49].
  ZODADER_AVX2_FN static uint64_t MatchThree(const uint8_t* w, const Here& three, uint64_t bits) {
    const uint64_t m = uint64_t{ThreeAt(w, three)} | (uint64_t{ThreeAt(w + 16, three)} << 16);
    return m & bits;
  }

  ZODADER_AVX2_FN static uint32_t FourAt(const uint8_t* q, const Here& three, size_t at,
                                         __m256i k) {
    const __m256i e0 =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), three.k0);
    const __m256i e1 =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1)), three.k1);
    const __m256i e2 =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 2)), three.k2);
    const __m256i e3 =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + at)), k);
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3))));
  }

  // As BaseWindow::MatchFour.
  ZODADER_AVX2_FN static uint64_t MatchFour(const uint8_t* w, const Here& three, size_t at,
                                            uint8_t b, uint64_t bits) {
    const __m256i k = _mm256_set1_epi8(static_cast<char>(b));
    const uint64_t m =
        uint64_t{FourAt(w, three, at, k)} | (uint64_t{FourAt(w + 16, three, at, k)} << 16);
    return m & bits;
  }

  // As BaseWindow::MatchOne: reads w[0] .. w[47].
  ZODADER_AVX2_FN static uint64_t MatchOne(const uint8_t* w, uint8_t b, uint64_t bits) {
    const __m256i k = _mm256_set1_epi8(static_cast<char>(b));
    const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)), k)));
    const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 16)), k)));
    return (uint64_t{low} | (uint64_t{high} << 16)) & bits;
  }
};

#endif

// The fast search. When the candidate offsets have the usual shape (all
// negative, distances strictly growing, each group of 32 within a 48-byte
// window), a group is tested at once for candidates whose first three bytes
// match, and only those are compared further, 8 bytes at a time, in candidate
// order. A candidate matching fewer than 3 bytes never yields a code, so the
// compressor's search (kExact false) skips them and counts at most 19 bytes;
// the exact search resolves those cases and the full length like the reference.
class MatchFinder {
 public:
  explicit MatchFinder(const std::array<int32_t, 256>& candidates) : offsets_(candidates) {
    windowed_ = true;
    for (size_t k = 0; k < 256; ++k) {
      if (offsets_[k] >= 0 || (k > 0 && offsets_[k] >= offsets_[k - 1])) windowed_ = false;
    }
    if (!windowed_) return;
    for (size_t k = 0; k < kDirect; ++k) direct_[k] = static_cast<size_t>(-int64_t{offsets_[k]});
    farthest_ = static_cast<size_t>(-int64_t{offsets_[255]});
    for (size_t g = 0; g < 8; ++g) {
      Group& group = groups_[g];
      const int32_t first = offsets_[32 * g];
      const int32_t last = offsets_[32 * g + 31];
      group.base = last;
      group.farthest = static_cast<size_t>(-static_cast<int64_t>(last));
      // The window reads 50 bytes from c + base; they must stay within the
      // 24 bytes looked ahead.
      // A candidate that can beat the best length so far (at most 18) must
      // match at that length too: the window shifted by it stays within
      // the look-ahead as well.
      if (first - last >= static_cast<int32_t>(kWindow) ||
          last + static_cast<int32_t>(kWindow) + 2 > static_cast<int32_t>(kMinLookahead) ||
          last + static_cast<int32_t>(kWindow + kLongestCode) >
              static_cast<int32_t>(kMinLookahead)) {
        windowed_ = false;
        return;
      }
      for (size_t i = 0; i < 32; ++i) {
        const auto x = static_cast<size_t>(offsets_[32 * g + i] - last);
        group.bits |= uint64_t{1} << x;
        group.candidate_at[x] = static_cast<uint8_t>(32 * g + i);
      }
    }
  }

  template <bool kExact, typename Window>
  Match Find(const uint8_t* data, size_t n, size_t c) const {
    if (c >= n) return {0, 0};
    if (!windowed_ || n - c < Window::kLookahead)
      return Scalar(data, n, c, kExact ? n - c : kEnough);
    Match best = Windowed<Window>(data, c);
    if constexpr (kExact) {
      if (best.length < 3) return Scalar(data, n, c, 2);
      if (static_cast<size_t>(best.length) >= kEnough) {
        const size_t p = c + static_cast<size_t>(offsets_[static_cast<size_t>(best.candidate - 1)]);
        best.length = static_cast<int>(Extend(data, n, p, c));
      }
    }
    return best;
  }

 private:
  struct Group {
    int32_t base = 0;     // offset of the window's first byte (the group's farthest candidate)
    size_t farthest = 0;  // distance of that candidate
    uint64_t bits = 0;    // window positions that are candidates
    std::array<uint8_t, kWindow> candidate_at{};
  };

  // Candidate by candidate, each count cut to `cap` and to the end of the bitmap.
  Match Scalar(const uint8_t* data, size_t n, size_t c, size_t cap) const {
    cap = std::min(cap, n - c);
    Match best{0, 0};
    for (size_t k = 0; k < 256; ++k) {
      const int64_t offset = offsets_[k];
      if (-offset > static_cast<int64_t>(c)) break;
      const auto p = static_cast<size_t>(static_cast<int64_t>(c) + offset);
      const size_t room = p < n ? std::min(cap, n - p) : 0;
      size_t len = 0;
      while (len < room && data[p + len] == data[c + len]) ++len;
      if (len > static_cast<size_t>(best.length)) {
        best = {static_cast<int>(k + 1), static_cast<int>(len)};
        if (len > kLongestCode) break;
      }
    }
    return best;
  }

  // Equal bytes from p and c, counted to the end of the bitmap (p < c).
  static size_t Extend(const uint8_t* data, size_t n, size_t p, size_t c) {
    size_t len = 0;
    while (c + len + 8 <= n) {
      const uint64_t x = Load64(data + p + len) ^ Load64(data + c + len);
      if (x != 0) return len + EqualBytes(x);
      len += 8;
    }
    while (c + len < n && data[p + len] == data[c + len]) ++len;
    return len;
  }

  // At least Window::kLookahead bytes from c lie in the bitmap. Counts at
  // most kEnough.
  template <typename Window>
  Match Windowed(const uint8_t* data, size_t c) const {
    const uint8_t* here = data + c;
    // The first candidates are tried alone first: the first of them, in order,
    // that matches kEnough bytes is the answer. Most positions of a picture
    // end there.
    for (size_t k = 0; k < kDirect && direct_[k] <= c; ++k) {
      if (Window::Enough(here, here + offsets_[k])) {
        return {static_cast<int>(k + 1), static_cast<int>(kEnough)};
      }
    }
    const typename Window::Here h(here);
    // Past the first rows every group lies in the bitmap.
    if (c >= farthest_) return Groups<Window, true>(h, here, c);
    return Groups<Window, false>(h, here, c);
  }

  // The search group by group; kWhole when every group lies in the bitmap.
  template <typename Window, bool kWhole>
  Match Groups(const typename Window::Here& h, const uint8_t* here, size_t c) const {
    size_t best_len = 0;
    size_t best_k = 0;
    // Group g's candidates against the best so far. False when the search
    // ends: a candidate matched kEnough bytes, or the group reaches before
    // the bitmap.
    const auto group_step = [&](size_t g) {
      const Group& group = groups_[g];
      const bool whole = kWhole || group.farthest <= c;
      const uint8_t* window = here + group.base;
      uint64_t bits = group.bits;
      if (whole) {
        // Once a match is found, a candidate must match its length too.
        bits = best_len >= 3 ? Window::MatchFour(window, h, best_len, here[best_len], bits)
                             : Window::MatchThree(window, h, bits);
      }
      // Candidates in order are window positions from the highest down.
      while (bits != 0) {
        const int x = 63 - std::countl_zero(bits);
        bits &= ~(uint64_t{1} << x);
        const size_t k = group.candidate_at[static_cast<size_t>(x)];
        if (!whole) {
          // The group reaches before the bitmap: the search ends at the
          // first candidate that does.
          if (static_cast<size_t>(-static_cast<int64_t>(offsets_[k])) > c) return false;
          if (here[x + group.base] != here[0]) continue;
        }
        const size_t len = std::min(Window::Length(h, window + x), kEnough);
        if (len > best_len) {
          best_len = len;
          best_k = k;
          if (len >= kEnough) return false;
          // The later candidates of the group must match at the new length.
          if (whole && bits != 0) bits = Window::MatchOne(window + best_len, here[best_len], bits);
        }
      }
      return whole;
    };
    if constexpr (Window::kUnrollGroups) {
#pragma GCC unroll 8
      for (size_t g = 0; g < 8; ++g) {
        if (!group_step(g)) break;
      }
    } else {
      for (size_t g = 0; g < 8; ++g) {
        if (!group_step(g)) break;
      }
    }
    if (best_len == 0) return {0, 0};
    return {static_cast<int>(best_k + 1), static_cast<int>(best_len)};
  }

  static constexpr size_t kDirect = 2;
  std::array<int32_t, 256> offsets_;
  std::array<size_t, kDirect> direct_{};  // distances of the candidates tried alone
  size_t farthest_ = 0;                   // the largest distance
  bool windowed_ = false;
  std::array<Group, 8> groups_{};
};

template <bool kExact, typename Window>
Match FindOn(const MatchFinder& finder, std::span<const uint8_t> bitmap, size_t c) {
  return finder.Find<kExact, Window>(bitmap.data(), bitmap.size(), c);
}

template <typename Window>
size_t CompressOn(const MatchFinder& finder, const PdtImage& image, int32_t display_mode,
                  std::span<uint8_t> out) {
  // A copy of its own, which the record's bytes cannot alias: its members
  // need not be read again after every byte written.
  const MatchFinder local = finder;
  return record_coder::Compress(image, display_mode, out,
                                [&](const uint8_t* data, size_t n, size_t c) {
                                  return local.Find<false, Window>(data, n, c);
                                });
}

// The coder's loop and the search it calls are compiled as one function.
#if defined(__GNUC__) || defined(__clang__)
#define ZODADER_FLATTEN __attribute__((flatten))
#else
#define ZODADER_FLATTEN
#endif

ZODADER_FLATTEN size_t CompressPortable(const MatchFinder& finder, const PdtImage& image,
                                        int32_t display_mode, std::span<uint8_t> out) {
  return CompressOn<BaseWindow>(finder, image, display_mode, out);
}

#if ZODADER_AVX2
// As CompressPortable; everything is then compiled for AVX2.
#define ZODADER_AVX2_ENTRY __attribute__((target("avx2"), flatten))

ZODADER_AVX2_ENTRY Match FindAvx2(const MatchFinder& finder, std::span<const uint8_t> bitmap,
                                  size_t c) {
  return FindOn<true, Avx2Window>(finder, bitmap, c);
}

ZODADER_AVX2_ENTRY size_t CompressAvx2(const MatchFinder& finder, const PdtImage& image,
                                       int32_t display_mode, std::span<uint8_t> out) {
  return CompressOn<Avx2Window>(finder, image, display_mode, out);
}
#endif

}  // namespace

Match FindLongestMatchOn(SimdPath path, std::span<const uint8_t> bitmap, size_t c,
                         const std::array<int32_t, 256>& candidates) {
  const MatchFinder finder(candidates);
#if ZODADER_AVX2
  if (path == SimdPath::kAvx2 && SimdPathAvailable(path)) return FindAvx2(finder, bitmap, c);
#else
  (void)path;
#endif
  return FindOn<true, BaseWindow>(finder, bitmap, c);
}

Match FindLongestMatch(std::span<const uint8_t> bitmap, size_t c,
                       const std::array<int32_t, 256>& candidates) {
  return FindLongestMatchOn(BestSimdPath(), bitmap, c, candidates);
}

size_t CompressImageOn(SimdPath path, const PdtImage& image, int32_t display_mode,
                       std::span<uint8_t> out) {
  const MatchFinder finder(CandidateOffsets(display_mode));
#if ZODADER_AVX2
  if (path == SimdPath::kAvx2 && SimdPathAvailable(path)) {
    return CompressAvx2(finder, image, display_mode, out);
  }
#else
  (void)path;
#endif
  return CompressPortable(finder, image, display_mode, out);
}

size_t CompressImage(const PdtImage& image, int32_t display_mode, std::span<uint8_t> out) {
  return CompressImageOn(BestSimdPath(), image, display_mode, out);
}

}  // namespace zodader
