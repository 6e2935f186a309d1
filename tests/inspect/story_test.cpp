// The story site on small databases built here (escaping, choices and their
// targets, anchors, caps, picture records of every state), checked by reading
// the pages back as a browser would follow their links.
#include "inspect/story.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdb/pdb.h"
#include "support/story_pages.h"

namespace zodader {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::BrokenLinks;
using testing::Pages;
using testing::ShownTexts;

// The 24-bit references of the texts as one text record holds them.
std::vector<uint32_t> TextRefs(const std::vector<std::string>& texts) {
  std::vector<uint32_t> refs;
  uint32_t at = 2;
  for (const std::string& t : texts) {
    refs.push_back(at);
    at += static_cast<uint32_t>(t.size() + 1);
  }
  return refs;
}

void PutRef(Bytes& code, uint32_t ref) {
  code.push_back(static_cast<uint8_t>(ref >> 16));
  code.push_back(static_cast<uint8_t>(ref >> 8));
  code.push_back(static_cast<uint8_t>(ref));
}

// A scenario database of the code records (scenario table position, bytes) and
// one text record holding `texts`.
Bytes ScenarioDb(const std::vector<std::pair<size_t, Bytes>>& code,
                 const std::vector<std::string>& texts) {
  Bytes text_record = {0, 0};
  for (const std::string& t : texts) {
    text_record.insert(text_record.end(), t.begin(), t.end());
    text_record.push_back(0);
  }
  if (text_record.size() % 2 == 1) text_record.push_back(0);
  std::vector<PdbRecordEntry> entries;
  std::vector<std::span<const uint8_t>> data;
  uint32_t pos = 0;
  for (const auto& [k, bytes] : code) {
    entries.push_back({pos, kPdbUniqueIdBase + static_cast<uint32_t>(k)});
    data.push_back(bytes);
    pos += static_cast<uint32_t>(bytes.size());
  }
  entries.push_back({pos, 0x34F500});
  data.push_back(text_record);
  pos += static_cast<uint32_t>(text_record.size());
  entries.push_back({pos, 0x34F501});
  return *BuildPdbFile(SCENARIO_DB_HEADER, entries, static_cast<uint32_t>(entries.size()), data);
}

Bytes ImageDb(const std::vector<Bytes>& records) {
  std::vector<PdbRecordEntry> entries;
  std::vector<std::span<const uint8_t>> data;
  uint32_t pos = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    entries.push_back({pos, kPdbUniqueIdBase + static_cast<uint32_t>(i)});
    data.push_back(records[i]);
    pos += static_cast<uint32_t>(records[i].size());
  }
  entries.push_back({pos, kPdbUniqueIdBase + static_cast<uint32_t>(records.size())});
  return *BuildPdbFile(IMAGE_DB_HEADER, entries, static_cast<uint32_t>(records.size()), data);
}

struct Site {
  Story story;
  Pages pages;
};

// The site of the databases, texts shown as their bytes (so that the escaping
// sees every byte a database can hold).
Site MakeSite(const Bytes& seen, const Bytes* pdt = nullptr) {
  const auto scenario = ReadDatabase(seen);
  std::optional<Database> images;
  if (pdt != nullptr) images = ReadDatabase(*pdt);
  Site s;
  s.story = ReadStory(*scenario, images ? &*images : nullptr);
  for (SiteFile& f : StorySite(s.story, [](std::string_view t) { return std::string(t); })) {
    s.pages[f.path] = std::move(f.bytes);
  }
  s.story.texts.clear();  // its spans point into `seen`
  return s;
}

TEST(StorySite, EscapesEveryTextTakenFromTheDatabases) {
  const std::vector<std::string> texts = {"<script>alert(\"x\")</script>", "a&b'c",
                                          "\x01\x7F\xFF<img src=javascript:x>"};
  const auto refs = TextRefs(texts);
  Bytes code;
  for (size_t i = 0; i < texts.size(); ++i) {
    code.push_back(i == 2 ? 0xFC : 0xFE);
    PutRef(code, refs[i]);
  }
  Bytes seen = ScenarioDb({{0, code}}, texts);
  const std::string name = "<b onclick=x>\"db";
  std::copy(name.begin(), name.end(), seen.begin());
  const Site site = MakeSite(seen);

  const std::string& page = site.pages.at("SEEN163.html");
  EXPECT_EQ(ShownTexts(page),
            (std::vector<std::string>{"&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;",
                                      "a&amp;b&#39;c",
                                      "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD&lt;img "
                                      "src=javascript:x&gt;"}));
  EXPECT_NE(site.pages.at("index.html").find("&lt;b onclick=x&gt;&quot;db"), std::string::npos);
  for (const auto& [path, bytes] : site.pages) {
    EXPECT_EQ(bytes.find("<script"), std::string::npos) << path;
    EXPECT_EQ(bytes.find("<b "), std::string::npos) << path;
    EXPECT_EQ(bytes.find("<img src=javascript"), std::string::npos) << path;
  }
  EXPECT_EQ(BrokenLinks(site.pages), std::vector<std::string>{});
}

