// The converted game as a reader follows it: the output code of every scenario
// file read back from the scenario database, turned into a story (message
// texts, choices, pictures, sounds, waits, screen effects, jumps and calls),
// and written as a small static web site: an index of the files with their
// counts and a summary of the game, one page per scenario file, and the
// pictures those pages show (decoded from the image database, the same PNG
// files as `render` writes, in a shared folder).
//
// Everything read from the databases is untrusted: texts are shown through the
// caller's conversion, then made valid UTF-8 and HTML-escaped; every link is
// built from the fixed name tables and numbers, and names a page or an anchor
// that the site holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/preview.h"
#include "inspect/database.h"
#include "inspect/disasm.h"

namespace zodader {

// Bounds on what one site shows, whatever the databases hold.
inline constexpr size_t kStoryMaxCodeBytes = size_t{1} << 20;  // of one scenario file
inline constexpr size_t kStoryMaxItemsPerFile = 50000;
inline constexpr size_t kStoryMaxItems = 400000;               // of all pages together
inline constexpr size_t kStoryMaxProblems = 200;               // listed; the rest are counted
inline constexpr size_t kStoryMaxUnplaced = 1000;              // texts listed apart
inline constexpr size_t kStoryMaxPageBytes = size_t{4} << 20;  // items stop past this
inline constexpr size_t kStoryMaxTextBytes = 1024;  // of one text shown (the pool's are shorter)
// Texts of a pool past this many (more than a conversion writes) are not
// looked for outside the story.
inline constexpr size_t kStoryMaxPoolTexts = 65535;

enum class StoryItemKind : uint8_t {
  kText,       // a message text (0xFC to 0xFF)
  kChoice,     // a choice with its texts (0x58)
  kPicture,    // an instruction that names picture records (0x0B, 0x59 0x01)
  kSound,      // 0x0E
  kWait,       // 0x01, 0x19
  kEffect,     // 0x0B without a picture, the text colour 0x18
  kCondition,  // 0x15 and the address it carries
  kJump,       // 0x1C, 0x1E: within the file
  kCall,       // 0x1B, 0x1D: within the file
  kFileJump,   // 0x16 0x01: continue in another scenario file
  kFileCall,   // 0x16 with any other sub-opcode
};

struct StoryChoiceItem {
  uint32_t text_ref = 0;
  // Where the story goes on when the item is taken: the entry of a jump table
  // right behind the choice, else the instruction behind the choice (the
  // choice's number goes into a flag that the following code tests).
  std::optional<uint32_t> target;
};

struct StoryItem {
  StoryItemKind kind = StoryItemKind::kWait;
  uint32_t offset = 0;  // file-relative output offset of the instruction
  uint8_t opcode = 0;
  std::optional<uint8_t> sub;
  // kText: the reference; whether the player waits for a key after it; 0xFD
  // and 0xFF are the texts written with a name substitution.
  uint32_t text_ref = 0;
  bool waits = false;
  bool substituted = false;
  // The bytes of the text that name its speaker (SpeakerLength), 0 for none.
  size_t speaker = 0;
  std::vector<StoryChoiceItem> choice;  // kChoice
  bool choice_by_table = false;         // the targets come from a jump table
  std::vector<uint32_t> pictures;       // kPicture: the picture fields, in order
  std::vector<uint32_t> targets;        // code addresses (jumps, calls, tables, conditions)
  uint32_t scenario = 0;                // kFileJump, kFileCall: 1-based table position
  std::vector<uint32_t> values;         // the bytes and values of a label, in order
};

struct StoryFile {
  size_t table_index = 0;
  std::string name;
  bool has_code = false;
  std::vector<StoryItem> items;
  std::vector<uint32_t> starts;   // sorted offsets of every instruction decoded
  std::vector<uint32_t> anchors;  // sorted targets that are instruction starts
  size_t texts = 0, choices = 0, pictures = 0, file_links = 0;
  size_t hidden = 0;          // instructions a reader does not see (flags, numbers)
  size_t omitted = 0;         // items past the caps, not shown
  std::string error;          // why the code stops early (empty when it decoded whole)
  uint32_t error_offset = 0;  // file-relative offset of the fault
  bool HasAnchor(uint32_t offset) const;
};

enum class PictureState : uint8_t {
  kPicture,      // decodes; shown as its PNG
  kPlaceholder,  // the 4-byte placeholder record
  kDamaged,      // neither
  kMissing,      // no such record (or no image database)
};

struct StoryPicture {
  size_t record = 0;
  std::string name;  // the picture table's name
  PictureState state = PictureState::kMissing;
  int width = 0, height = 0;
  size_t uses = 0;  // picture fields of the story that name it
  // The PNG's path in the site, for kPicture: "pictures/012_BG011.png".
  std::string file;
};

struct Story {
  std::string database_name;     // the scenario database's name field (untrusted)
  std::vector<StoryFile> files;  // the scenario table's files, in its order
  TextRecords texts;             // the pool, spans into the scenario database
  size_t pool_texts = 0;         // texts the text records hold
  size_t image_records = 0;      // counted records of the image database
  bool have_images = false;
  std::vector<StoryPicture> pictures;  // every record the story names, by record
  size_t pictures_never_shown = 0;     // picture records of the database no field names
  size_t placeholders_shown = 0;       // named records that are placeholders
  // Texts of the pool that no instruction, as read, shows: the output code can
  // be read in more than one way, and a reading that leads to the end of the
  // code is not always the one written.
  std::vector<uint32_t> unplaced;  // at most kStoryMaxUnplaced
  size_t unplaced_count = 0;
  std::vector<std::string> problems;  // at most kStoryMaxProblems
  size_t problem_count = 0;           // all of them
  const StoryPicture* Picture(size_t record) const;
};

// Reads the story from the scenario database and, when given, the image
// database (both as ReadDatabase read them; the bytes must outlive the story).
// A file whose code does not decode whole shows what decodes up to the fault.
Story ReadStory(const Database& scenario, const Database* images);

// A spoken line is written as its speaker's name and the line in quotes; the
// name's own brackets are gone from the pool. This is the length of the name
// when the Shift-JIS text begins with 1 to 24 bytes of a name (no
// punctuation, no space), then an opening quote, and ends with a closing
// quote; 0 otherwise.
size_t SpeakerLength(std::string_view sjis);

// The record a picture field names (value 1 .. 995 is record value - 1);
// nullopt for 0 ("?"), a constant string (0x8000 + i) and values past the table.
std::optional<size_t> PictureFieldRecord(uint32_t value);

// The file name `render` gives the PNG of a record: "012_BG011.png".
std::string RenderedPictureName(size_t record, std::string_view name);

// The picture of one record as `render` shows it without the game (the mask
// told by the bytes); nullopt for a record that does not decode.
std::optional<RgbImage> RenderStoryPicture(const Database& images, size_t record);

struct SiteFile {
  std::string path;  // relative to the site's folder: "index.html", "SEEN163.html"
  std::string bytes;
};

// The files of the site: style.css, index.html and one page per scenario file,
// made one at a time. `show` turns a text's Shift-JIS bytes into UTF-8; what it
// returns is checked and escaped again.
size_t StorySiteFiles(const Story& story);
SiteFile StorySiteFile(const Story& story, size_t i, const ShowText& show);
// All of them at once.
std::vector<SiteFile> StorySite(const Story& story, const ShowText& show);

// Text for HTML: invalid UTF-8 and control characters become U+FFFD, and
// & < > " ' become character references.
std::string HtmlText(std::string_view utf8);

}  // namespace zodader
