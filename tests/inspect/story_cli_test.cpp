// zodader story on the sample game as a user runs it: every text of the pool on
// some page and nothing else, every link resolving, the pictures the same PNG
// files as render writes; and on damaged databases, pages for what can be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/cli/terminal_ui.h"
#include "inspect/story.h"
#include "support/posix_only.h"
#include "support/story_pages.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::BrokenLinks;
using testing::LoadSite;
using testing::Pages;
using testing::ReadAll;
using testing::RunCli;
using testing::ShownTexts;
using testing::TempDir;
using testing::WriteAll;

std::string Q(const fs::path& p) {
  return testing::ShellQuoted(p);
}

uint32_t Be32(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

// The texts of the scenario database's text records, read here from the file's
// layout: the entries whose unique IDs are 0x34F500 + j, each record up to the
// next entry's offset, NUL-terminated texts (record 0 after two zero bytes, a
// last odd byte the pad).
std::vector<std::string> PoolTexts(const Bytes& db) {
  const size_t n = (size_t{db[76]} << 8) | db[77];
  std::vector<std::string> texts;
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint32_t id = Be32(db, 78 + 8 * i + 4) & 0xFFFFFF;
    if (id < 0x34F500) continue;
    const size_t begin = Be32(db, 78 + 8 * i), end = Be32(db, 78 + 8 * (i + 1));
    size_t pos = begin + (id == 0x34F500 ? 2 : 0);
    while (pos < end) {
      const size_t nul =
          static_cast<size_t>(std::find(db.begin() + static_cast<std::ptrdiff_t>(pos),
                                        db.begin() + static_cast<std::ptrdiff_t>(end), 0) -
                              db.begin());
      if (nul == end || (nul == pos && nul + 1 == end && (nul - begin) % 2 == 1)) break;
      texts.emplace_back(db.begin() + static_cast<std::ptrdiff_t>(pos),
                         db.begin() + static_cast<std::ptrdiff_t>(nul));
      pos = nul + 1;
    }
  }
  return texts;
}

std::vector<std::string> AllShownTexts(const Pages& pages) {
  std::vector<std::string> all;
  for (const auto& [path, page] : pages) {
    if (path == "index.html" || path == "style.css") continue;
    for (std::string& t : ShownTexts(page)) all.push_back(std::move(t));
  }
  return all;
}

class StoryOnSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
    dir_ = new TempDir("zodader-story");
    const fs::path game = dir_->path / "game";
    RunCli(dir_->path, "sample-game " + Q(game));
    RunCli(dir_->path, "convert --game " + Q(game) + " --out " + Q(dir_->path / "out"));
    story_ = new testing::ShellResult(
        RunCli(dir_->path, "story " + Q(dir_->path / "out") + " " + Q(dir_->path / "site")));
  }
  static void TearDownTestSuite() {
    delete story_;
    delete dir_;
  }
  void SetUp() override { ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line"); }
  static TempDir* dir_;
  static testing::ShellResult* story_;
};
TempDir* StoryOnSample::dir_ = nullptr;
testing::ShellResult* StoryOnSample::story_ = nullptr;

TEST_F(StoryOnSample, EveryTextOfThePoolIsOnSomePageAndNoOtherText) {
  ASSERT_EQ(story_->status, 0) << story_->err;
  EXPECT_EQ(story_->err, "");
  const Pages pages = LoadSite(dir_->path / "site");
  EXPECT_EQ(pages.size(), 79u);  // index.html, style.css, 77 files
  std::set<std::string> pool;
  for (const std::string& t : PoolTexts(ReadAll(dir_->path / "out" / "ulvseen.pdb"))) {
    pool.insert(HtmlText(cli::ShiftJisToUtf8(t)));
  }
  ASSERT_GT(pool.size(), 1000u);
  std::set<std::string> shown;
  for (const std::string& t : AllShownTexts(pages)) {
    EXPECT_EQ(pool.count(t), 1u) << "shown, not in the pool: " << t;
    shown.insert(t);
  }
  // The few texts that no reading of the code places in the story are listed
  // on the index (on this sample 3 of about 16,000).
  const std::string& index = pages.at("index.html");
  const size_t list = index.find("<ul class=\"unplaced\">");
  const std::vector<std::string> apart =
      list == std::string::npos ? std::vector<std::string>{}
                                : ShownTexts(index.substr(list, index.find("</ul>", list) - list));
  EXPECT_LT(apart.size(), 10u);
  for (const std::string& t : apart) {
    EXPECT_EQ(pool.count(t), 1u) << "listed, not in the pool: " << t;
    EXPECT_EQ(shown.count(t), 0u) << "listed apart and shown: " << t;
    shown.insert(t);
  }
  for (const std::string& t : pool) EXPECT_EQ(shown.count(t), 1u) << "never shown: " << t;
}