TEST(StorySite, HtmlTextKeepsValidUtf8AndReplacesTheRest) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"\xE3\x81\x82\xEF\xBD\xB1", "\xE3\x81\x82\xEF\xBD\xB1"},  // あ and a half-width ｱ
      {"\xC2\x85", "\xEF\xBF\xBD"},                              // a C1 control
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate, byte by byte
      {"\xE3\x81", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
      {"tab\there", "tab\xEF\xBF\xBDhere"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlText(c.in), c.out) << c.in;
}

// Where each item of a choice leads: the entries of a jump table right behind
// it, else the instruction behind it; a choice that ends the code leads nowhere.
TEST(StorySite, ChoiceItemsLinkToTheAnchorsOfTheirTargets) {
  const std::vector<std::string> texts = {"Yes", "No", "Went", "Stayed"};
  const auto refs = TextRefs(texts);
  Bytes choice = {0x58, 0x02};
  PutRef(choice, refs[0]);
  PutRef(choice, refs[1]);
  Bytes texts_behind;
  for (uint32_t r : {refs[2], refs[3]}) {
    texts_behind.push_back(0xFE);
    PutRef(texts_behind, r);
  }
  struct Case {
    const char* what;
    Bytes code;
    std::vector<std::string> hrefs;  // of the items, in order ("" for none)
  };
  Bytes by_table = choice;
  // The table at 8 names the texts at 16 and 20.
  by_table.insert(by_table.end(), {0x1E, 0x02, 0x00, 0x00, 0x14, 0x00, 0x00, 0x10});
  by_table.insert(by_table.end(), texts_behind.begin(), texts_behind.end());
  Bytes by_flag = choice;
  by_flag.insert(by_flag.end(), texts_behind.begin(), texts_behind.end());
  const Case cases[] = {
      {"jump table", by_table, {"#L000014", "#L000010"}},
      {"flag", by_flag, {"#L000008", "#L000008"}},
      {"last", choice, {"", ""}},
  };
  for (const Case& c : cases) {
    const Site site = MakeSite(ScenarioDb({{0, c.code}}, texts));
    const std::string& page = site.pages.at("SEEN163.html");
    std::vector<std::string> hrefs;
    for (size_t at = page.find("<li"); at != std::string::npos; at = page.find("<li", at + 1)) {
      if (page.compare(at, 5, "<link") == 0) continue;
      const size_t end = page.find("</li>", at);
      const size_t href = page.find("href=\"", at);
      hrefs.push_back(href < end ? page.substr(href + 6, page.find('"', href + 6) - href - 6) : "");
    }
    EXPECT_EQ(hrefs, c.hrefs) << c.what;
    EXPECT_EQ(BrokenLinks(site.pages), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(site.story.problem_count, 0u) << c.what;
  }
}

// A page shows at most kStoryMaxItemsPerFile items; the anchors of targets past
// them are still on the page, and an address inside an instruction is a
// problem, shown without a link.
TEST(StorySite, EveryTargetHasItsAnchorEvenPastTheCap) {
  const size_t waits = kStoryMaxItemsPerFile + 10;
  Bytes code = {0x1C, 0, 0, 0};                       // a jump to the last key wait
  code.insert(code.end(), {0x1B, 0x00, 0x00, 0x05});  // a call into its own address
  code.insert(code.end(), waits, 0x01);
  const uint32_t last = static_cast<uint32_t>(code.size() - 1);
  code[1] = static_cast<uint8_t>(last >> 16);
  code[2] = static_cast<uint8_t>(last >> 8);
  code[3] = static_cast<uint8_t>(last);
  const Site site = MakeSite(ScenarioDb({{0, code}}, {"T"}));
  const StoryFile& f = site.story.files[0];
  EXPECT_EQ(f.items.size(), kStoryMaxItemsPerFile);
  EXPECT_EQ(f.omitted, waits + 2 - kStoryMaxItemsPerFile);
  const std::string& page = site.pages.at("SEEN163.html");
  char anchor[32];
  std::snprintf(anchor, sizeof anchor, "id=\"L%06X\"", last);
  EXPECT_NE(page.find(anchor), std::string::npos);
  EXPECT_NE(page.find("L000005 (no instruction there)"), std::string::npos);
  EXPECT_EQ(site.story.problem_count, 1u);
  EXPECT_EQ(BrokenLinks(site.pages), std::vector<std::string>{});
}

// A long text is shown cut at a character, and a page stops taking items past
// its size, its anchors still on it.
TEST(StorySite, LongTextsAreCutAndPagesBounded) {
  const std::string long_text = std::string(2999, 'A') + "\x82\xA0";  // あ past the cut
  const auto refs = TextRefs({long_text});
  Bytes code;
  const size_t choices = 30;
  for (size_t c = 0; c < choices; ++c) {
    code.insert(code.end(), {0x58, 0xFF});
    for (int i = 0; i < 255; ++i) PutRef(code, refs[0]);
  }
  code.push_back(0x01);
  const Site site = MakeSite(ScenarioDb({{0, code}}, {long_text}));
  const std::string& page = site.pages.at("SEEN163.html");
  // One choice of 255 items of about 1 KiB may pass the limit.
  EXPECT_LT(page.size(), kStoryMaxPageBytes + 400000);
  EXPECT_NE(page.find(std::string(kStoryMaxTextBytes, 'A') + " … (3001 bytes)</a>"),
            std::string::npos);
  EXPECT_NE(page.find("more items are not shown"), std::string::npos);
  EXPECT_EQ(BrokenLinks(site.pages), std::vector<std::string>{});
}

// Each picture field shows its record as the image database holds it.
TEST(StorySite, PictureFieldsShowTheRecordTheyName) {
  Bytes code = {
      0x0B, 0x01, 0x00, 0x01,        // record 0: the placeholder
      0x0B, 0x01, 0x00, 0x02,        // record 1: damaged
      0x0B, 0x03, 0x00, 0x03,        // record 2: past the database's 2 records
      0x0B, 0x01, 0x03, 0xE8,        // 1000: past the picture table
      0x0B, 0x10, 0x80, 0x05, 0x00,  // a constant string
      0x0B, 0x01, 0x00, 0x00,        // "?"
      0x0B, 0x01, 0x00, 0x01,        // record 0 again
      0x01,
  };
  const Bytes seen = ScenarioDb({{0, code}}, {"T"});
  const Bytes pdt = ImageDb({{0xFF, 0xFF, 0xFF, 0xFF}, {18, 9, 9}});
  const Site site = MakeSite(seen, &pdt);
  ASSERT_EQ(site.story.pictures.size(), 3u);
  EXPECT_EQ(site.story.pictures[0].state, PictureState::kPlaceholder);
  EXPECT_EQ(site.story.pictures[0].uses, 2u);
  EXPECT_EQ(site.story.pictures[1].state, PictureState::kDamaged);
  EXPECT_EQ(site.story.pictures[2].state, PictureState::kMissing);
  EXPECT_EQ(site.story.placeholders_shown, 1u);
  EXPECT_EQ(site.story.files[0].pictures, 4u);
  EXPECT_EQ(site.story.problem_count, 3u);  // damaged, missing, past the table
  const std::string& page = site.pages.at("SEEN163.html");
  for (const char* shown :
       {"placeholder: no picture</div><figcaption>#0 ULVLOGO",
        "damaged record</div><figcaption>#1 ", "not in the image database</div><figcaption>#2 ",
        "past the picture table</div><figcaption>reference 1000",
        "named when the game runs</div><figcaption>string @0x0005",
        "no picture</div><figcaption>?<"}) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST(StorySite, SpeakerIsTheNameBeforeTheQuotesOfASpokenLine) {
  const struct {
    std::string text;
    size_t speaker;
  } cases[] = {
      {"\xD5\xCD\xA2\xBA\xDD\xC6\xC1\xCA\xA3", 2},  // ﾕﾍ｢ｺﾝﾆﾁﾊ｣
      {"\x83\x86\x83\x78\x81u\x82\xA0\x81v", 4},    // ユベ「あ」, two-byte quotes
      {"\xA2\xBA\xDD\xA3", 0},                      // no name before the quote
      {"\xD5\xCD\xA2\xBA\xDD", 0},                  // not closed
      {"\xB1\xA1\xA2\xBA\xDD\xA3", 0},              // punctuation in the name
      {"\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1"
       "\xB1\xB1\xB1\xB1\xA2\xB1\xA3",
       0},  // 25 bytes: too long for a name
  };
  for (const auto& c : cases) EXPECT_EQ(SpeakerLength(c.text), c.speaker) << c.text;
}

}  // namespace
}  // namespace zodader
