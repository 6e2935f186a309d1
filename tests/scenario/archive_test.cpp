/*
 * Exercises reading, unpacking and extracting scenario archives, with input made by the sample
 * packer and by hand-written byte streams. The early tests check the round trip and the compressed
 * stream item by item, and compare UnpackBlock with UnpackBlockReference on fixed and random
 * blocks. The later ones put an archive on disk, pass it through ReadScenarioArchive and
 * ExtractScenarioArchive into a WorkingFolder, and look at the files, the counters and the
 * recorded messages. A last group feeds damaged layouts to CheckArchiveLayout and compares the
 * exact wording. Folders are temporary and random data comes from fixed seeds, so a failing round
 * can be repeated.
 */
#include "scenario/archive.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/texts.h"
#include "samples/archive_packer.h"
#include "samples/rng.h"
#include "scenario/archive_reference.h"
#include "support/posix_only.h"
#include "support/recording_ui.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using samples::ArchiveFile;
using samples::BlockFields;
using samples::LzStreamWriter;
using samples::MakeBlock;
using samples::PackArchive;
using samples::PackMode;
using samples::RawArchiveBuilder;

// Taking both arguments by type lets a test write plain braces: Block({0x80, 'a'}, {1, -1}) is a
// two-byte stream with an unpacked size of 1. The second field is the packed size, and -1 leaves
// it to MakeBlock.
Bytes Block(const Bytes& stream, BlockFields fields) {
  return MakeBlock(stream, fields);
}
// Copies the characters without a terminating zero, so B("ab") is two bytes.
Bytes B(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// A user interface that also keeps the diagnostics.
class DiagnosticUi : public testing::RecordingUi {
 public:
  // The text is stored before the hook runs, so a hook finds its own diagnostic already in the
  // list.
  void Diagnostic(std::string_view text) override {
    diagnostics.emplace_back(text);
    if (on_diagnostic) on_diagnostic();
  }
  void Detail(std::string_view text) override { details.emplace_back(text); }
  std::vector<std::string> diagnostics;
  std::vector<std::string> details;
  // Empty unless a test sets it. The cancel test uses it to act in the middle of an extraction, at
  // the moment an entry is refused.
  std::function<void()> on_diagnostic;
};

// A fresh folder for one test, removed with all its content when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    // The counter keeps folders of one process apart even if the random number repeats; the random
    // number keeps apart test processes that run side by side.
    static std::atomic<int> counter{0};
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("zodader-archive-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The overload with an error code does not report a failed removal by throwing. An exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Creates missing parent folders first, because an ofstream creates the file but not the folders
// above it. Old content is truncated.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A file that is missing or cannot be opened reads as empty, so a comparison with non-empty bytes
// also proves that the file exists.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files of a folder, without the token a live working folder holds.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename() != kWorkingFolderToken) names.push_back(e.path().filename().string());
  }
  // A directory iterator gives names in no particular order; sorting lets tests compare against a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Unpacks a block built from `stream` into a buffer pre-filled with 0xEE.
struct Unpacked {
  // Must be checked with ok() before file() is used, since file() takes its length from the
  // result.
  UnpackResult result;
  // The whole output buffer, including what a last reference wrote past the unpacked size and the
  // 0xEE bytes nobody touched.
  Bytes buffer;
  Bytes file() const { return Bytes(buffer.begin(), buffer.begin() + result.unpacked_size); }
};
Unpacked Unpack(const Bytes& block) {
  Unpacked u;
  // Zeros are a legal result for a stream that ends early, so the buffer starts as 0xEE: a zero
  // found later was written by the unpacker and not left over from the allocation.
  u.buffer.assign(kEntryBufferSize, 0xEE);
  u.result = UnpackBlock(block, u.buffer);
  return u;
}
Unpacked UnpackStream(const Bytes& stream, uint32_t unpacked_size) {
  return Unpack(MakeBlock(stream, BlockFields{unpacked_size, -1}));
}

// Scenario-like bytes: header zeros, Shift-JIS texts, small opcodes and values.
Bytes ScenarioLike(uint64_t seed, size_t size) {
  // The same seed and size give the same bytes on each run. Seeds differ between callers so that
  // the files differ.
  samples::Rng rng(seed);
  static const std::vector<std::string> kTexts = {"\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd",
                                                  "\x83J\x83^\x83J\x83i",
                                                  "\x8a\xbf\x8e\x9a",
                                                  "\x81\x79\x81\x7a",
                                                  "Hello",
                                                  "\x81\x96\x82\x60"};
  // The loop appends to these 99 zeros, so a size up to 99 never enters it: size 17 gives 17
  // zeros.
  Bytes out(0x63, 0);
  while (out.size() < size) {
    // Three of the four shapes repeat fixed bytes or texts, which gives the greedy packer
    // something to refer back to. The last one adds single random bytes that break up the repeats.
    switch (rng.Below(4)) {
      case 0: {
        out.push_back(0xFE);
        const std::string& t = kTexts[rng.Below(static_cast<uint32_t>(kTexts.size()))];
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
        break;
      }
      case 1:
        out.push_back(0x3B);
        out.push_back(static_cast<uint8_t>(0x20 | rng.Below(16)));
        out.push_back(static_cast<uint8_t>(rng.Below(256)));
        out.push_back(static_cast<uint8_t>(0x10 | rng.Below(16)));
        break;
      case 2:
        out.push_back(0x1C);
        for (int i = 0; i < 4; ++i)
          out.push_back(static_cast<uint8_t>(i == 0 ? rng.Below(256) : 0));
        break;
      default:
        out.push_back(static_cast<uint8_t>(rng.Below(256)));
        break;
    }
  }
  // The last item may overshoot the wanted size, and small sizes start out longer than wanted;
  // both are cut here.
  out.resize(size);
  return out;
}

// ---------------------------------------------------------------------------
// Round trips through the packer.

TEST(ArchiveRoundTrip, PackedFilesUnpackToTheirBytes) {
  samples::Rng rng(7);
  Bytes random(5000);
  for (auto& b : random) b = static_cast<uint8_t>(rng.Below(256));
  // The sizes go from nothing and a single byte to several hundred thousand bytes, with a long run
  // of one value and random data that hardly repeats. The last name has 15 bytes, the longest form
  // used here that is accepted; the test for refused names has one of 16.
  const std::vector<ArchiveFile> files = {
      {"SEEN001.TXT", ScenarioLike(1, 40000)},
      {"SEEN002.TXT", {}},
      {"SEEN003.TXT", {0x42}},
      {"SEEN004.TXT", Bytes(70000, 0x00)},
      {"SEEN005.TXT", random},
      {"SEEN006.TXT", ScenarioLike(2, 300000)},
      {"ABCDEFGHIJKLMNO", B("fifteen-byte name")},
  };
  for (PackMode mode : {PackMode::kGreedy, PackMode::kLiteralsOnly}) {
    SCOPED_TRACE(mode == PackMode::kGreedy ? "greedy" : "literals only");
    const ParsedArchive parsed = ParseScenarioArchive(PackArchive(files, mode));
    EXPECT_EQ(parsed.refusal, ArchiveRefusal::kNone);
    // Stops the test on a wrong count, because the loop below indexes the parsed entries by the
    // position of the input files.
    ASSERT_EQ(parsed.entries.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].name);
      EXPECT_EQ(parsed.entries[i].refusal, ArchiveRefusal::kNone);
      EXPECT_EQ(parsed.entries[i].name, files[i].name);
      EXPECT_EQ(parsed.entries[i].bytes, files[i].bytes);
    }
  }
}

