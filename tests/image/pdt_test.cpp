#include "image/pdt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "samples/pdt_encoder.h"
#include "samples/rng.h"
#include "support/test_pictures.h"

namespace zodader {
namespace {

using Bytes = std::vector<uint8_t>;
using samples::AssemblePdt;
using samples::PdtStreamWriter;

constexpr uint8_t kUntouched = 0xCD;
constexpr int32_t kSentinel = -7;

// Decodes into buffers of exactly the builder's sizes, preset to kUntouched,
// with the image fields preset to kSentinel.
struct Decoded {
  explicit Decoded(const Bytes& file, PdtResult (*decode)(PdtImage&) = DecodePdt)
      : pixels(kPixelBufferBytes, kUntouched), mask(kMaskBufferBytes, kUntouched) {
    image.file = file;
    image.width = kSentinel;
    image.height = kSentinel;
    image.has_mask = kSentinel;
    image.pixels = pixels;
    image.mask = mask;
    result = decode(image);
  }
  Bytes Pixel(size_t i) const { return Bytes(pixels.begin() + 3 * i, pixels.begin() + 3 * i + 3); }
  bool Unchanged() const {
    return image.width == kSentinel && image.height == kSentinel && image.has_mask == kSentinel;
  }

  Bytes pixels;
  Bytes mask;
  PdtImage image;
  PdtResult result;
};

void PutLe32(Bytes& file, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes File(int32_t w, int32_t h, const Bytes& colour) {
  return AssemblePdt(w, h, colour, std::nullopt);
}
Bytes File(int32_t w, int32_t h, const Bytes& colour, const Bytes& mask) {
  return AssemblePdt(w, h, colour, std::span<const uint8_t>(mask));
}

TEST(PdtReader, SizeField32WritesNoPixel) {
  Bytes file = File(4, 4, {});
  ASSERT_EQ(file.size(), 32u);
  // Bytes after the size field are not part of the stream.
  file.insert(file.end(), {0x80, 0x11, 0x22, 0x33});
  const Decoded d(file);
  ASSERT_EQ(d.result, PdtResult::kOk);
  EXPECT_EQ(d.image.width, 4);
  EXPECT_EQ(d.image.height, 4);
  EXPECT_EQ(d.image.has_mask, 0);
  EXPECT_EQ(d.Pixel(0), Bytes(3, kUntouched));
}

TEST(PdtReader, OneFlagAndOnePixel) {
  // 0x80: only the top bit is used, the count reaches 0 after the pixel. 0xFF
  // gives the same: the seven bits left are ignored.
  for (int flag : {0x80, 0xFF}) {
    const Decoded d(File(1, 1, {static_cast<uint8_t>(flag), 0x11, 0x22, 0x33}));
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.Pixel(0), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(d.Pixel(1), Bytes(3, kUntouched));
  }
}

TEST(PdtReader, ColourBackReferenceWords) {
  // Two literals, then 0x0010: 1 pixel from 2 back.
  {
    const Decoded d(File(3, 1, {0xC0, 1, 2, 3, 4, 5, 6, 0x10, 0x00}));
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.Pixel(2), (Bytes{1, 2, 3}));
    EXPECT_EQ(d.image.pixels_written, 3u);
  }
  // One literal, then 0x000F: 16 pixels from 1 back.
  {
    const Decoded d(File(17, 1, {0x80, 7, 8, 9, 0x0F, 0x00}));
    ASSERT_EQ(d.result, PdtResult::kOk);
    for (size_t i = 0; i < 17; ++i) EXPECT_EQ(d.Pixel(i), (Bytes{7, 8, 9})) << i;
    EXPECT_EQ(d.image.pixels_written, 17u);
  }
  // Overlapping copy of a two-pixel pattern: 0x0013, 4 pixels from 2 back.
  {
    const Decoded d(File(6, 1, {0xC0, 1, 1, 1, 2, 2, 2, 0x13, 0x00}));
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 18),
              (Bytes{1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(d.image.pixels_written, 6u);
  }
}

// Streams long enough for whole groups of items at once: a group of eight
// literals, and one-pixel repeats after a literal, after another repeat,
// after a copy from far back and after an overlapping copy (the repeated
// pixel then comes from the output, not the last literal), and copies from
// just under and at 16 pixels back.
TEST(PdtReader, ColourItemsInWholeGroups) {
  PdtStreamWriter w;
  Bytes expected;
  const auto literal = [&](uint8_t b) {
    const Bytes pixel = {b, static_cast<uint8_t>(b + 1), static_cast<uint8_t>(b + 2)};
    w.Literal(pixel);
    expected.insert(expected.end(), pixel.begin(), pixel.end());
  };
  const auto copy = [&](int count, int distance) {
    w.Word(samples::ColourCopyWord(count, distance));
    for (int i = 0; i < 3 * count; ++i)
      expected.push_back(expected[expected.size() - 3 * distance]);
  };
  for (int i = 0; i < 8; ++i) literal(static_cast<uint8_t>(10 * i + 1));  // flags 0xFF
  copy(16, 1);                                                            // the 8th literal
  copy(3, 1);
  copy(3, 25);  // literals 2 to 4, from 75 bytes back
  copy(2, 1);
  copy(7, 2);  // overlapping, 6 bytes back
  copy(1, 1);
  literal(200);
  copy(9, 1);
  literal(100);  // flags 0x01 0xFF: a literal, a repeat, then literals
  copy(4, 1);
  for (int i = 0; i < 6; ++i) literal(static_cast<uint8_t>(30 * i + 7));
  copy(16, 15);  // overlapping, 45 bytes back
  copy(16, 16);
  copy(2, 1);
  for (int i = 0; i < 16; ++i) literal(static_cast<uint8_t>(3 * i));  // past the end of the picture
  const size_t units = expected.size() / 3 - 16;
  const Bytes file = File(static_cast<int32_t>(units), 1, w.bytes());
  ASSERT_GT(file.size(), 100u);
  const Decoded d(file);
  ASSERT_EQ(d.result, PdtResult::kOk);
  EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + static_cast<ptrdiff_t>(3 * units)),
            Bytes(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(3 * units)));
  const Decoded reference(file, DecodePdtReference);
  EXPECT_EQ(d.image.pixels_written, reference.image.pixels_written);
}

TEST(PdtReader, MaskBackReferenceWords) {
  // 0x0000: 2 bytes from 1 back.
  {
    const Decoded d(File(3, 1, {}, {0x80, 0xAA, 0x00, 0x00}));
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.image.has_mask, 1);
    EXPECT_EQ(Bytes(d.mask.begin(), d.mask.begin() + 3), (Bytes{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(d.image.mask_written, 3u);
  }
  // 0xFFFF: 257 bytes from 256 back.
  {
    PdtStreamWriter w;
    for (int i = 0; i < 256; ++i) {
      const uint8_t b = static_cast<uint8_t>(i);
      w.Literal(std::span<const uint8_t>(&b, 1));
    }
    w.Word(0xFFFF);
    ASSERT_EQ(samples::MaskCopyWord(257, 256), 0xFFFF);
    const Decoded d(File(513, 1, {}, w.bytes()));
    ASSERT_EQ(d.result, PdtResult::kOk);
    for (size_t i = 0; i < 513; ++i) EXPECT_EQ(d.mask[i], i % 256) << i;
    EXPECT_EQ(d.image.mask_written, 513u);
  }
}

TEST(PdtReader, RefusesBadMagicAndChangesNothing) {
  const Bytes good = File(1, 1, {0x80, 1, 2, 3});
  ASSERT_EQ(Decoded(good).result, PdtResult::kOk);
  const struct {
    size_t at;
    uint8_t value;
  } changes[] = {{0, 'p'},  {1, 'X'},  {2, 't'},  {3, '2'}, {4, '1'},
                 {4, 0x00}, {5, 0x01}, {6, 0x30}, {7, 0x80}};
  for (const auto& c : changes) {
    Bytes file = good;
    file[c.at] = c.value;
    const Decoded d(file);
    EXPECT_EQ(d.result, PdtResult::kNotPdt) << c.at;
    EXPECT_TRUE(d.Unchanged()) << c.at;
    EXPECT_EQ(d.Pixel(0), Bytes(3, kUntouched)) << c.at;
  }
  // A short file is read as the input buffer holds it, zeros after its bytes:
  // "PDT1" alone is not a PDT, "PDT10" is one with every field 0.
  for (size_t size : {0u, 1u, 4u}) {
    const Decoded d(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_EQ(d.result, PdtResult::kNotPdt) << size;
    EXPECT_TRUE(d.Unchanged());
  }
  for (size_t size : {5u, 8u}) {
    const Decoded d(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
    ASSERT_EQ(d.result, PdtResult::kOk) << size;
    EXPECT_EQ(d.image.width, 0);
    EXPECT_EQ(d.image.height, 0);
    EXPECT_EQ(d.image.has_mask, 0);
    EXPECT_EQ(d.Pixel(0), Bytes(3, kUntouched));
  }
  // Cut inside the header: the size field says 36, and the colour stream is the
  // buffer's zeros, a copy word before the first pixel.
  const Decoded cut(Bytes(good.begin(), good.begin() + 20));
  EXPECT_EQ(cut.result, PdtResult::kDamaged);
  EXPECT_TRUE(cut.Unchanged());
}

TEST(PdtReader, RefusesHeadersThatLeaveTheBuffers) {
  const Bytes good = File(2, 1, {0x80, 1, 2, 3}, {0x80, 0xFF});  // 38 bytes, mask at 36
  ASSERT_EQ(good.size(), 38u);
  ASSERT_EQ(Decoded(good).result, PdtResult::kOk);
  const struct {
    const char* name;
    size_t field;
    uint32_t value;
    PdtResult expected;
  } cases[] = {
      {"size past the input buffer", 8, 1048577, PdtResult::kDamaged},
      {"size far past", 8, 0xFFFFFFFF, PdtResult::kDamaged},
      {"mask offset past the input buffer", 28, 1048577, PdtResult::kDamaged},
      {"mask offset far past", 28, 0x80000000, PdtResult::kDamaged},
      {"negative width", 12, 0xFFFFFFFF, PdtResult::kDamaged},
      {"negative height", 16, 0x80000000, PdtResult::kDamaged},
      {"too wide", 12, 480001, PdtResult::kTooLarge},
      {"width x height wraps in 32 bits", 12, 0x10000, PdtResult::kTooLarge},
  };
  for (const auto& c : cases) {
    Bytes file = good;
    PutLe32(file, c.field, c.value);
    if (c.field == 12 && c.value == 0x10000) PutLe32(file, 16, 0x10000);
    const Decoded d(file);
    EXPECT_EQ(d.result, c.expected) << c.name;
    EXPECT_TRUE(d.Unchanged()) << c.name;
  }
  // 800 x 600 is exactly the limit; 801 x 600 is over it.
  Bytes file = good;
  PutLe32(file, 12, 800);
  PutLe32(file, 16, 600);
  EXPECT_EQ(Decoded(file).result, PdtResult::kOk);
  PutLe32(file, 12, 801);
  EXPECT_EQ(Decoded(file).result, PdtResult::kTooLarge);
}

// Fields that point past the file but not past the input buffer read the
// buffer's zeros; a mask offset inside the header reads the header.
TEST(PdtReader, FieldsPastTheFileReadTheBuffersZeros) {
  const Bytes good = File(2, 1, {0x80, 1, 2, 3}, {0x80, 0xFF});  // 38 bytes, mask at 36
  ASSERT_EQ(good.size(), 38u);
  {
    // Size 39: after the literal the mask stream has 1 byte left, so its next
    // item, a zero word past the file, copies 2 bytes from 1 back.
    Bytes file = good;
    PutLe32(file, 8, 39);
    const Decoded d(file);
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(Bytes(d.mask.begin(), d.mask.begin() + 3), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(d.image.mask_written, 3u);
  }
  {
    // 17 zero bytes past the file: a zero flag byte and 8 words copying one
    // pixel from one back.
    Bytes file = File(1, 1, {0x80, 1, 2, 3});
    PutLe32(file, 8, static_cast<uint32_t>(file.size() + 17));
    const Decoded d(file);
    ASSERT_EQ(d.result, PdtResult::kOk);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(d.Pixel(i), (Bytes{1, 2, 3})) << i;
    EXPECT_EQ(d.image.pixels_written, 9u);
  }
  {
    // Mask offset and size 40 past a 36-byte file: the colour stream's two
    // words are zeros; the mask stream is empty.
    Bytes file = File(1, 1, {0x80, 1, 2, 3});
    PutLe32(file, 8, 40);
    PutLe32(file, 28, 40);
    const Decoded d(file);
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.image.has_mask, 1);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(d.Pixel(i), (Bytes{1, 2, 3})) << i;
    EXPECT_EQ(d.image.pixels_written, 3u);
    EXPECT_EQ(d.image.mask_written, 0u);
    EXPECT_EQ(d.mask[0], kUntouched);
  }
  {
    // Mask offset 20, size 22: the unused word at 20 holds a flag byte and one
    // literal mask byte; the colour count starts below zero.
    Bytes file = File(1, 1, {});
    PutLe32(file, 8, 22);
    PutLe32(file, 20, 0x4280);
    PutLe32(file, 28, 20);
    const Decoded d(file);
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.image.has_mask, 1);
    EXPECT_EQ(d.Pixel(0), Bytes(3, kUntouched));
    EXPECT_EQ(Bytes(d.mask.begin(), d.mask.begin() + 2), (Bytes{0x42, kUntouched}));
  }
}

TEST(PdtReader, BackReferencesBeforeTheFirstUnit) {
  const struct {
    const char* name;
    Bytes colour;
    Bytes mask;
    bool has_mask;
    PdtResult expected;
  } cases[] = {
      {"colour word first", {0x00, 0x00, 0x00}, {}, false, PdtResult::kDamaged},
      {"colour 2 back after 1", {0x80, 1, 2, 3, 0x10, 0x00}, {}, false, PdtResult::kDamaged},
      {"colour 1 back after 1", {0x80, 1, 2, 3, 0x00, 0x00}, {}, false, PdtResult::kOk},
      {"mask word first", {}, {0x00, 0x00, 0x00}, true, PdtResult::kDamaged},
      {"mask 2 back after 1", {}, {0x80, 5, 0x00, 0x01}, true, PdtResult::kDamaged},
      {"mask 1 back after 1", {}, {0x80, 5, 0x00, 0x00}, true, PdtResult::kOk},
  };
  for (const auto& c : cases) {
    const Bytes file = c.has_mask ? File(4, 1, c.colour, c.mask) : File(4, 1, c.colour);
    EXPECT_EQ(Decoded(file).result, c.expected) << c.name;
  }
}

TEST(PdtReader, NoMoreThanTheBufferHolds) {
  const uint8_t pixel[3] = {1, 2, 3};
  const uint8_t byte = 9;
  // 1 + 29999 x 16 + 15 = 480000 pixels fit; one more does not.
  PdtStreamWriter colour;
  colour.Literal(pixel);
  for (int i = 0; i < 29999; ++i) colour.Word(samples::ColourCopyWord(16, 1));
  colour.Word(samples::ColourCopyWord(15, 1));
  {
    const Decoded d(File(800, 600, colour.bytes()));
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.Pixel(479999), (Bytes{1, 2, 3}));
  }
  PdtStreamWriter colour_over = colour;
  colour_over.Literal(pixel);
  EXPECT_EQ(Decoded(File(800, 600, colour_over.bytes())).result, PdtResult::kDamaged);
  PdtStreamWriter colour_copy_over = colour;
  colour_copy_over.Word(samples::ColourCopyWord(1, 1));
  EXPECT_EQ(Decoded(File(800, 600, colour_copy_over.bytes())).result, PdtResult::kDamaged);

  // Mask: 1 + 1867 x 257 + 180 = 480000 bytes.
  PdtStreamWriter mask;
  mask.Literal(std::span<const uint8_t>(&byte, 1));
  for (int i = 0; i < 1867; ++i) mask.Word(samples::MaskCopyWord(257, 1));
  mask.Word(samples::MaskCopyWord(180, 1));
  {
    const Decoded d(File(800, 600, {}, mask.bytes()));
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.mask[479999], 9);
  }
  mask.Literal(std::span<const uint8_t>(&byte, 1));
  EXPECT_EQ(Decoded(File(800, 600, {}, mask.bytes())).result, PdtResult::kDamaged);
}

TEST(PdtReader, LastItemRunsPastTheStreamEnd) {
  // The colour stream is one flag byte; its literal takes the first three
  // bytes of the mask stream.
  {
    const Decoded d(File(1, 1, {0x80}, {0xC0, 0xAA, 0xBB}));
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.Pixel(0), (Bytes{0xC0, 0xAA, 0xBB}));
    EXPECT_EQ(Bytes(d.mask.begin(), d.mask.begin() + 3), (Bytes{0xAA, 0xBB, kUntouched}));
  }
  // Past the size field but inside the bytes read: those bytes.
  {
    Bytes file = File(1, 1, {0x80});
    file.insert(file.end(), {0x01, 0x02, 0x03});
    const Decoded d(file);
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.Pixel(0), (Bytes{0x01, 0x02, 0x03}));
  }
  // Past the file: the zero bytes of the input buffer.
  {
    const Decoded d(File(1, 1, {0x80}));
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.Pixel(0), (Bytes{0, 0, 0}));
  }
  // A word past the file: 0x0000 copies one pixel from one back.
  {
    const Decoded d(File(1, 1, {0x80, 4, 5, 6, 0x00}));
    ASSERT_EQ(d.result, PdtResult::kOk);
    EXPECT_EQ(d.Pixel(1), (Bytes{4, 5, 6}));
    EXPECT_EQ(d.image.pixels_written, 2u);
  }
}

