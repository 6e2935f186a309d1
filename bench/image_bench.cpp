// The image codecs on a 640 x 480 picture: PDT decoding, reduction in both
// modes and record compression, each fast and straightforward.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "image/pdt.h"
#include "image/record.h"
#include "image/scale.h"
#include "samples/pdt_encoder.h"
#include "support/test_pictures.h"

namespace zodader {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// The image refers to the two vectors and does not own them. A plain copy of this struct would
// still point at the vectors of its source, which is why Scale sets the references again after
// copying an image.
struct Buffers {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kPixelBufferBytes);
  std::vector<uint8_t> mask = std::vector<uint8_t>(kMaskBufferBytes);
  PdtImage image;
  Buffers() {
    image.pixels = pixels;
    image.mask = mask;
  }
};

const std::vector<uint8_t>& PictureFile() {
  // Kept for the whole run, since the images go on referring to these bytes after Decode returns.
  static const std::vector<uint8_t> file =
      samples::EncodePdt(kWidth, kHeight, testing::MakeScenePicture(1, kWidth, kHeight),
                         testing::MakeSceneMask(kWidth, kHeight));
  return file;
}

// Decodes into the buffers b already has, so repeated calls measure no allocation of them. A
// failure aborts the program, since no later figure would mean anything.
void Decode(Buffers& b, PdtResult (*decode)(PdtImage&) = DecodePdt) {
  const auto& file = PictureFile();
  b.image.file = file;
  if (decode(b.image) != PdtResult::kOk) std::abort();
}

// The picture reduced for a mode, as the compressor gets it.
Buffers& Reduced(int32_t mode) {
  static Buffers b160, b320;
  // Bit 0x80 picks the buffer: 0x90 & 0x80 is 0x80 and gives b320, 0x10 & 0x80 is 0 and gives
  // b160.
  Buffers& b = (mode & 0x80) != 0 ? b320 : b160;
  // A width of 0 means that this buffer has not been filled. The test also keeps a picture from
  // being reduced twice, as ScaleImage works in place.
  if (b.image.width == 0) {
    Decode(b);
    ScaleImage(b.image, mode);
  }
  return b;
}

void BM_DecodePdt(benchmark::State& state) {
  Buffers b;
  for (auto _ : state) {
    Decode(b);
    benchmark::DoNotOptimize(b.pixels.data());
  }
}
BENCHMARK(BM_DecodePdt)->Unit(benchmark::kMillisecond);

void BM_DecodePdtReference(benchmark::State& state) {
  Buffers b;
  for (auto _ : state) {
    Decode(b, DecodePdtReference);
    benchmark::DoNotOptimize(b.pixels.data());
  }
}
BENCHMARK(BM_DecodePdtReference)->Unit(benchmark::kMillisecond);

// Reduction overwrites its input, so every iteration starts from a fresh copy of a picture that
// was decoded once. The copying is done with the timer paused.
void Scale(benchmark::State& state, void (*scale)(PdtImage&, int32_t)) {
  const auto mode = static_cast<int32_t>(state.range(0));
  Buffers decoded;
  Decode(decoded);
  Buffers b;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(b.pixels.data(), decoded.pixels.data(), kPixelBufferBytes);
    std::memcpy(b.mask.data(), decoded.mask.data(), kMaskBufferBytes);
    // This brings back the original width and height, but also references to the pixels and mask
    // of decoded. The next two lines point them at b again; without them the reduction would spoil
    // the master copy.
    b.image = decoded.image;
    b.image.pixels = b.pixels;
    b.image.mask = b.mask;
    state.ResumeTiming();
    scale(b.image, mode);
    benchmark::DoNotOptimize(b.pixels.data());
  }
}
void BM_ScaleImage(benchmark::State& state) {
  Scale(state, ScaleImage);
}
BENCHMARK(BM_ScaleImage)->Arg(0x10)->Arg(0x90)->Unit(benchmark::kMillisecond);
void BM_ScaleImageReference(benchmark::State& state) {
  Scale(state, ScaleImageReference);
}
BENCHMARK(BM_ScaleImageReference)->Arg(0x10)->Arg(0x90)->Unit(benchmark::kMillisecond);

void BM_CompressImage(benchmark::State& state) {
  const auto mode = static_cast<int32_t>(state.range(0));
  // Decoding and reduction happen here at most once per mode, before the timed loop. The fast and
  // the reference compressor read the same reduced picture.
  const Buffers& b = Reduced(mode);
  // Room for the largest record that the biggest picture can give, so one buffer serves both
  // modes.
  std::vector<uint8_t> out(MaxRecordSize(kMaxPixels));
  size_t size = 0;
  for (auto _ : state) {
    size = CompressImage(b.image, mode, out);
    benchmark::DoNotOptimize(out.data());
  }
  // The size from the last iteration; the input never changes. The fast and the reference
  // benchmark should show the same number for the same mode.
  state.counters["record_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CompressImage)->Arg(0x10)->Arg(0x90)->Unit(benchmark::kMillisecond);

void BM_CompressImageReference(benchmark::State& state) {
  const auto mode = static_cast<int32_t>(state.range(0));
  const Buffers& b = Reduced(mode);
  std::vector<uint8_t> out(MaxRecordSize(kMaxPixels));
  size_t size = 0;
  for (auto _ : state) {
    size = CompressImageReference(b.image, mode, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["record_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CompressImageReference)->Arg(0x10)->Arg(0x90)->Unit(benchmark::kMillisecond);

// Other 320 x 240 bitmaps: noise (every candidate is tried) and few colours.
void CompressKind(benchmark::State& state, testing::BitmapKind kind, bool reference) {
  // The seed is fixed at 5, so the fast and the reference run of a kind compress the same bitmap.
  std::vector<uint8_t> bitmap = testing::MakeBitmap(kind, 5, 320, 240, true);
  // Filled in by hand, with neither file nor mask, so that only the compression of the pixels is
  // measured.
  PdtImage image;
  image.width = 320;
  image.height = 240;
  image.pixels = bitmap;
  std::vector<uint8_t> out(MaxRecordSize(bitmap.size()));
  for (auto _ : state) {
    const size_t size =
        reference ? CompressImageReference(image, 0x90, out) : CompressImage(image, 0x90, out);
    benchmark::DoNotOptimize(size);
  }
}
// Each kind is registered as a pair, fast and reference, so the gain can be read off for each sort
// of content.
BENCHMARK_CAPTURE(CompressKind, random_fast, testing::BitmapKind::kRandom, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompressKind, random_reference, testing::BitmapKind::kRandom, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompressKind, few_colours_fast, testing::BitmapKind::kFewColours, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompressKind, few_colours_reference, testing::BitmapKind::kFewColours, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompressKind, flat_fast, testing::BitmapKind::kFlat, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompressKind, flat_reference, testing::BitmapKind::kFlat, true)
    ->Unit(benchmark::kMillisecond);

void BM_EncodePdt(benchmark::State& state) {
  // Seed, size and mask match those in PictureFile, so this is the cost of making the very file
  // that the decoding benchmarks read.
  const std::vector<uint8_t> bgr = testing::MakeScenePicture(1, kWidth, kHeight);
  const std::vector<uint8_t> mask = testing::MakeSceneMask(kWidth, kHeight);
  for (auto _ : state) {
    auto file = samples::EncodePdt(kWidth, kHeight, bgr, mask);
    benchmark::DoNotOptimize(file.data());
  }
}
BENCHMARK(BM_EncodePdt)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zodader
