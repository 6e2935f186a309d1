#include "image/reduce.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "samples/pdt_encoder.h"
#include "samples/rng.h"
#include "support/test_pictures.h"

namespace zodader {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kMode160 = 0x10;
constexpr int32_t kMode320 = 0x90;

void PutLe32(Bytes& file, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The result of one reduction into buffers of the builder's sizes, preset to
// `fill`.
struct Reduced {
  Bytes pixels = Bytes(kPixelBufferBytes);
  Bytes mask = Bytes(kMaskBufferBytes);
  PdtImage image;
  PdtResult result = PdtResult::kNotPdt;

  Reduced(const Bytes& file, uint8_t fill) {
    std::fill(pixels.begin(), pixels.end(), fill);
    std::fill(mask.begin(), mask.end(), fill);
    image.file = file;
    image.pixels = pixels;
    image.mask = mask;
  }
  Bytes Bitmap() const {
    if (result != PdtResult::kOk) return {};
    return Bytes(pixels.begin(), pixels.begin() + static_cast<size_t>(image.width) *
                                                      static_cast<size_t>(image.height));
  }
};

std::vector<SimdPath> Paths() {
  std::vector<SimdPath> paths;
  for (SimdPath path : {SimdPath::kPortable, SimdPath::kAvx2}) {
    if (SimdPathAvailable(path)) paths.push_back(path);
  }
  return paths;
}

// ReducePicture on every path, with band buffers used before by another
// picture and pixel buffers full of other bytes, against the reference: the
// same result and on success the same sizes and bitmap.
void ExpectSameAsReference(const Bytes& file, int32_t mode, BandBuffers& bands,
                           const std::string& what) {
  Reduced reference(file, 0x00);
  reference.result = ReducePictureReference(reference.image, mode);
  for (SimdPath path : Paths()) {
    Reduced fast(file, 0xA5);
    fast.result = ReducePicture(fast.image, mode, bands, path);
    const std::string where =
        what + " mode " + std::to_string(mode) + " path " + std::to_string(static_cast<int>(path));
    ASSERT_EQ(fast.result, reference.result) << where;
    if (reference.result != PdtResult::kOk) continue;
    ASSERT_EQ(fast.image.width, reference.image.width) << where;
    ASSERT_EQ(fast.image.height, reference.image.height) << where;
    ASSERT_EQ(fast.image.has_mask, reference.image.has_mask) << where;
    ASSERT_EQ(fast.image.pixels_written, reference.image.pixels_written) << where;
    ASSERT_EQ(fast.image.mask_written, reference.image.mask_written) << where;
    const Bytes expected = reference.Bitmap();
    const Bytes got = fast.Bitmap();
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(got[i], expected[i]) << where << ": bitmap byte " << i;
    }
  }
}

// Random items whose back-references reach as far as each form allows, so
// that they cross the bands, producing `units` units.
Bytes FarStream(bool mask_form, size_t units, uint64_t seed) {
  samples::Rng rng(seed);
  samples::PdtStreamWriter w;
  const size_t unit = mask_form ? 1 : 3;
  const size_t most = mask_form ? 257 : 16;
  const size_t farthest = mask_form ? 256 : 4096;
  size_t produced = 0;
  while (produced < units) {
    const size_t count =
        std::min<size_t>(1 + rng.Below(static_cast<uint32_t>(most)), units - produced);
    if (produced < farthest || rng.Chance(15) || (mask_form && count < 2)) {
      Bytes literal(unit);
      for (auto& b : literal) b = static_cast<uint8_t>(rng.Below(256));
      w.Literal(literal);
      ++produced;
      continue;
    }
    // Mostly the farthest distances, some near ones.
    const auto distance = static_cast<int>(
        rng.Chance(70) ? farthest - rng.Below(8) : 1 + rng.Below(static_cast<uint32_t>(farthest)));
    w.Word(mask_form ? samples::MaskCopyWord(static_cast<int>(count), distance)
                     : samples::ColourCopyWord(static_cast<int>(count), distance));
    produced += count;
  }
  return w.bytes();
}

TEST(ReducePicture, MatchesTheReferenceForEncodedPictures) {
  // Widths in bands of many rows, of one row (f x w up to the band) and too
  // wide for a band in one mode or both; heights that are not a multiple of f;
  // pictures under 2 pixels wide.
  const struct {
    int32_t w, h;
  } sizes[] = {{640, 480}, {641, 203}, {97, 61},  {2, 1},     {3, 5},     {1, 9},
               {4097, 3},  {8192, 5},  {8193, 2}, {16384, 3}, {16385, 2}, {600, 800}};
  BandBuffers bands;
  for (const auto& s : sizes) {
    const Bytes bgr = testing::MakeScenePicture(5, s.w, s.h);
    for (const bool masked : {false, true}) {
      const Bytes mask = masked ? testing::MakeSceneMask(s.w, s.h) : Bytes{};
      const Bytes file = samples::EncodePdt(s.w, s.h, bgr, mask);
      for (int32_t mode : {kMode160, kMode320}) {
        ExpectSameAsReference(
            file, mode, bands,
            std::to_string(s.w) + "x" + std::to_string(s.h) + (masked ? " masked" : ""));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(ReducePicture, MatchesTheReferenceForStreamsOfEveryLength) {
  // Back-references across the bands; streams shorter than the picture (the
  // rest reads 0), as long, longer, and past the buffers (damaged).
  BandBuffers bands;
  const int32_t w = 640, h = 480;
  const size_t units = static_cast<size_t>(w) * h;
  for (const size_t produced :
       {units / 3, units - 1, units, units + 4000, kMaxPixels, kMaxPixels + 1}) {
    for (const bool masked : {false, true}) {
      const Bytes colour = FarStream(false, produced, produced);
      const Bytes file =
          masked ? samples::AssemblePdt(w, h, colour,
                                        std::span<const uint8_t>(FarStream(true, produced, 9)))
                 : samples::AssemblePdt(w, h, colour, std::nullopt);
      for (int32_t mode : {kMode160, kMode320}) {
        ExpectSameAsReference(file, mode, bands,
                              std::to_string(produced) + " units" + (masked ? " masked" : ""));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(ReducePicture, MatchesTheReferenceForDamagedFiles) {
  const Bytes base = samples::EncodePdt(211, 97, testing::MakeScenePicture(12, 211, 97),
                                        testing::MakeSceneMask(211, 97));
  BandBuffers bands;
  samples::Rng rng(4711);
  for (int round = 0; round < 600; ++round) {
    Bytes file = base;
    switch (round % 3) {
      case 0:  // stream bytes changed
        for (int i = 0; i < 6; ++i) {
          file[32 + rng.Below(static_cast<uint32_t>(file.size() - 32))] =
              static_cast<uint8_t>(rng.Below(256));
        }
        break;
      case 1:  // a header field changed: sizes, size field, mask offset
        PutLe32(file, 8 + 4 * rng.Below(6),
                static_cast<uint32_t>(rng.Chance(50)
                                          ? rng.Below(static_cast<uint32_t>(file.size() + 64))
                                          : rng.Below(1000)));
        break;
      default:  // cut short
        file.resize(rng.Below(static_cast<uint32_t>(file.size())));
        break;
    }
    ExpectSameAsReference(file, round % 2 == 0 ? kMode160 : kMode320, bands,
                          "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zodader