TEST(PdtReader, LastItemPastTheInputBufferIsDamaged) {
  // A stream filling the whole 1 MiB whose last byte is a flag byte: its item
  // would lie past the input buffer. Groups of 8 literals (25 bytes), 7 of
  // them with one copy word instead (24 bytes), then the lone flag byte.
  const uint8_t pixel[3] = {1, 2, 3};
  const size_t stream_size = kPdtInputBytes - 32;
  const auto build = [&](int groups, uint8_t last_flag) {
    PdtStreamWriter w;
    for (int g = 0; g < groups; ++g) {
      for (int i = 0; i < 8; ++i) {
        if (g < 7 && i == 7) {
          w.Word(0x0000);
        } else {
          w.Literal(pixel);
        }
      }
    }
    Bytes stream = w.bytes();
    stream.push_back(last_flag);
    return File(1, 1, stream);
  };
  for (uint8_t last_flag : {uint8_t{0x80}, uint8_t{0x00}}) {
    const Bytes file = build(41942, last_flag);
    ASSERT_EQ(file.size(), 32 + stream_size);
    ASSERT_EQ(file.size(), kPdtInputBytes);
    EXPECT_EQ(Decoded(file).result, PdtResult::kDamaged) << int{last_flag};
    // One group less: the item reads zeros inside the input buffer.
    const Decoded shorter(build(41941, last_flag));
    ASSERT_EQ(shorter.result, PdtResult::kOk) << int{last_flag};
    const size_t last = 41941 * 8;
    EXPECT_EQ(shorter.Pixel(last), (last_flag == 0x80 ? Bytes{0, 0, 0} : Bytes{1, 2, 3}));
    EXPECT_EQ(shorter.image.pixels_written, last + 1);
  }
}