TEST(ArchiveRoundTrip, GreedyStreamsUseBackReferences) {
  const Bytes data = ScenarioLike(3, 100000);
  const Bytes greedy = samples::PackStream(data, PackMode::kGreedy);
  const Bytes literal = samples::PackStream(data, PackMode::kLiteralsOnly);
  // Literal-only: one flag byte per eight bytes.
  EXPECT_EQ(literal.size(), data.size() + (data.size() + 7) / 8);
  // Packing must pay off, not just be reversible: a packer that fell back to literals would still
  // pass the round trip, but not this limit of three quarters.
  EXPECT_LT(greedy.size(), literal.size() * 3 / 4);
  EXPECT_EQ(UnpackStream(greedy, static_cast<uint32_t>(data.size())).file(), data);

  // 70,000 zeros: one literal, 4,117 references of 17 and one of 10 (distance 1),
  // 4,119 items in 515 groups.
  const Bytes zeros = samples::PackStream(Bytes(70000, 0), PackMode::kGreedy);
  ASSERT_EQ(zeros.size(), 1u + 4118u * 2u + 515u);
  EXPECT_EQ(Bytes(zeros.begin(), zeros.begin() + 6), (Bytes{0x80, 0x00, 0x0F, 0x00, 0x0F, 0x00}));
  // A reference is a 16-bit word, low byte first: the low four bits hold length - 2, the upper
  // twelve hold distance - 1. Length 10 at distance 1 is therefore 0x0008, stored as 08 00, and
  // length 17 at distance 1 is 0x000F, stored as 0F 00.
  EXPECT_EQ(Bytes(zeros.end() - 2, zeros.end()), (Bytes{0x08, 0x00}));
}

TEST(ArchiveRoundTrip, ExtractionWritesEveryEntryIntoTmp) {
  TempDir game, out;
  const std::vector<ArchiveFile> files = {{"SEEN163.TXT", ScenarioLike(4, 20000)},
                                          {"SEEN170.TXT", ScenarioLike(5, 123)}};
  // Found whatever the letter case of the folder and the file.
  WriteFile(game.path() / "DAT" / "SEEN.TXT", PackArchive(files));
  DiagnosticUi ui;
  ConversionContext ctx;
  ctx.game_folder = game.path();
  ctx.output_folder = out.path();
  ctx.ui = &ui;
  const auto archive = ReadScenarioArchive(game.path());
  ASSERT_TRUE(archive);
  std::optional<WorkingFolder> folder = WorkingFolder::Create(out.path());
  ASSERT_TRUE(folder);
  // The empty last argument is the filter for wanted names; without one, each entry is unpacked.
  const ArchiveExtraction ex = ExtractScenarioArchive(ctx, *archive, "SEEN.TXT", *folder, {});
  EXPECT_TRUE(ex.opened);
  EXPECT_EQ(ex.written, 2);
  EXPECT_EQ(FilesIn(out.path() / "tmp"), (std::vector<std::string>{"SEEN163.TXT", "SEEN170.TXT"}));
  EXPECT_EQ(ReadFile(out.path() / "tmp" / "SEEN163.TXT"), files[0].bytes);
  EXPECT_EQ(ReadFile(out.path() / "tmp" / "SEEN170.TXT"), files[1].bytes);
  EXPECT_TRUE(ui.Events().empty());
  EXPECT_TRUE(ui.diagnostics.empty());
}

// ---------------------------------------------------------------------------
// The stream, item by item.

TEST(UnpackBlock, EightLiteralsTakeNineBytesAndEightReferencesSeventeen) {
  // Flag bits are used from the highest down, a set bit for a literal and a clear bit for a
  // reference. F3 01 is the word 0x01F3: the low digit 3 gives length 5, the rest 0x1F gives
  // distance 32.
  const Bytes stream = {0xFF, 'a',  'b', 'c', 'd', 'e', 'f', 'g', 'h',  // eight literals
                        0x00,                                           // eight back references:
                        0x70, 0x00,  // distance 8, length 2: "ab"
                        0x10, 0x00,  // distance 2, length 2: "ab"
                        0x00, 0x00,  // distance 1, length 2: "bb"
                        0x31, 0x00,  // distance 4, length 3: "abb"
                        0xF0, 0x00,  // distance 16, length 2: "bc"
                        0x0F, 0x00,  // distance 1, length 17: "c" x 17
                        0x40, 0x01,  // distance 21, length 2: "bb"
                        0xF3, 0x01,  // distance 32, length 5: "ghaba"
                        0x80, 'Z'};  // the next group
  // Traced by position: 17 bytes stand before the distance 16 reference, so it reads from position
  // 1, "bc". After the run of "c" there are 36, so distance 21 reads position 15, "bb"; at 38,
  // distance 32 reads position 6, "ghaba". With "Z" that makes 44.
  const std::string expected = std::string("abcdefgh") + "ab" + "ab" + "bb" + "abb" + "bc" +
                               std::string(17, 'c') + "bb" + "ghaba" + "Z";
  ASSERT_EQ(expected.size(), 44u);
  const Unpacked u = UnpackStream(stream, 44);
  ASSERT_TRUE(u.result.ok());
  EXPECT_EQ(u.file(), B(expected));
}

TEST(UnpackBlock, GroupBoundariesAreNineAndSeventeenBytes) {
  // 0xFF + 8 literals, 0x00 + 8 references, then a group whose literal 'Z' lands
  // at the 33rd stream byte only if the groups took 9 and 17 bytes.
  LzStreamWriter w;
  w.Literals(std::string_view("abcdefgh"));
  // Each reference copies two bytes from eight back and moves the output on by two, so four of
  // them repeat "abcdefgh" once and all eight repeat it twice.
  for (int i = 0; i < 8; ++i) w.BackReference(8, 2);
  w.Literal('Z');
  const Bytes& stream = w.Stream();
  ASSERT_EQ(stream.size(), 9u + 17u + 2u);
  // The flag bytes stand at 0, at 9 behind eight one-byte literals, and at 26 behind eight
  // two-byte references. In the last group only the top bit is used, which gives 0x80.
  EXPECT_EQ(stream[0], 0xFF);
  EXPECT_EQ(stream[9], 0x00);
  EXPECT_EQ(stream[26], 0x80);
  const Unpacked u = UnpackStream(stream, 8 + 16 + 1);
  ASSERT_TRUE(u.result.ok());
  EXPECT_EQ(u.file(), B("abcdefghabcdefghabcdefghZ"));
}

