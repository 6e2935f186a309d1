// Replays the saved crash inputs (fuzz/crashers/TARGET/) and the seed corpora
// (fuzz/seeds/TARGET/) through the fuzz targets. A target stops the process on a
// fault (a trap, or a sanitizer report in the sanitizer builds), which fails the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define ZODADER_REPLAY(name) extern "C" int ZodaderReplay_##name(const uint8_t* data, size_t size);
ZODADER_REPLAY(archive_fuzz)
ZODADER_REPLAY(walker_fuzz)
ZODADER_REPLAY(listing_fuzz)
ZODADER_REPLAY(pdt_fuzz)
ZODADER_REPLAY(record_fuzz)
ZODADER_REPLAY(pdb_fuzz)
ZODADER_REPLAY(render_fuzz)
ZODADER_REPLAY(passes_fuzz)
ZODADER_REPLAY(output_code_fuzz)
ZODADER_REPLAY(inspect_fuzz)
#undef ZODADER_REPLAY

namespace zodader {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"archive_fuzz", ZodaderReplay_archive_fuzz},
    {"walker_fuzz", ZodaderReplay_walker_fuzz},
    {"listing_fuzz", ZodaderReplay_listing_fuzz},
    {"pdt_fuzz", ZodaderReplay_pdt_fuzz},
    {"record_fuzz", ZodaderReplay_record_fuzz},
    {"pdb_fuzz", ZodaderReplay_pdb_fuzz},
    {"render_fuzz", ZodaderReplay_render_fuzz},
    {"passes_fuzz", ZodaderReplay_passes_fuzz},
    {"output_code_fuzz", ZodaderReplay_output_code_fuzz},
    {"inspect_fuzz", ZodaderReplay_inspect_fuzz},
};

// Runs every regular file of fuzz/FOLDER/TARGET through the target; returns how many.
size_t ReplayFolder(const Target& t, const char* folder) {
  const fs::path dir = fs::path(ZODADER_SOURCE_DIR) / "fuzz" / folder / t.name;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return 0;
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(t.run(bytes.data(), bytes.size()), 0);
    ++count;
  }
  return count;
}

// Every folder of fuzz/FOLDER is named after a target: one with another name
// would never be replayed.
void ExpectOnlyTargetFolders(const char* folder) {
  const fs::path dir = fs::path(ZODADER_SOURCE_DIR) / "fuzz" / folder;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    bool known = false;
    for (const Target& t : kTargets) known = known || name == t.name;
    EXPECT_TRUE(known) << entry.path() << " is no fuzz target's folder";
  }
}

// The saved inputs are replayed: there is at least one (pdb_fuzz's
// name_without_nul), so a replay of none means the folder was not found.
TEST(FuzzReplay, SavedCrashInputsStayFixed) {
  ExpectOnlyTargetFolders("crashers");
  size_t replayed = 0;
  for (const Target& t : kTargets) replayed += ReplayFolder(t, "crashers");
  EXPECT_GE(replayed, 1u);
}

// Every target has a seed corpus, and it runs clean.
TEST(FuzzReplay, SeedCorporaRunClean) {
  ExpectOnlyTargetFolders("seeds");
  for (const Target& t : kTargets) EXPECT_GT(ReplayFolder(t, "seeds"), 0u) << t.name;
}

// The targets' edge inputs: nothing, one byte, a large block of zeros.
TEST(FuzzReplay, EmptyTinyAndZeroInputs) {
  const std::vector<uint8_t> zeros(300000, 0);
  const uint8_t one = 0x80;
  for (const Target& t : kTargets) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.run(nullptr, 0), 0);
    EXPECT_EQ(t.run(&one, 1), 0);
    EXPECT_EQ(t.run(zeros.data(), zeros.size()), 0);
  }
}

}  // namespace
}  // namespace zodader