TEST(PdtReader, MaskOffsetAfterTheSizeField) {
  // The colour stream runs to the mask offset; the mask count starts below
  // zero, so no mask byte is written.
  Bytes file = File(2, 1, {0xC0, 1, 2, 3, 4, 5, 6}, {0x80, 0x77});
  PutLe32(file, 8, 36);
  const Decoded d(file);
  ASSERT_EQ(d.result, PdtResult::kOk);
  EXPECT_EQ(d.image.has_mask, 1);
  EXPECT_EQ(d.Pixel(1), (Bytes{4, 5, 6}));
  EXPECT_EQ(d.mask[0], kUntouched);
}

TEST(PdtReader, RoundTripsThroughTheEncoder) {
  struct Case {
    const char* name;
    int32_t w, h;
    Bytes bgr, mask;
    samples::PdtEncodeOptions opts;
  };
  std::vector<Case> cases;
  cases.push_back({"scene with mask",
                   640,
                   480,
                   testing::MakeScenePicture(5, 640, 480),
                   testing::MakeSceneMask(640, 480),
                   {}});
  cases.push_back({"scene", 641, 203, testing::MakeScenePicture(6, 641, 203), {}, {}});
  cases.push_back({"literals only",
                   33,
                   17,
                   testing::MakeScenePicture(7, 33, 17),
                   testing::MakeSceneMask(33, 17),
                   {true, 16}});
  {
    samples::Rng rng(9);
    Bytes noise(3 * 61 * 29), mask(61 * 29);
    for (auto& b : noise) b = static_cast<uint8_t>(rng.Below(4) * 60);
    for (auto& b : mask) b = static_cast<uint8_t>(rng.Below(3) * 127);
    cases.push_back({"few values", 61, 29, noise, mask, {}});
  }
  cases.push_back({"flat", 800, 600, Bytes(3 * 480000, 0x5A), Bytes(480000, 255), {}});
  cases.push_back({"one pixel", 1, 1, {9, 8, 7}, {200}, {}});
  cases.push_back({"empty", 0, 0, {}, {}, {}});
  for (const Case& c : cases) {
    const Bytes file = samples::EncodePdt(c.w, c.h, c.bgr, c.mask, c.opts);
    const Decoded d(file);
    ASSERT_EQ(d.result, PdtResult::kOk) << c.name;
    EXPECT_EQ(d.image.width, c.w) << c.name;
    EXPECT_EQ(d.image.height, c.h) << c.name;
    EXPECT_EQ(d.image.has_mask, c.mask.empty() ? 0 : 1) << c.name;
    EXPECT_TRUE(std::equal(c.bgr.begin(), c.bgr.end(), d.pixels.begin())) << c.name;
    EXPECT_EQ(d.image.pixels_written, c.bgr.size() / 3) << c.name;
    EXPECT_TRUE(std::equal(c.mask.begin(), c.mask.end(), d.mask.begin())) << c.name;
    EXPECT_EQ(d.image.mask_written, c.mask.size()) << c.name;
  }
  // The encoder finds the repeats: a flat picture is small, literals are not.
  const Bytes flat = samples::EncodePdt(64, 64, Bytes(3 * 4096, 1), {});
  EXPECT_LT(flat.size(), 700u);
  const Bytes literal = samples::EncodePdt(64, 64, Bytes(3 * 4096, 1), {}, {true, 16});
  EXPECT_EQ(literal.size(), 32u + 4096 * 3 + 512);
}