TEST_F(StoryOnSample, EveryLinkAndPictureResolvesAndPicturesAreRendersPngs) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  const fs::path site = dir_->path / "site";
  const Pages pages = LoadSite(site);
  EXPECT_EQ(BrokenLinks(pages, site), std::vector<std::string>{});
  size_t items = 0, linked = 0;
  for (const auto& [path, page] : pages) {
    if (path == "style.css") continue;
    EXPECT_NE(page.find("<html lang=\"ja\">"), std::string::npos) << path;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos) << path;
    EXPECT_EQ(page.find("<script"), std::string::npos) << path;
    for (size_t at = page.find("<li>"); at != std::string::npos; at = page.find("<li>", at + 1)) {
      ++items;
      linked += page.compare(at, 12, "<li><a href=") == 0;
    }
  }
  EXPECT_GT(items, 1000u);
  EXPECT_EQ(linked, items);  // every choice of the sample has an instruction behind it

  const fs::path rendered = dir_->path / "render";
  ASSERT_EQ(RunCli(dir_->path, "render " + Q(dir_->path / "out" / "ulvpdt.pdb") + " " + Q(rendered))
                .status,
            0);
  std::set<std::string> pictures;
  for (const auto& [path, page] : pages) {
    for (const std::string& src : testing::AttributeValues(page, "src")) pictures.insert(src);
  }
  ASSERT_GT(pictures.size(), 500u);
  for (const std::string& src : pictures) {
    ASSERT_EQ(src.rfind("pictures/", 0), 0u) << src;
    const Bytes mine = ReadAll(site / src);
    EXPECT_FALSE(mine.empty()) << src;
    EXPECT_EQ(mine, ReadAll(rendered / src.substr(9))) << src;
  }
}

// The index counts each file's texts as the disassembly lists them.
TEST_F(StoryOnSample, IndexCountsTheTextsOfEachFile) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  const testing::ShellResult d =
      RunCli(dir_->path, "disasm " + Q(dir_->path / "out" / "ulvseen.pdb"));
  ASSERT_EQ(d.status, 0) << d.err;
  std::map<std::string, size_t> texts;
  std::string file;
  for (size_t at = 0; at < d.out.size();) {
    const size_t end = d.out.find('\n', at);
    const std::string line = d.out.substr(at, end - at);
    at = end == std::string::npos ? d.out.size() : end + 1;
    if (!line.empty() && line.back() == ':' && line[0] == 'S')
      file = line.substr(0, line.size() - 1);
    if (line.size() > 12 && line[10] == 'F' && line[11] >= 'C' && line.compare(0, 2, "  ") == 0) {
      ++texts[file];
    }
  }
  ASSERT_EQ(texts.size(), 77u);
  const std::string index = LoadSite(dir_->path / "site").at("index.html");
  for (const auto& [name, n] : texts) {
    const std::string cell = ">" + name + "</a></td><td>" + std::to_string(n) + "</td>";
    EXPECT_NE(index.find(cell), std::string::npos) << name << " " << n;
  }
}

// Damaged databases give pages for what can be read, a message naming the
// fault and exit status 1; one that is no scenario database writes nothing.
TEST_F(StoryOnSample, DamagedDatabasesGivePagesForWhatCanBeRead) {
  ZODADER_SKIP_ON_WINDOWS("a POSIX shell to run the command line");
  const Bytes seen = ReadAll(dir_->path / "out" / "ulvseen.pdb");
  const Bytes pdt = ReadAll(dir_->path / "out" / "ulvpdt.pdb");
  // SEEN301's second code record (unique ID 0x34F400 + 38) with a split
  // marker that names another offset.
  Bytes bad_marker = seen;
  size_t second = 0;
  for (size_t i = 0; i < ((size_t{seen[76]} << 8) | seen[77]); ++i) {
    if ((Be32(seen, 78 + 8 * i + 4) & 0xFFFFFF) == 0x34F400 + 38) second = Be32(seen, 78 + 8 * i);
  }
  ASSERT_GT(second, 0u);
  bad_marker[second + 3] ^= 0x10;
  const Bytes cut(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(seen.size() / 2));

  struct Case {
    const char* what;
    const Bytes* seen;
    const Bytes* pdt;
    int status;
    std::string message;  // on standard error
    std::string page;     // a page that shows the fault ("*": any page)
    std::string shown;    // what that page shows of it
  };
  const Case cases[] = {
      {"bad marker", &bad_marker, &pdt, 1, "SEEN301 at 0x", "SEEN301.html", "split marker"},
      {"cut in half", &cut, &pdt, 1, "names no text", "*", "no text at 0x"},
      {"no pictures", &seen, nullptr, 1, "no image database", "SEEN163.html",
       "no image database</div>"},
      {"pictures for scenario", &pdt, &pdt, 2, "not a scenario database", "", ""},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_->path / "damaged" / c.what;
    WriteAll(out / "ulvseen.pdb", *c.seen);
    if (c.pdt != nullptr) WriteAll(out / "ulvpdt.pdb", *c.pdt);
    const fs::path site = dir_->path / "damaged-site" / c.what;
    const testing::ShellResult r = RunCli(dir_->path, "story " + Q(out) + " " + Q(site));
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    if (c.page.empty()) {
      EXPECT_FALSE(fs::exists(site)) << c.what;
      continue;
    }
    const Pages pages = LoadSite(site);
    EXPECT_EQ(pages.size(), 79u) << c.what;
    const bool shown = std::any_of(pages.begin(), pages.end(), [&](const auto& page) {
      return (c.page == "*" || page.first == c.page) &&
             page.second.find(c.shown) != std::string::npos;
    });
    EXPECT_TRUE(shown) << c.what;
    EXPECT_EQ(BrokenLinks(pages, site), std::vector<std::string>{}) << c.what;
  }
  // What decodes before the fault is still shown.
  const Pages pages = LoadSite(dir_->path / "damaged-site" / "bad marker");
  EXPECT_GT(ShownTexts(pages.at("SEEN301.html")).size(), 100u);
}

}  // namespace
}  // namespace zodader