TEST(UnpackBlock, DistanceOneRepeatsTheLastByte) {
  // One literal and a copy of 17 give 18 bytes. The copy overlaps its own source, so it has to
  // read bytes it has just written; a plain block move would take what was in the buffer before.
  const Unpacked u = UnpackStream({0x80, 'x', 0x0F, 0x00}, 18);
  ASSERT_TRUE(u.result.ok());
  EXPECT_EQ(u.file(), Bytes(18, 'x'));
}

TEST(UnpackBlock, DistanceFourThousandNinetySixReachesThatFarBack) {
  LzStreamWriter w;
  // With i * 7 alone the bytes would repeat every 256 positions, and a distance wrong by a
  // multiple of 256 would go unnoticed. The added i >> 8 breaks that: byte 0 is 0, byte 256 is 1.
  for (int i = 0; i < 4096; ++i) w.Literal(static_cast<uint8_t>(i * 7 + (i >> 8)));
  w.BackReference(4096, 3);
  Bytes stream = w.Stream();
  // The reference word is 0xFFF1, written low byte first.
  ASSERT_EQ(stream[stream.size() - 2], 0xF1);
  ASSERT_EQ(stream[stream.size() - 1], 0xFF);
  const Unpacked u = UnpackStream(stream, 4099);
  ASSERT_TRUE(u.result.ok());
  const Bytes f = u.file();
  EXPECT_EQ(f[4096], f[0]);
  EXPECT_EQ(f[4097], f[1]);
  EXPECT_EQ(f[4098], f[2]);
}

TEST(UnpackBlock, ReferencePastTheUnpackedSizeIsCopiedWhole) {
  // 'q', then 17 copies: 18 bytes produced for an unpacked size of 5.
  const Unpacked u = UnpackStream({0x80, 'q', 0x0F, 0x00}, 5);
  ASSERT_TRUE(u.result.ok());
  EXPECT_EQ(u.result.unpacked_size, 5u);
  EXPECT_EQ(u.file(), B("qqqqq"));
  // Looks behind file(), which hides everything past the unpacked size: all 18 bytes of literal
  // and copy must be there, and the 19th must still hold the fill.
  Bytes whole(18, 'q');
  whole.push_back(0xEE);  // untouched behind the copy
  EXPECT_EQ(Bytes(u.buffer.begin(), u.buffer.begin() + 19), whole);
}

TEST(UnpackBlock, ReferenceOverrunOfSixteenAtTheLargestSizeStaysInTheBuffer) {
  // Fill 1 MiB - 1 with zeros from a reference chain, then one last reference of 17.
  LzStreamWriter w;
  w.Literal(0);
  size_t produced = 1;
  // Stops one byte short of the limit, so that the last reference starts at the last byte that
  // belongs to the output and overruns it by as much as a reference can: 17 - 1 = 16.
  while (produced < kMaxUnpackedSize - 1) {
    const size_t n = std::min<size_t>(17, kMaxUnpackedSize - 1 - produced);
    // A reference copies at least two bytes, so a single remaining byte has to be a literal.
    if (n < 2) {
      w.Literal(0);
      produced += 1;
    } else {
      w.BackReference(1, static_cast<uint32_t>(n));
      produced += n;
    }
  }
  w.BackReference(1, 17);  // starts at 1 MiB - 1, ends 16 past 1 MiB
  Bytes block = MakeBlock(w.Stream(), BlockFields{static_cast<uint32_t>(kMaxUnpackedSize), -1});
  Bytes exact(kMaxUnpackedSize + 16, 0xEE);  // the smallest buffer it accepts
  const UnpackResult r = UnpackBlock(block, exact);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.unpacked_size, kMaxUnpackedSize);
  // The buffer started as 0xEE, so this also shows that the 16 bytes of overrun were written to
  // the end.
  EXPECT_TRUE(std::all_of(exact.begin(), exact.end(), [](uint8_t b) { return b == 0; }));
}