// Damaged files of every kind: the reader stays inside its buffers (checked by
// the sanitizers with buffers of exactly the builder's sizes) and says so.
TEST(PdtReader, SurvivesDamagedFiles) {
  const Bytes base = samples::EncodePdt(97, 61, testing::MakeScenePicture(11, 97, 61),
                                        testing::MakeSceneMask(97, 61));
  samples::Rng rng(2024);
  int ok = 0, damaged = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes file = base;
    const int kind = round % 4;
    if (kind == 0) {
      // Stream bytes changed.
      for (int i = 0; i < 8; ++i)
        file[32 + rng.Below(static_cast<uint32_t>(file.size() - 32))] =
            static_cast<uint8_t>(rng.Below(256));
    } else if (kind == 1) {
      // Header fields changed.
      const size_t field = 8 + 4 * rng.Below(6);
      PutLe32(file, field, static_cast<uint32_t>(rng.Next()));
      if (rng.Chance(50))
        PutLe32(file, field,
                static_cast<uint32_t>(rng.Below(static_cast<uint32_t>(file.size() + 64))));
    } else if (kind == 2) {
      // Cut short.
      file.resize(rng.Below(static_cast<uint32_t>(file.size())));
    } else {
      // Random streams behind a plausible header.
      file.resize(32 + rng.Below(4000));
      for (size_t i = 32; i < file.size(); ++i) file[i] = static_cast<uint8_t>(rng.Below(256));
      PutLe32(file, 8, static_cast<uint32_t>(file.size()));
      PutLe32(file, 28,
              rng.Chance(50)
                  ? 0
                  : static_cast<uint32_t>(32 + rng.Below(static_cast<uint32_t>(file.size() - 31))));
    }
    const Decoded d(file);
    switch (d.result) {
      case PdtResult::kOk:
        ++ok;
        EXPECT_LE(int64_t{d.image.width} * d.image.height, static_cast<int64_t>(kMaxPixels));
        break;
      case PdtResult::kNotPdt:
      case PdtResult::kTooLarge:
      case PdtResult::kDamaged:
        ++damaged;
        EXPECT_TRUE(d.Unchanged());
        break;
    }
  }
  EXPECT_GT(ok, 0);
  EXPECT_GT(damaged, 0);
}

