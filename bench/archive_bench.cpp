// UnpackBlock throughput (bytes of output per second) on a scenario-like block,
// beside the item-by-item reference unpacker.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "samples/archive_packer.h"
#include "samples/rng.h"
#include "samples/scenario_assembler.h"
#include "scenario/archive.h"
#include "scenario/archive_reference.h"

namespace {

using zodader::samples::Rng;
using zodader::samples::ScenarioAssembler;

// About `size` bytes of code in the mix of a scenario file: message texts from a
// small Shift-JIS vocabulary, flag arithmetic, conditions, jumps, pictures.
std::vector<uint8_t> ScenarioLikeFile(size_t size) {
  // The draw in the text case is rng.Below(10), so the table must keep exactly ten entries or that
  // bound must change with it. In an entry such as "\x83V" the trail byte is the plain letter V: a
  // hex escape runs on through every hex digit, and V is not one.
  static const char* const kWords[] = {
      "\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4",  // ありがとう
      "\x8d\xa1\x93\xfa\x82\xcd",                  // 今日は
      "\x83V\x83i\x83\x8a\x83I",                   // シナリオ
      "\x81\x75",                                  // 「
      "\x81\x76",                                  // 」
      "\x81\x96\x82\x60",                          // ＊Ａ
      "\x82\xc5\x82\xb7\x81\x42",                  // です。
      "\x90\xe6\x90\xb6",                          // 先生
      "\x8aw\x8d\x5a",                             // 学校
      "\x82\xe0\x82\xa4",                          // もう
  };
  // A fixed seed gives the same file on every call, so both unpackers and both pack modes are
  // measured on the same contents.
  Rng rng(20240601);
  ScenarioAssembler a(4);
  std::vector<zodader::samples::Label> labels;
  // The size is checked only between instructions, so the result can run past `size`; callers must
  // take the length from the returned vector.
  while (a.size() < size) {
    switch (rng.Below(8)) {
      case 0:
      case 1:
      case 2: {
        std::string text;
        // 3 to 12 words a message, drawn with repeats.
        const uint32_t words = 3 + rng.Below(10);
        for (uint32_t i = 0; i < words; ++i) text += kWords[rng.Below(10)];
        a.Op(0xFE).T(text);
        if (rng.Chance(60)) a.Op(0x01);
        break;
      }
      case 3:
        a.Op(0x3B).F(rng.Below(2000)).V(rng.Below(300));
        break;
      // A forward jump: the label is used here while still unbound and waits on the stack until
      // the default case or the loop after this one binds it.
      case 4: {
        labels.push_back(a.NewLabel());
        a.Op(0x15).N(0x28).N(0x3B).F(rng.Below(2000)).V(rng.Below(4)).N(0x29).A(labels.back());
        break;
      }
      case 5:
        a.Op(0x0B, 0x01).S("BG0" + std::to_string(rng.Below(90))).V(rng.Below(3));
        break;
      case 6:
        a.Op(0x19, 0x01).V(100 * rng.Below(30));
        break;
      default:
        // The newest label is bound first, so the jumps nest. Two of the eight draws land here
        // against one that opens a label, which keeps the stack short.
        if (!labels.empty()) {
          a.Bind(labels.back());
          labels.pop_back();
        }
        a.Op(0x37).B(rng.Below(500)).V(1);
        break;
    }
  }
  // Labels still open are bound at the end of the code, so that no jump is left without a target.
  while (!labels.empty()) {
    a.Bind(labels.back());
    labels.pop_back();
  }
  return a.Finish();
}

using Unpacker = zodader::UnpackResult (*)(std::span<const uint8_t>, std::span<uint8_t>);

// Packing and allocation happen before the timed loop; only the call of `unpack`, the two
// optimiser barriers and the result check are measured.
void Unpack(benchmark::State& state, zodader::samples::PackMode mode, Unpacker unpack) {
  const std::vector<uint8_t> file = ScenarioLikeFile(200 * 1024);
  const std::vector<uint8_t> stream = zodader::samples::PackStream(file, mode);
  const std::vector<uint8_t> block =
      zodader::samples::MakeBlock(stream, {static_cast<uint32_t>(file.size()), -1});
  std::vector<uint8_t> out(zodader::kEntryBufferSize);
  for (auto _ : state) {
    const zodader::UnpackResult r = unpack(block, out);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(out.data());
    // An unpacker that stops early would look fast, so a wrong length counts as a failure too.
    if (!r.ok() || r.unpacked_size != file.size()) state.SkipWithError("unpack failed");
  }
  // Counts unpacked bytes, not block bytes, so the rates of the two pack modes can be compared
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(file.size()));
  state.counters["packed_ratio"] =
      static_cast<double>(block.size()) / static_cast<double>(file.size());
}
void BM_UnpackBlock(benchmark::State& state, zodader::samples::PackMode mode) {
  Unpack(state, mode, zodader::UnpackBlock);
}
void BM_UnpackBlockReference(benchmark::State& state, zodader::samples::PackMode mode) {
  Unpack(state, mode, zodader::UnpackBlockReference);
}
BENCHMARK_CAPTURE(BM_UnpackBlock, greedy, zodader::samples::PackMode::kGreedy);
BENCHMARK_CAPTURE(BM_UnpackBlock, literals_only, zodader::samples::PackMode::kLiteralsOnly);
BENCHMARK_CAPTURE(BM_UnpackBlockReference, greedy, zodader::samples::PackMode::kGreedy);
BENCHMARK_CAPTURE(BM_UnpackBlockReference, literals_only,
                  zodader::samples::PackMode::kLiteralsOnly);

}  // namespace