TEST(UnpackBlock, FlagByteIsNotReadOnceTheOutputIsComplete) {
  // Eight literals complete the output; the next byte would be a flag byte
  // announcing a reference before the start, which would refuse the block.
  const Unpacked u = UnpackStream({0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0xFF, 0xFF}, 8);
  ASSERT_TRUE(u.result.ok());
  EXPECT_EQ(u.file(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(UnpackBlock, StreamThatEndsEarlyLeavesZeros) {
  // 0xE0 announces three literals and then references, but the stream stops after the third
  // literal. That is accepted, and the missing seven bytes are zeros, not the 0xEE of the buffer.
  const Unpacked u = UnpackStream({0xE0, 'a', 'b', 'c'}, 10);
  ASSERT_TRUE(u.result.ok());
  EXPECT_EQ(u.file(), (Bytes{'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0}));
}

TEST(UnpackBlock, PackedSizeOfTheHeaderOrLessProducesZeros) {
  // The packed size counts the 16 header bytes, so 16 means an empty stream, and smaller or
  // negative values are treated the same way. The list names its type because a braced list that
  // mixes int and unsigned values has no type of its own to deduce.
  for (int64_t packed : std::initializer_list<int64_t>{
           16, 15, 0, 0xFFFFFFF0}) {  // the last is -16 as a signed field
    SCOPED_TRACE(packed);
    const Unpacked u = Unpack(Block({0xFF, 'a', 'b'}, BlockFields{6, packed}));
    ASSERT_TRUE(u.result.ok());
    EXPECT_EQ(u.file(), Bytes(6, 0));
  }
}

TEST(UnpackBlock, ItemStartedInsideTheStreamTakesItsBytesFromBehindIt) {
  // The packed size covers only the flag byte; the literal it announces follows.
  Bytes block = Block({0x80, 'Q', 'R'}, BlockFields{2, 17});
  // A packed size of 17 is the 16-byte header and the flag byte. 'Q' lies behind that but still
  // inside the block, so it is taken; nothing more is, and the second byte is zero.
  Unpacked u = Unpack(block);
  ASSERT_TRUE(u.result.ok());
  EXPECT_EQ(u.file(), (Bytes{'Q', 0}));
  // Where the block itself ends there, the item is lost and zeros remain.
  block.resize(17);
  // Now the block has no byte behind the flag. The outcome is zeros again, not a refusal, because
  // the packed size of 17 still fits the block.
  u = Unpack(block);
  ASSERT_TRUE(u.result.ok());
  EXPECT_EQ(u.file(), (Bytes{0, 0}));
}

TEST(UnpackBlock, RefusesWhatWouldLeaveTheBuffers) {
  struct Case {
    const char* what;
    Bytes block;
    size_t output_size;
    ArchiveRefusal refusal;
  };
  // Several cases miss by a single step. The word 0x0020 means distance 3 where two bytes exist; a
  // packed size of 19 meets a block of 16 + 2 = 18 bytes; the header is 15 bytes instead of 16;
  // and an unpacked size of 100 needs a buffer of 116, not 115.
  const std::vector<Case> cases = {
      {"reference as the first item", Block({0x00, 0x00, 0x00}, {4, -1}), kEntryBufferSize,
       ArchiveRefusal::kReferenceBeforeStart},
      {"reference one byte too far", Block({0xC0, 'a', 'b', 0x20, 0x00}, {5, -1}), kEntryBufferSize,
       ArchiveRefusal::kReferenceBeforeStart},
      {"unpacked size over 1 MiB", Block({}, {static_cast<uint32_t>(kMaxUnpackedSize + 1), -1}),
       kEntryBufferSize, ArchiveRefusal::kUnpackedTooLarge},
      {"unpacked size 0xFFFFFFFF", Block({}, {0xFFFFFFFFu, -1}), kEntryBufferSize,
       ArchiveRefusal::kUnpackedTooLarge},
      {"packed size past the block", Block({0xFF, 'a'}, {2, 19}), kEntryBufferSize,
       ArchiveRefusal::kPackedSizeOutside},
      {"header cut short", Bytes(15, 0), kEntryBufferSize, ArchiveRefusal::kBlockOutside},
      {"output without the slack", Block({0xFF, 'a'}, {100, -1}), 115,
       ArchiveRefusal::kOutputTooSmall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(c.output_size, 0xEE);
    EXPECT_EQ(UnpackBlock(c.block, out).refusal, c.refusal);
  }
  // The largest accepted size: unpacked size 1 MiB.
  Bytes out(kEntryBufferSize);
  EXPECT_TRUE(UnpackBlock(Block({}, {static_cast<uint32_t>(kMaxUnpackedSize), -1}), out).ok());
}

// A stream of `items` random items whose references reach at most `reach` bytes
// further back than the output holds (0: all inside it), distances and lengths
// of every size, runs of one distance to give long overlapping copies.
Bytes RandomStream(samples::Rng& rng, size_t items, uint32_t reach) {
  // Tracks only how many bytes the stream will produce, not their values, which is enough to keep
  // each distance inside the chosen limit.
  LzStreamWriter w;
  size_t produced = 0;
  for (size_t i = 0; i < items; ++i) {
    // The first item has to be a literal: with nothing produced and a reach of 0 there is no
    // distance to choose from.
    if (produced == 0 || rng.Chance(35)) {
      w.Literal(static_cast<uint8_t>(rng.Below(256)));
      ++produced;
      continue;
    }
    // With 10 bytes produced and a reach of 3 the limit is 13, so distances 11 to 13 point before
    // the start and the block must be refused. The cap keeps the distance within what a reference
    // word can hold.
    const uint32_t limit =
        static_cast<uint32_t>(std::min<size_t>(produced + reach, samples::kMaxReferenceDistance));
    // Half of the choices are drawn from at most 20 bytes back. Lengths go beyond most of these
    // distances, so the copies overlap themselves, which is where a copy in wide steps can go
    // wrong.
    const uint32_t small = std::min<uint32_t>(limit, 1 + rng.Below(20));
    const uint32_t distance = rng.Chance(50) ? 1 + rng.Below(small) : 1 + rng.Below(limit);
    const uint32_t length = samples::kMinReferenceLength + rng.Below(16);
    w.BackReference(distance, length);
    produced += length;
  }
  return w.Stream();
}

// Unpacks `block` with both unpackers into buffers of `output_size` bytes
// pre-filled alike; both must agree on the result and, for an accepted block,
// on every byte of the buffer.
void ExpectSameAsReference(const Bytes& block, size_t output_size) {
  Bytes fast(output_size, 0xEE);
  Bytes reference(output_size, 0xEE);
  const UnpackResult a = UnpackBlock(block, fast);
  const UnpackResult b = UnpackBlockReference(block, reference);
  ASSERT_EQ(a.refusal, b.refusal);
  ASSERT_EQ(a.unpacked_size, b.unpacked_size);
  // For a refused block just the refusal and the size have to match; how far each unpacker wrote
  // before giving up may differ.
  if (!a.ok()) return;
  // Runs over the whole buffer and not only the unpacked size, so a byte written too far behind
  // the output shows up as a difference too.
  for (size_t i = 0; i < output_size; ++i) {
    ASSERT_EQ(fast[i], reference[i]) << "byte " << i << " of " << a.unpacked_size;
  }
}

TEST(UnpackBlock, WideCopiesGiveTheReferenceBytes) {
  // Packed files of sizes around the group and buffer edges.
  for (size_t size : {0, 1, 16, 17, 135, 136, 151, 152, 153, 1000, 40000}) {
    SCOPED_TRACE(size);
    const Bytes data = ScenarioLike(size + 11, size);
    for (PackMode mode : {PackMode::kGreedy, PackMode::kLiteralsOnly}) {
      const Bytes block =
          MakeBlock(samples::PackStream(data, mode), BlockFields{static_cast<uint32_t>(size), -1});
      // Each block is run in the tightest buffer used here and in the full entry buffer, since the
      // room behind the output may change which way of copying is open.
      ExpectSameAsReference(block, size + kUnpackSlack - 1);
      ExpectSameAsReference(block, kEntryBufferSize);
    }
  }
  // 70,000 zeros: distance 1, length 17, to the last byte of the output.
  ExpectSameAsReference(MakeBlock(samples::PackStream(Bytes(70000, 0)), BlockFields{70000, -1}),
                        70000 + kUnpackSlack - 1);

  // Random streams: the unpacked size below, at and past what the stream gives,
  // the block cut short, the packed size short of the stream or past the block,
  // references before the start; buffers of the smallest size and larger.
  samples::Rng rng(14);
  // The seed is fixed, so the round number in the trace is enough to find the same block again.
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    const Bytes stream = RandomStream(rng, rng.Below(400), rng.Chance(10) ? 3 : 0);
    const uint32_t unpacked = rng.Below(2500);
    int64_t packed = -1;
    // The value counts the 16-byte header. For a stream of 100 bytes the block has 116 and the
    // drawn size runs from 0 to 139: up to 16 means no stream, 117 and more reach past the block.
    if (rng.Chance(20))
      packed = static_cast<int64_t>(rng.Below(static_cast<uint32_t>(stream.size()) + 40));
    Bytes block = MakeBlock(stream, BlockFields{unpacked, packed});
    // Cuts behind the header and leaves the packed size in it as it was, so that a shortened block
    // can claim more bytes than it has.
    if (rng.Chance(20))
      block.resize(kBlockHeaderSize + rng.Below(static_cast<uint32_t>(stream.size()) + 1));
    const size_t output_size = unpacked + kUnpackSlack - 1 + (rng.Chance(50) ? 0 : rng.Below(300));
    ExpectSameAsReference(block, output_size);
    // A failed ASSERT inside the helper returns from the helper alone. Without this check the loop
    // would go on and report the same fault for thousands of rounds.
    if (HasFatalFailure()) return;
  }
}

// ---------------------------------------------------------------------------
// Extraction from files.

struct Extraction {
  // Declared before the working folder, whose initializer needs the output path. Members are
  // destroyed in reverse order, so the working folder goes before the folder that contains it.
  TempDir game, out;
  DiagnosticUi ui;
  ConversionContext ctx;
  // Created together with the object, so a test can put something into the folder before Run.
  std::optional<WorkingFolder> folder = WorkingFolder::Create(out.path());
  ArchiveExtraction result;

  Extraction() {
    ctx.game_folder = game.path();
    ctx.output_folder = out.path();
    // Points into this same object, so an Extraction has to stay where it was built; a copy would
    // still report to the first one.
    ctx.ui = &ui;
  }
  fs::path tmp() const { return folder->path(); }
  // Takes the way of a real run: the archive is written to disk, read back and extracted, so the
  // limits of the reader apply as well. An empty filter unpacks every entry. If reading fails, the
  // ASSERT leaves only this method and the result keeps its defaults.
  void Run(const Bytes& archive, const std::function<bool(std::string_view)>& wanted = {}) {
    WriteFile(game.path() / "dat" / "seen.txt", archive);
    const auto bytes = ReadScenarioArchive(game.path());
    ASSERT_TRUE(bytes);
    result = ExtractScenarioArchive(ctx, *bytes, "seen.txt", *folder, wanted);
  }
};

TEST(ExtractScenarioArchive, EntryCountZeroOrNegativeWritesNothing) {
  // Extraction treats these counts as an empty archive, without a word, although the entry behind
  // them is valid and would give a file if the count were read as unsigned. CheckArchiveLayout is
  // stricter and refuses a negative count.
  for (int32_t count : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    RawArchiveBuilder raw;
    raw.AddEntry("SEEN001.TXT");
    // AppendData returns the offset at which the block was placed, and that offset goes into the
    // directory slot of the entry.
    raw.SetBlockOffset(0, raw.AppendData(Block({0x80, 'a'}, {1, -1})));
    raw.SetEntryCount(count);
    Extraction x;
    x.Run(raw.Build());
    EXPECT_TRUE(x.result.opened);
    EXPECT_TRUE(FilesIn(x.tmp()).empty());
    EXPECT_TRUE(x.ui.Events().empty());
    EXPECT_TRUE(x.ui.diagnostics.empty());
  }
}

TEST(ExtractScenarioArchive, FileHoldsExactlyTheUnpackedSize) {
  RawArchiveBuilder raw;
  raw.AddEntry("SEEN001.TXT");
  // One literal and a copy of 17 give 18 bytes in the buffer; the five of the unpacked size are
  // what may reach the disk.
  raw.SetBlockOffset(0, raw.AppendData(Block({0x80, 'q', 0x0F, 0x00}, {5, -1})));
  Extraction x;
  x.Run(raw.Build());
  EXPECT_EQ(ReadFile(x.tmp() / "SEEN001.TXT"), B("qqqqq"));
}

// The file on disk holds the whole unpacked size; the kept bytes are the first
// kScenarioFileBytes of it, what a reader of the file would get.
TEST(ExtractScenarioArchive, KeepsTheFirstScenarioFileBytesInMemory) {
  // Three bytes more than are kept, so the file on disk and the bytes in memory must differ in
  // length.
  Bytes big(kScenarioFileBytes + 3);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 251);
  Extraction x;
  x.Run(PackArchive(std::vector<ArchiveFile>{{"Seen001.txt", big}, {"SEEN002.TXT", B("ab")}}));
  EXPECT_EQ(ReadFile(x.tmp() / "Seen001.txt"), big);
  // The lookup ignores letter case, while the file on disk keeps the spelling of the archive, here
  // "Seen001.txt".
  const auto kept = x.result.Bytes("SEEN001.TXT");
  ASSERT_TRUE(kept);
  EXPECT_EQ(Bytes(kept->begin(), kept->end()),
            Bytes(big.begin(), big.begin() + kScenarioFileBytes));
  const auto small = x.result.Bytes("seen002.TXT");
  ASSERT_TRUE(small);
  EXPECT_EQ(Bytes(small->begin(), small->end()), B("ab"));
  EXPECT_FALSE(x.result.Bytes("SEEN003.TXT"));
}

// The passes read the unpacked files from memory: the bytes written, cut to
// the reader's buffer, by any letter case of the name.
TEST(ExtractScenarioArchive, ReadGivesTheBytesWritten) {
  TempDir out;
  std::optional<WorkingFolder> folder = WorkingFolder::Create(out.path());
  ASSERT_TRUE(folder);
  ConversionContext ctx;
  Bytes long_file(3000);
  for (size_t i = 0; i < long_file.size(); ++i) long_file[i] = static_cast<uint8_t>(i * 7);
  const Bytes archive =
      PackArchive(std::vector<ArchiveFile>{{"SEEN001.TXT", B("abc")}, {"seen002.txt", long_file}});
  const ArchiveExtraction r = ExtractScenarioArchive(ctx, archive, "seen.txt", *folder, {});
  ASSERT_EQ(r.written, 2);
  // The map of files is keyed by the upper-case name and its value holds the name used on disk.
  // That is why "seen002.txt" is looked up as "SEEN002.TXT" below.
  const struct {
    const char* asked;
    const char* key;
    Bytes bytes;
  } cases[] = {{"Seen001.txt", "SEEN001.TXT", B("abc")}, {"SEEN002.TXT", "SEEN002.TXT", long_file}};
  for (const auto& c : cases) {
    Bytes back(4096, 0xEE);
    // Read returns how many bytes it copied. The buffer is larger than either file, so the count
    // has to be the file's length and not the buffer's.
    const auto n = r.Read(c.asked, back);
    ASSERT_TRUE(n) << c.asked;
    back.resize(*n);
    EXPECT_EQ(back, c.bytes) << c.asked;
    EXPECT_EQ(back, ReadFile(folder->path() / r.files.at(c.key).name)) << c.asked;
  }
  Bytes small(100);
  // A buffer that is too small is no failure: it is filled with the first 100 bytes of the 3000.
  EXPECT_EQ(r.Read("seen002.txt", small), std::optional<size_t>(100));
  EXPECT_EQ(small, Bytes(long_file.begin(), long_file.begin() + 100));
  folder->Remove();
}

TEST(ExtractScenarioArchive, AStaleTmpIsNeitherReadNorReplaced) {
  TempDir out;
  WriteFile(out.path() / "tmp" / "SEEN001.TXT", Bytes(5000, 'o'));
  std::optional<WorkingFolder> folder = WorkingFolder::Create(out.path());
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path().parent_path(), out.path());
  // rfind with a start position of 0 can match only at the beginning, which makes it a prefix
  // test. The name "tmp" is taken by the older folder, so the new one gets a longer name.
  EXPECT_EQ(folder->path().filename().string().rfind("tmp-", 0), 0u) << folder->path();
  // The stale folder does hold a SEEN001.TXT, so an answer here would mean that the new folder had
  // looked outside itself.
  EXPECT_FALSE(folder->ReadFile("SEEN001.TXT", std::span<uint8_t>()).has_value());

  DiagnosticUi ui;
  ConversionContext ctx;
  ctx.ui = &ui;
  const Bytes archive = PackArchive(std::vector<ArchiveFile>{{"SEEN001.TXT", B("new")}});
  const ArchiveExtraction r = ExtractScenarioArchive(ctx, archive, "seen.txt", *folder, {});
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(ReadFile(folder->path() / "SEEN001.TXT"), B("new"));
  Bytes back(16);
  EXPECT_EQ(r.Read("seen001.txt", back), std::optional<size_t>(3));
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 3), B("new"));
  EXPECT_EQ(r.Read("SEEN002.TXT", back), std::nullopt);

  // Taken before Remove, so that the path can still be checked once the folder is gone.
  const fs::path own = folder->path();
  folder->Remove();
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(ReadFile(out.path() / "tmp" / "SEEN001.TXT"), Bytes(5000, 'o'));
}

TEST(ExtractScenarioArchive, OnlyWantedEntriesAreUnpackedAndCancelStopsAtTheNextEntry) {
  Extraction x;
  std::vector<std::string> asked;
  x.Run(PackArchive(std::vector<ArchiveFile>{
            {"KEEP.TXT", B("k")}, {"DROP.TXT", B("d")}, {"keep2.txt", B("2")}}),
        [&](std::string_view name) {
          // Records each question before answering it, which shows both the order and that no
          // entry is asked about twice.
          asked.emplace_back(name);
          return name != "DROP.TXT";
        });
  // Asked once per entry: the names are chosen before anything is unpacked.
  EXPECT_EQ(asked, (std::vector<std::string>{"KEEP.TXT", "DROP.TXT", "keep2.txt"}));
  EXPECT_EQ(FilesIn(x.tmp()), (std::vector<std::string>{"KEEP.TXT", "keep2.txt"}));
  EXPECT_EQ(x.result.not_wanted, 1);
  // Named only as a detail (a front end shows it when asked to say more).
  EXPECT_TRUE(x.ui.diagnostics.empty());
  ASSERT_EQ(x.ui.details.size(), 1u);
  // Entries are numbered from 0, so the second name in the archive is entry 1.
  EXPECT_NE(x.ui.details[0].find(": entry 1 (DROP.TXT) skipped: nothing reads a file of that name"),
            std::string::npos)
      << x.ui.details[0];

  // A cancel made while the first entry is handled stops before the second.
  RawArchiveBuilder raw;
  raw.AddEntry("BAD.TXT");
  raw.AddEntry("A.TXT");
  // An offset far outside the archive gets the first entry refused. The refusal raises a
  // diagnostic, the hook below sets the flag, and the sound block of A.TXT must then not be
  // unpacked.
  raw.SetBlockOffset(0, 0x7FFFFFF0);
  raw.SetBlockOffset(1, raw.AppendData(Block({0x80, 'a'}, {1, -1})));
  Extraction y;
  std::atomic<int> cancel{0};
  y.ctx.cancel_requested = &cancel;
  y.ui.on_diagnostic = [&] { cancel.store(1); };
  y.Run(raw.Build());
  EXPECT_TRUE(y.result.cancelled);
  EXPECT_EQ(y.result.refused, 1);
  EXPECT_TRUE(FilesIn(y.tmp()).empty());
}

TEST(ReadScenarioArchive, OnlyARegularFileIsRead) {
  TempDir game;
  EXPECT_FALSE(ReadScenarioArchive(game.path()));            // no dat/seen.txt
  fs::create_directories(game.path() / "dat" / "seen.txt");  // a folder
  EXPECT_FALSE(ReadScenarioArchive(game.path()));
  // The folder has to go first, or there would be two candidates for the archive's name once the
  // FIFO exists.
  fs::remove(game.path() / "dat" / "seen.txt");
#ifndef _WIN32  // no FIFOs on Windows
  // A FIFO would block an ordinary open for ever; it is refused at once.
  ASSERT_EQ(mkfifo((game.path() / "dat" / "SEEN.TXT").c_str(), 0600), 0);
  EXPECT_FALSE(ReadScenarioArchive(game.path()));
#endif
}

TEST(ExtractScenarioArchive, RefusedNamesAreSkippedWithADiagnostic) {
  const std::vector<std::string> bad = {
      "",     ".",          "..",          "../SEEN1.TXT",    "a/b",
      "a\\b", "C:SEEN.TXT", "SEEN001.TX:", "ABCDEFGHIJKLMNOP"};
  RawArchiveBuilder raw;
  for (const std::string& name : bad) raw.AddEntry(name);
  raw.AddEntry("SEEN002.TXT");
  const uint32_t block = raw.AppendData(Block({0xC0, 'o', 'k'}, {2, -1}));
  // All entries, the good one included, share one sound block, so the name alone decides which of
  // them is refused.
  for (size_t i = 0; i <= bad.size(); ++i) raw.SetBlockOffset(i, block);
  Extraction x;
  x.Run(raw.Build());
  EXPECT_EQ(FilesIn(x.tmp()), std::vector<std::string>{"SEEN002.TXT"});
  // A name such as "../SEEN1.TXT" would have landed here, next to the working folder.
  EXPECT_EQ(FilesIn(x.out.path()), std::vector<std::string>{"tmp"});
  EXPECT_EQ(x.result.refused, static_cast<int>(bad.size()));
  ASSERT_EQ(x.ui.diagnostics.size(), bad.size());
  // Diagnostics come in the order of the entries, so index 3 belongs to "../SEEN1.TXT".
  EXPECT_NE(x.ui.diagnostics[3].find("not a plain file name"), std::string::npos);
  EXPECT_TRUE(x.ui.Events().empty());  // no message box

  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_EQ(ParseScenarioArchive(raw.Build()).entries[i].refusal, ArchiveRefusal::kBadName)
        << "name " << i;
  }
}

TEST(ExtractScenarioArchive, RefusedSizesAndOffsetsSkipOnlyThatEntry) {
  RawArchiveBuilder raw;
  const size_t good1 = raw.AddEntry("GOOD1.TXT");
  const size_t past_data = raw.AddEntry("PAST.TXT");
  const size_t header_cut = raw.AddEntry("CUT.TXT");
  const size_t too_large = raw.AddEntry("LARGE.TXT");
  const size_t packed_long = raw.AddEntry("LONG.TXT");
  const size_t before_start = raw.AddEntry("BEFORE.TXT");
  const size_t good2 = raw.AddEntry("GOOD2.TXT");
  raw.SetBlockOffset(good1, raw.AppendData(Block({0x80, '1'}, {1, -1})));
  raw.SetBlockOffset(too_large, raw.AppendData(Block({}, {0x100001, -1})));
  // One literal and then the word 0x0010, distance 2: the reference reaches one byte before the
  // start.
  raw.SetBlockOffset(before_start, raw.AppendData(Block({0x80, 'a', 0x10, 0x00}, {3, -1})));
  raw.SetBlockOffset(good2, raw.AppendData(Block({0x80, '2'}, {1, -1})));
  raw.SetBlockOffset(packed_long, raw.AppendData(Block({0x80, 'x'}, {1, 1000})));
  raw.SetBlockOffset(past_data, 0x7FFFFFF0);
  // Built once just to learn the total size. The entry whose header is cut gets its offset
  // afterwards, 15 bytes before the end where a header needs 16; filling in that slot does not
  // change the size, as the directory already has the entry.
  const Bytes archive = raw.Build();
  raw.SetBlockOffset(header_cut, static_cast<uint32_t>(archive.size() - 15));

  Extraction x;
  x.Run(raw.Build());
  EXPECT_EQ(FilesIn(x.tmp()), (std::vector<std::string>{"GOOD1.TXT", "GOOD2.TXT"}));
  EXPECT_EQ(ReadFile(x.tmp() / "GOOD2.TXT"), B("2"));
  // Five of the seven entries are bad, and each is reported once.
  EXPECT_EQ(x.ui.diagnostics.size(), 5u);

  const ParsedArchive parsed = ParseScenarioArchive(raw.Build());
  ASSERT_EQ(parsed.entries.size(), 7u);
  EXPECT_EQ(parsed.entries[past_data].refusal, ArchiveRefusal::kBlockOutside);
  EXPECT_EQ(parsed.entries[header_cut].refusal, ArchiveRefusal::kBlockOutside);
  EXPECT_EQ(parsed.entries[too_large].refusal, ArchiveRefusal::kUnpackedTooLarge);
  EXPECT_EQ(parsed.entries[packed_long].refusal, ArchiveRefusal::kPackedSizeOutside);
  EXPECT_EQ(parsed.entries[before_start].refusal, ArchiveRefusal::kReferenceBeforeStart);
}

TEST(ExtractScenarioArchive, DirectoryPastTheDataRefusesTheWholeArchive) {
  RawArchiveBuilder raw;
  raw.AddEntry("SEEN001.TXT");
  raw.SetBlockOffset(0, raw.AppendData(Block({0x80, 'a'}, {1, -1})));
  // The file has 32 + 32 + 18 = 82 bytes, while a directory of 3 entries would end at 32 + 3 x 32
  // = 128. For 0x7FFFFFFF entries the end is 2 to the power of 36, which wraps to 0 in 32-bit
  // arithmetic and would then seem to fit.
  for (int32_t count : {3, 0x7FFFFFFF}) {
    raw.SetEntryCount(count);
    Extraction x;
    x.Run(raw.Build());
    EXPECT_TRUE(FilesIn(x.tmp()).empty());
    ASSERT_EQ(x.ui.diagnostics.size(), 1u);
    EXPECT_NE(x.ui.diagnostics[0].find("directory"), std::string::npos);
    EXPECT_EQ(ParseScenarioArchive(raw.Build()).refusal, ArchiveRefusal::kDirectoryTooLong);
  }
  // Too short to hold the entry count at all.
  EXPECT_EQ(ParseScenarioArchive(Bytes(19, 0)).refusal, ArchiveRefusal::kArchiveTooShort);
  EXPECT_EQ(ParseScenarioArchive({}).refusal, ArchiveRefusal::kArchiveTooShort);
}

TEST(ExtractScenarioArchive, ArchiveIsReadUpToThreeMebibytes) {
  RawArchiveBuilder raw;
  raw.AddEntry("NEAR.TXT");
  raw.AddEntry("FAR.TXT");
  raw.SetBlockOffset(0, raw.AppendData(Block({0x80, 'n'}, {1, -1})));
  // Zeros as long as the read limit push the second block past the part that is read. The archive
  // itself is sound, yet FAR.TXT has to be refused as if its block were missing.
  raw.AppendData(Bytes(kArchiveReadLimit, 0));
  raw.SetBlockOffset(1, raw.AppendData(Block({0x80, 'f'}, {1, -1})));
  Extraction x;
  x.Run(raw.Build());
  EXPECT_EQ(FilesIn(x.tmp()), std::vector<std::string>{"NEAR.TXT"});
  EXPECT_EQ(x.ui.diagnostics.size(), 1u);
}

TEST(ExtractScenarioArchive, EntryBufferLeftoversNeverReachTheNextFile) {
  RawArchiveBuilder raw;
  raw.AddEntry("FIRST.TXT");
  raw.AddEntry("SECOND.TXT");
  raw.SetBlockOffset(0, raw.AppendData(Block({0xF0, 'a', 'b', 'c', 'd'}, {4, -1})));
  // Claims four bytes but supplies one. If the content of the first entry were still in the
  // buffer, the file would read "zbcd".
  raw.SetBlockOffset(1, raw.AppendData(Block({0x80, 'z'}, {4, -1})));  // ends early
  Extraction x;
  x.Run(raw.Build());
  EXPECT_EQ(ReadFile(x.tmp() / "FIRST.TXT"), B("abcd"));
  EXPECT_EQ(ReadFile(x.tmp() / "SECOND.TXT"), (Bytes{'z', 0, 0, 0}));
}

// A file the working folder cannot take (a full disk; here something put into
// it behind the run's back, which is never written over) is still converted
// from the kept bytes, and the failure is named once with its reason.
TEST(ExtractScenarioArchive, FileThatCannotBeWrittenIsKeptAndNamed) {
  Extraction x;
  // A folder that already has the entry's name makes creating the file fail, which needs no full
  // disk and no special rights.
  fs::create_directories(x.tmp() / "BUSY.TXT");
  fs::create_directories(x.tmp() / "FULL.TXT");
  x.Run(PackArchive(std::vector<ArchiveFile>{
      {"BUSY.TXT", B("no")}, {"FREE.TXT", B("yes")}, {"FULL.TXT", B("full")}}));
  EXPECT_EQ(x.result.not_created, 2);
  EXPECT_EQ(x.result.written, 1);
  EXPECT_EQ(ReadFile(x.tmp() / "FREE.TXT"), B("yes"));
  EXPECT_TRUE(fs::is_directory(x.tmp() / "BUSY.TXT"));
  const auto busy = x.result.Bytes("busy.txt");
  ASSERT_TRUE(busy);
  EXPECT_EQ(Bytes(busy->begin(), busy->end()), B("no"));
  EXPECT_TRUE(x.ui.Events().empty());  // no message box
  // The first failure is named with its path and reason and the others are just counted, so a full
  // disk does not give one message per entry.
  ASSERT_EQ(x.ui.diagnostics.size(), 2u);
  EXPECT_NE(x.ui.diagnostics[0].find((x.tmp() / "BUSY.TXT").string() +
                                     ": cannot write the unpacked file: File exists"),
            std::string::npos)
      << x.ui.diagnostics[0];
  EXPECT_NE(x.ui.diagnostics[1].find("1 more unpacked file(s) could not be written"),
            std::string::npos)
      << x.ui.diagnostics[1];
}

TEST(ExtractScenarioArchive, DuplicateNamesKeepTheLastEntry) {
  Extraction x;
  x.Run(PackArchive(
      std::vector<ArchiveFile>{{"SEEN001.TXT", B("first, longer")}, {"SEEN001.TXT", B("second")}}));
  // The first content is longer than the second, so remains of it would show if both had been
  // written to the same file.
  EXPECT_EQ(ReadFile(x.tmp() / "SEEN001.TXT"), B("second"));
  ASSERT_EQ(x.ui.details.size(), 1u);
  EXPECT_NE(
      x.ui.details[0].find(": entry 0 (SEEN001.TXT) skipped: a later entry has the same name"),
      std::string::npos)
      << x.ui.details[0];
}

TEST(ExtractScenarioArchive, NamesThatDifferOnlyInCaseAreOneFile) {
  Extraction x;
  x.Run(PackArchive(std::vector<ArchiveFile>{{"SEEN001.TXT", B("first, longer")},
                                             {"seen001.txt", B("second")},
                                             {"Seen001.Txt", B("third")}}));
  EXPECT_EQ(FilesIn(x.tmp()).size(), 1u);
  // The bytes are those of the last entry, but the file is found under the spelling of the first.
  // On a file system that tells letter case apart, the three names would otherwise give three
  // files.
  EXPECT_EQ(ReadFile(x.tmp() / "SEEN001.TXT"), B("third"));
  EXPECT_EQ(x.result.written, 1);
}

}  // namespace
}  // namespace zodader