// The fast decoder against the straightforward one: the same result, and on
// success the same sizes, the same unit counts and the same bytes up to them.
void ExpectSameAsReference(const Bytes& file, const char* what) {
  const Decoded fast(file);
  const Decoded reference(file, DecodePdtReference);
  ASSERT_EQ(fast.result, reference.result) << what;
  if (fast.result != PdtResult::kOk) {
    EXPECT_TRUE(fast.Unchanged()) << what;
    return;
  }
  ASSERT_EQ(fast.image.width, reference.image.width) << what;
  ASSERT_EQ(fast.image.height, reference.image.height) << what;
  ASSERT_EQ(fast.image.has_mask, reference.image.has_mask) << what;
  ASSERT_EQ(fast.image.pixels_written, reference.image.pixels_written) << what;
  ASSERT_EQ(fast.image.mask_written, reference.image.mask_written) << what;
  const size_t pixel_bytes = 3 * reference.image.pixels_written;
  for (size_t i = 0; i < pixel_bytes; ++i) {
    ASSERT_EQ(fast.pixels[i], reference.pixels[i]) << what << ": pixel byte " << i;
  }
  for (size_t i = 0; i < reference.image.mask_written; ++i) {
    ASSERT_EQ(fast.mask[i], reference.mask[i]) << what << ": mask byte " << i;
  }
}

// A stream that fills the buffers to their last unit or one past it, with
// back-references of every short distance at the end.
Bytes FillingStream(bool mask_form, size_t units, uint64_t seed) {
  samples::Rng rng(seed);
  PdtStreamWriter w;
  const size_t unit = mask_form ? 1 : 3;
  size_t produced = 0;
  while (produced < units) {
    if (produced < 20 || rng.Chance(10)) {
      Bytes literal(unit);
      for (auto& b : literal) b = static_cast<uint8_t>(rng.Below(256));
      w.Literal(literal);
      ++produced;
      continue;
    }
    const size_t most = mask_form ? 257 : 16;
    const size_t count =
        std::min<size_t>(1 + rng.Below(static_cast<uint32_t>(most)), units - produced);
    const size_t far = std::min<size_t>(produced, mask_form ? 256 : 4096);
    const auto distance =
        static_cast<int>(1 + rng.Below(static_cast<uint32_t>(std::min<size_t>(far, 40))));
    if (mask_form && count < 2) {
      w.Literal(Bytes{7});
      ++produced;
      continue;
    }
    w.Word(mask_form ? samples::MaskCopyWord(static_cast<int>(count), distance)
                     : samples::ColourCopyWord(static_cast<int>(count), distance));
    produced += count;
  }
  return w.bytes();
}