namespace zodader {
namespace {

// The layout check that refuses a damaged archive whole, before anything is
// unpacked: each fault with the entry at fault and what it says.
TEST(CheckArchiveLayout, RefusesEachDamageOfTheLayout) {
  // Builds two entries with one-byte blocks and damages only the second. An offset of 0 means the
  // block's true place, and a packed size of -1 leaves the field to MakeBlock.
  const auto two_entries = [](uint32_t second_offset, int32_t second_packed) {
    RawArchiveBuilder raw;
    raw.AddEntry("SEEN001.TXT");
    raw.AddEntry("SEEN002.TXT");
    raw.SetBlockOffset(0, raw.AppendData(Block({0x80, 'a'}, {1, -1})));
    const uint32_t at = raw.AppendData(Block({0x80, 'b'}, {1, second_packed}));
    raw.SetBlockOffset(1, second_offset == 0 ? at : second_offset);
    return raw.Build();
  };
  const Bytes good = two_entries(0, -1);
  const auto size = static_cast<uint32_t>(good.size());  // 32 + 64 + 2 x 18 = 132
  Bytes negative(32, 0);
  // The entry count is a signed 32-bit value at byte 16, low byte first: FE FF FF FF is -2.
  negative[16] = 0xFE;
  negative[17] = negative[18] = negative[19] = 0xFF;
  Bytes too_many = good;
  // Raises the count from 2 to 5 without adding entries: the directory would end at 32 + 5 x 32 =
  // 192, in a file of 132 bytes.
  too_many[16] = 5;
  struct Case {
    const char* what;
    Bytes archive;
    // Can be larger than the archive bytes, because a long file is read only up to a limit.
    // Offsets are judged against the true size of the file, so a block beyond the bytes read is no
    // damage as long as the file reaches that far.
    uint64_t file_size;  // 0: the bytes' own size
    ArchiveRefusal refusal;
    size_t entry;
    std::string detail;
  };
  // The second block starts at 132 - 18 = 114, so a packed size of 18 ends exactly at the end and
  // 19 is one too many. An offset of 117 leaves 15 bytes for the 16-byte header. In the file of
  // 332 bytes a header at 232 fits, while one at 322 would end at 338.
  const Case cases[] = {
      {"a good archive", good, 0, ArchiveRefusal::kNone, 0, ""},
      {"a count of 0 is no damage", Bytes(32, 0), 0, ArchiveRefusal::kNone, 0, ""},
      {"empty",
       {},
       0,
       ArchiveRefusal::kArchiveTooShort,
       0,
       "the file is 0 bytes, too short for the 32-byte header"},
      {"31 bytes", Bytes(31, 0), 0, ArchiveRefusal::kArchiveTooShort, 0,
       "the file is 31 bytes, too short for the 32-byte header"},
      {"a negative count", negative, 0, ArchiveRefusal::kNegativeCount, 0,
       "the entry count is negative (-2)"},
      {"a directory past the end", too_many, 0, ArchiveRefusal::kDirectoryTooLong, 0,
       "the directory of 5 entries ends at byte 192, past the end of the file (132 bytes)"},
      {"a block header outside the file", two_entries(size - 15, -1), 0,
       ArchiveRefusal::kBlockOutside, 1,
       "entry 1 (SEEN002.TXT) has its block at byte 117, outside the file (132 bytes)"},
      {"a packed block past the end", two_entries(0, 19), 0, ArchiveRefusal::kPackedSizeOutside, 1,
       "entry 1 (SEEN002.TXT) has a packed block of 19 bytes that runs past the end of the file "
       "(132 bytes)"},
      {"a packed block to the very end", two_entries(0, 18), 0, ArchiveRefusal::kNone, 0, ""},
      {"a block past the bytes read of a longer file", two_entries(size + 100, -1), size + 200,
       ArchiveRefusal::kNone, 0, ""},
      {"a block past the end of that longer file", two_entries(size + 190, -1), size + 200,
       ArchiveRefusal::kBlockOutside, 1,
       "entry 1 (SEEN002.TXT) has its block at byte 322, outside the file (332 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveLayout layout =
        CheckArchiveLayout(c.archive, c.file_size == 0 ? c.archive.size() : c.file_size);
    EXPECT_EQ(layout.refusal, c.refusal);
    EXPECT_EQ(layout.entry, c.entry);
    // Compared as a whole, so a change to the wording or to a number in the message has to be made
    // here as well. An accepted layout gives an empty text and entry 0.
    EXPECT_EQ(layout.detail, c.detail);
  }
}

}  // namespace
}  // namespace zodader