TEST(PdtReader, MatchesTheStraightforwardDecoder) {
  ExpectSameAsReference(samples::EncodePdt(640, 480, testing::MakeScenePicture(3, 640, 480),
                                           testing::MakeSceneMask(640, 480)),
                        "scene");
  // Up to the last unit of both buffers, and one unit past them (damaged).
  for (const size_t extra : {size_t{0}, size_t{1}}) {
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      const Bytes file = File(800, 600, FillingStream(false, kMaxPixels + extra, seed),
                              FillingStream(true, kMaxPixels + extra, seed));
      ExpectSameAsReference(file, extra == 0 ? "full buffers" : "past the buffers");
    }
  }
  // Random streams, and those cut short so that their last items read the
  // zeros past the file or run past the input buffer.
  samples::Rng rng(77);
  for (int round = 0; round < 2000; ++round) {
    Bytes file(32 + rng.Below(3000));
    for (size_t i = 32; i < file.size(); ++i) file[i] = static_cast<uint8_t>(rng.Below(256));
    std::memcpy(file.data(), "PDT10\0\0\0", 8);
    PutLe32(file, 12, 100);
    PutLe32(file, 16, 100);
    const uint32_t size = round % 3 == 0 ? static_cast<uint32_t>(kPdtInputBytes - rng.Below(64))
                                         : static_cast<uint32_t>(file.size() + rng.Below(80));
    PutLe32(file, 8, size);
    PutLe32(file, 28,
            rng.Chance(50)
                ? 0
                : static_cast<uint32_t>(32 + rng.Below(static_cast<uint32_t>(file.size() - 31))));
    ExpectSameAsReference(file, "random stream");
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zodader

namespace zodader {
namespace {

// The decoder writes no further than the spans it is given: a stream that
// produces more units than a buffer holds is damage, one that fits is decoded
// as into the builder's buffers. (The sanitizers check the buffers' ends.)
TEST(PdtReader, BuffersHoldWhatTheirSpansSay) {
  const Bytes file = samples::EncodePdt(37, 11, testing::MakeScenePicture(8, 37, 11),
                                        testing::MakeSceneMask(37, 11));
  const Decoded full(file);
  ASSERT_EQ(full.result, PdtResult::kOk);
  const size_t units = 37 * 11;
  const struct {
    size_t pixel_bytes, mask_bytes;
    PdtResult result;
  } cases[] = {
      {3 * units, units, PdtResult::kOk},
      {3 * units + 2, units, PdtResult::kOk},
      {3 * units - 1, units, PdtResult::kDamaged},
      {3 * units, units - 1, PdtResult::kDamaged},
      {0, units, PdtResult::kDamaged},
      {3 * units, 0, PdtResult::kDamaged},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> pixels(c.pixel_bytes, kUntouched), mask(c.mask_bytes, kUntouched);
    PdtImage image;
    image.file = file;
    image.pixels = pixels;
    image.mask = mask;
    for (auto decode : {DecodePdt, DecodePdtReference}) {
      EXPECT_EQ(decode(image), c.result) << c.pixel_bytes << " / " << c.mask_bytes;
      if (c.result != PdtResult::kOk) continue;
      EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 3 * units, full.pixels.begin()));
      EXPECT_TRUE(std::equal(mask.begin(), mask.begin() + units, full.mask.begin()));
    }
  }
}

}  // namespace
}  // namespace zodader
