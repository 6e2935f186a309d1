// The story as plain HTML and CSS: no script, no outside address, every link
// to a page or an anchor of the site.
#include <cstdio>
#include <set>

#include "common/characters.h"
#include "inspect/story.h"
#include "scenario/scenario_names.h"

namespace zodader {
namespace {

// Takes a format with exactly one unsigned value; snprintf cuts a result longer than 63
// characters.
std::string Printf(const char* format, uint32_t v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The one spelling of a code address on a page: 0x1A3 gives "L0001A3". It serves as the id of an
// anchor and as the target of the links to it, so both must go through this function.
std::string Label(uint32_t offset) {
  return Printf("L%06X", offset);
}
std::string Hex2(uint32_t v) {
  return Printf("0x%02X", v);
}
std::string Num(size_t v) {
  return std::to_string(v);
}

// The content of style.css. The class names are those the functions below write into the pages, so
// renaming one means changing both places. Fonts are named but not loaded, which keeps the site
// free of outside addresses. `.anchor:target` marks the place a followed link has led to.
constexpr const char* kStyle = R"(:root {
  --ink: #2b2926; --muted: #7a746b; --paper: #f7f3ea; --card: #fffdf8;
  --line: #e4dccb; --accent: #9a4f2c; --link: #1f5c99;
}
* { box-sizing: border-box; }
body {
  margin: 0; background: var(--paper); color: var(--ink);
  font: 16px/1.85 "IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "Hiragino Sans",
    "Yu Gothic", "Meiryo", sans-serif;
}
a { color: var(--link); text-decoration: none; }
a:hover { text-decoration: underline; }
nav, header, main, footer { max-width: 46rem; margin: 0 auto; padding: 0 1rem; }
nav { display: flex; justify-content: space-between; gap: 1rem; padding-top: .7rem;
  font-size: .85rem; color: var(--muted); }
header { padding-top: .4rem; padding-bottom: .6rem; border-bottom: 1px solid var(--line); }
h1 { font-size: 1.7rem; margin: .2rem 0; letter-spacing: .02em; }
h2 { font-size: 1.15rem; margin: 1.6rem 0 .5rem; }
.counts { color: var(--muted); font-size: .85rem; margin: 0; }
main { padding-top: .6rem; padding-bottom: 3rem; }
.text { background: var(--card); border: 1px solid var(--line); border-radius: 8px;
  padding: .5rem 1rem; margin: .55rem 0; box-shadow: 0 1px 2px rgba(60, 40, 10, .05); }
.text.sub { border-left: 4px solid #c9a66b; }
.text.none { color: #a33; font-style: italic; }
.who { font-weight: bold; color: var(--accent); margin-right: .15em; }
.key { color: var(--accent); font-size: .7em; margin-left: .5em; }
.tags { display: flex; flex-wrap: wrap; gap: .3rem; margin: .4rem 0; }
.tag { font: 12px/1.7 sans-serif; border-radius: 999px; padding: 0 .6rem;
  background: #ebe5d8; color: #5b554c; white-space: nowrap; }
.tag.sound { background: #e1ecf8; color: #2d5a87; }
.tag.wait { background: #ececec; color: #555; }
.tag.effect { background: #f1e4f5; color: #6b3a7d; }
.tag.cond { background: #fbf0d0; color: #77580a; }
.choice { background: #fff; border: 2px solid var(--accent); border-radius: 10px;
  padding: .45rem 1rem .35rem; margin: .9rem 0; }
.choice .head { font: bold 12px/1.6 sans-serif; color: var(--accent); }
.choice ol { margin: .15rem 0 .25rem; padding-left: 1.6rem; }
.choice li { margin: .15rem 0; }
.choice .how { font-size: .75rem; color: var(--muted); }
.pics { display: flex; flex-wrap: wrap; align-items: flex-start; gap: .6rem; margin: .7rem 0; }
figure { margin: 0; background: var(--card); border: 1px solid var(--line); border-radius: 8px;
  padding: .4rem .4rem .1rem; text-align: center; }
figure img { display: block; max-width: 240px; height: auto; image-rendering: pixelated;
  margin: 0 auto; }
figcaption { font: 11px/1.6 sans-serif; color: var(--muted); }
.ph { width: 128px; height: 96px; display: flex; align-items: center; justify-content: center;
  border: 2px dashed #c77; border-radius: 4px; color: #a33; font: 12px/1.3 sans-serif;
  padding: .3rem; margin: 0 auto; }
.ph.soft { width: 96px; height: 64px; border-color: #c4bcae; color: var(--muted);
  font-size: 11px; }
.anchor { font: 11px/1.4 monospace; color: #b3aa9b; margin: 1rem 0 .1rem;
  scroll-margin-top: 1rem; }
.anchor:target { color: var(--accent); font-weight: bold; }
.flow { font-size: .85rem; color: var(--muted); margin: .3rem 0; }
.flow.file { font-size: 1rem; color: var(--ink); background: #ece5d6; border-radius: 8px;
  padding: .45rem 1rem; margin: .9rem 0; }
.note { font-size: .85rem; color: var(--muted); }
.error { background: #fbe6e4; border: 1px solid #e2a59d; color: #7a1f14; border-radius: 8px;
  padding: .5rem 1rem; margin: .8rem 0; }
dl.summary { display: grid; grid-template-columns: max-content 1fr; gap: .1rem 1.2rem;
  margin: .4rem 0; }
dl.summary dt { color: var(--muted); }
dl.summary dd { margin: 0; font-variant-numeric: tabular-nums; }
table { border-collapse: collapse; width: 100%; background: var(--card);
  border: 1px solid var(--line); border-radius: 8px; font-size: .9rem; }
th, td { padding: .2rem .7rem; border-bottom: 1px solid var(--line); text-align: right;
  font-variant-numeric: tabular-nums; }
th { font-size: .8rem; color: var(--muted); font-weight: normal; }
th:nth-child(2), td:nth-child(2), td:last-child, th:last-child { text-align: left; }
ul.problems { font-size: .8rem; color: #7a1f14; }
ul.unplaced { font-size: .9rem; }
)";

std::string Head(const std::string& title) {
  // The title goes in as it is, so a caller has to escape it first, as IndexPage does with the
  // database name. The body is left open for the page functions to close.
  return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         title + "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n";
}

std::string PageOf(size_t table_index) {
  // Takes the position from 0 and does not check it. The file's path and the links to it both come
  // from here, so they cannot drift apart.
  return std::string(ScenarioNameTable[table_index]) + ".html";
}

// The text a reference names, shown and escaped, its first `speaker` bytes
// marked as the speaker's name; nullopt when it names none.
std::optional<std::string> ShownText(const Story& s, uint32_t ref, const ShowText& show,
                                     size_t speaker = 0) {
  auto text = TextAt(s.texts, ref);
  if (!text) return std::nullopt;
  // What is added behind a shortened text. It is kept apart so that it passes through neither
  // `show` nor the cut.
  std::string more;
  if (text->size() > kStoryMaxTextBytes) {
    // Cut at a character: a Shift-JIS lead byte takes the byte behind it.
    size_t end = 0;
    // The limit may be passed by one byte: when a lead byte sits at 1023, the cut falls at 1025
    // instead of splitting the pair. The text is longer than 1024 bytes here, so each byte looked
    // at exists.
    while (end < kStoryMaxTextBytes) {
      end += IsShiftJisLead(static_cast<uint8_t>((*text)[end])) ? 2 : 1;
    }
    // Built before the resize, because it states the full length.
    more = " … (" + Num(text->size()) + " bytes)";
    text->resize(std::min(end, text->size()));
  }
  // A name as long as the shortened text, or longer, would leave no line behind it, so the text is
  // then shown unmarked.
  if (speaker == 0 || speaker >= text->size()) return HtmlText(show(*text)) + more;
  const std::string_view t(*text);
  // The two parts are converted one by one, which works because SpeakerLength ends a name between
  // characters. The span is added after escaping, or it would be shown as text.
  return "<span class=\"who\">" + HtmlText(show(t.substr(0, speaker))) + "</span>" +
         HtmlText(show(t.substr(speaker))) + more;
}

// Each value brings its own leading space, so the result can be put right behind a name: {3, 10}
// gives " 3 10", and an empty list adds nothing.
std::string Values(const std::vector<uint32_t>& values) {
  std::string out;
  for (uint32_t v : values) {
    out += ' ';
    out += std::to_string(v);
  }
  return out;
}

// The sub-opcode is written in hex and the values in decimal: "wait" with sub 0x01 and the value
// 20 gives "wait 0x01 20".
std::string SubLabel(const StoryItem& item, const char* name) {
  std::string s = name;
  if (item.sub) s += " " + Hex2(*item.sub);
  return s + Values(item.values);
}

std::string PictureFigure(const Story& s, uint32_t value) {
  // `value` is the raw field of the instruction, not a record number; a field of 12 means record
  // 11.
  const auto record = PictureFieldRecord(value);
  if (!record) {
    // Three kinds of field name no record: 0 is captioned "?", 0x8003 is captioned "string
    // @0x0003", and 1000 is captioned "reference 1000".
    const bool string = value >= 0x8000;
    const std::string what = value == 0 ? "no picture"
                             : string   ? "named when the game runs"
                                        : "past the picture table";
    const std::string caption = value == 0 ? "?"
                                : string   ? "string @" + Printf("0x%04X", value - 0x8000)
                                           : "reference " + Num(value);
    return "<figure><div class=\"ph soft\">" + what + "</div><figcaption>" + caption +
           "</figcaption></figure>";
  }
  // Null when the story has no entry for the record; the caption then shows "?" in place of the
  // name.
  const StoryPicture* p = s.Picture(*record);
  const std::string caption =
      "<figcaption>#" + Num(*record) + " " + (p ? p->name : std::string("?")) + "</figcaption>";
  // Only this state has a file path, so only here can an image be linked. The others get a box of
  // text.
  if (p != nullptr && p->state == PictureState::kPicture) {
    return "<figure><a href=\"" + p->file + "\"><img src=\"" + p->file + "\" width=\"" +
           Num(static_cast<size_t>(p->width)) + "\" height=\"" +
           Num(static_cast<size_t>(p->height)) + "\" loading=\"eager\" alt=\"" + p->name +
           "\" loading=\"lazy\"></a>" + caption + "</figure>";
  }
  // The null test has to stay first, since the later ones read the entry. What remains at the end
  // is kMissing, told apart by whether there was an image database at all.
  const char* what = p == nullptr                             ? "no picture"
                     : p->state == PictureState::kPlaceholder ? "placeholder: no picture"
                     : p->state == PictureState::kDamaged     ? "damaged record"
                     : s.have_images                          ? "not in the image database"
                                                              : "no image database";
  return "<figure><div class=\"ph\">" + std::string(what) + "</div>" + caption + "</figure>";
}

std::string AddressLink(const StoryFile& f, uint32_t address) {
  // FilePage writes an element for every anchor of the file, so a link made under this test has a
  // place to lead to.
  if (f.HasAnchor(address)) {
    return "<a href=\"#" + Label(address) + "\">" + Label(address) + "</a>";
  }
  return Label(address) + " (no instruction there)";
}

std::string FileLink(uint32_t scenario) {
  // Scenario references count from 1: reference 1 is table row 0. Every row of the table has a
  // page, even a file without code, so a reference in range always gives a working link.
  if (scenario >= 1 && scenario <= ScenarioNameTable.size()) {
    return "<a href=\"" + PageOf(scenario - 1) + "\">" +
           std::string(ScenarioNameTable[scenario - 1]) + "</a>";
  }
  if (scenario == 0) return "a file the scenario table does not hold (reference 0)";
  return "scenario " + Num(scenario) + " (past the scenario table)";
}

// The kinds shown as small labels side by side. FilePage uses this to open and close the row
// around them. A kind added here needs a case in Tag, where anything unknown is drawn as a
// condition.
bool IsTag(StoryItemKind k) {
  return k == StoryItemKind::kSound || k == StoryItemKind::kWait || k == StoryItemKind::kEffect ||
         k == StoryItemKind::kCondition;
}

std::string Tag(const StoryFile& f, const StoryItem& item) {
  const std::string at = " title=\"" + Label(item.offset) + "\"";
  switch (item.kind) {
    case StoryItemKind::kSound:
      return "<span class=\"tag sound\"" + at + ">" + SubLabel(item, "music") + "</span>";
    case StoryItemKind::kWait:
      // Opcode 0x01 has no sub-opcode and gets a fixed label; the fields of 0x19 are shown.
      return "<span class=\"tag wait\"" + at + ">" +
             (item.opcode == 0x01 ? std::string("key wait") : SubLabel(item, "wait")) + "</span>";
    case StoryItemKind::kEffect:
      return "<span class=\"tag effect\"" + at + ">" +
             SubLabel(item, item.opcode == 0x18 ? "text colour" : "screen") + "</span>";
    // Reached by conditions, whose targets are links to the places in the file they may lead to.
    default: {
      std::string s = "<span class=\"tag cond\"" + at + ">if";
      for (uint32_t a : item.targets) s += " → " + AddressLink(f, a);
      return s + "</span>";
    }
  }
}

// Makes the HTML of one item. Tags come back as bare spans that need the row FilePage puts round
// them; the other kinds are blocks of their own.
std::string Item(const Story& s, const StoryFile& f, const StoryItem& item, const ShowText& show) {
  switch (item.kind) {
    case StoryItemKind::kText: {
      // Already escaped by ShownText, and with the speaker marked, so it is put into the page
      // unchanged.
      const auto text = ShownText(s, item.text_ref, show, item.speaker);
      std::string title = "text " + Printf("0x%06X", item.text_ref) + " · " + Label(item.offset);
      if (item.substituted) title += " · with name substitution";
      // A reference that names no text keeps its place in the story as a visible note, instead of
      // leaving a gap.
      if (!text) {
        return "<p class=\"text none\" title=\"" + title + "\">no text at " +
               Printf("0x%06X", item.text_ref) + "</p>\n";
      }
      return "<p class=\"text" + std::string(item.substituted ? " sub" : "") + "\" title=\"" +
             title + "\">" + *text +
             (item.waits ? "<span class=\"key\" title=\"waits for a key\">▼</span>" : "") +
             "</p>\n";
    }
    case StoryItemKind::kChoice: {
      std::string out = "<div class=\"choice\" title=\"" + Label(item.offset) +
                        "\"><div class=\"head\">choice</div>\n<ol>\n";
      for (const StoryChoiceItem& c : item.choice) {
        const auto text = ShownText(s, c.text_ref, show);
        const std::string shown = text ? *text : "no text at " + Printf("0x%06X", c.text_ref);
        const std::string hover = " title=\"text " + Printf("0x%06X", c.text_ref) + "\"";
        // An item without a target, or whose target is no instruction start, is still listed, only
        // without a link.
        if (c.target && f.HasAnchor(*c.target)) {
          out += "<li><a href=\"#" + Label(*c.target) + "\"" + hover + ">" + shown + "</a></li>\n";
        } else {
          out += "<li" + hover + ">" + shown + "</li>\n";
        }
      }
      out += "</ol>\n";
      if (item.choice.empty()) out += "<div class=\"how\">a choice without texts</div>\n";
      out += item.choice_by_table
                 ? "<div class=\"how\">each item goes to its entry of the jump table that "
                   "follows</div>\n"
                 : "<div class=\"how\">the number chosen goes to a flag; the story goes on "
                   "right behind the choice</div>\n";
      return out + "</div>\n";
    }
    case StoryItemKind::kPicture: {
      std::string out = "<div class=\"pics\" title=\"" + Label(item.offset) + " · " +
                        (item.opcode == 0x59 ? "constant string" : "picture") +
                        (item.sub ? " " + Hex2(*item.sub) : std::string()) + "\">";
      // Fields that name no record get a box as well, so the row has as many figures as the
      // instruction has picture fields.
      for (uint32_t v : item.pictures) out += PictureFigure(s, v);
      return out + "</div>\n";
    }
    case StoryItemKind::kJump:
    case StoryItemKind::kCall: {
      const bool call = item.kind == StoryItemKind::kCall;
      // Two questions make the four wordings: the kind tells call from jump, and the opcodes 0x1D
      // and 0x1E add "by table".
      std::string out = "<p class=\"flow\" title=\"" + Label(item.offset) + "\">" +
                        (call ? "call" : "→ jump") +
                        (item.opcode == 0x1D || item.opcode == 0x1E ? " by table:" : " to");
      for (uint32_t a : item.targets) out += " " + AddressLink(f, a);
      if (item.targets.empty()) out += " (an empty table)";
      return out + "</p>\n";
    }
    case StoryItemKind::kFileJump:
    case StoryItemKind::kFileCall:
      return "<p class=\"flow file\" title=\"" + Label(item.offset) + "\">" +
             (item.kind == StoryItemKind::kFileJump ? "→ the story continues in " : "↪ calls ") +
             FileLink(item.scenario) + "</p>\n";
    // The kinds IsTag accepts; every other kind has a case above.
    default:
      return Tag(f, item);
  }
}

std::string FilePage(const Story& s, const StoryFile& f, const ShowText& show) {
  std::string out = Head(f.name + " · story");
  out += "<nav><a href=\"index.html\">← all files</a><span>";
  // The neighbours follow the order of the scenario table. The first page has no link back and the
  // last none forward.
  if (f.table_index > 0) {
    out += "<a href=\"" + PageOf(f.table_index - 1) + "\">‹ " +
           std::string(ScenarioNameTable[f.table_index - 1]) + "</a>";
  }
  if (f.table_index + 1 < s.files.size()) {
    // The conversion to std::string is needed: without it two character pointers would be added.
    out += (f.table_index > 0 ? " · " : "") + std::string("<a href=\"") +
           PageOf(f.table_index + 1) + "\">" + std::string(ScenarioNameTable[f.table_index + 1]) +
           " ›</a>";
  }
  // The totals cover everything read from the file, so they can be higher than what the page shows
  // when items were omitted or cut.
  out += "</span></nav>\n<header><h1>" + f.name + "</h1>\n<p class=\"counts\">" + Num(f.texts) +
         " texts · " + Num(f.choices) + " choices · " + Num(f.pictures) + " pictures shown · " +
         Num(f.file_links) + " jumps and calls to other files</p>\n</header>\n<main>\n";
  if (!f.has_code) out += "<p class=\"note\">The database holds no code for this file.</p>\n";
  if (!f.error.empty()) {
    out += "<p class=\"error\">The code does not decode whole: shown up to the fault at " +
           Label(f.error_offset) + ".</p>\n";
  }
  // Moves forward only. That works because the anchors are sorted and the items come in the order
  // of the code.
  size_t next_anchor = 0;
  bool in_tags = false;
  // Has to run before any block is written, or the block would land inside the row of tags.
  // Calling it with no row open does nothing.
  const auto close_tags = [&] {
    if (in_tags) out += "</div>\n";
    in_tags = false;
  };
  // Writes the anchors not yet written up to `offset`. A jump may lead to a hidden instruction,
  // which has no item: an anchor at 0x40 is then placed before the next item shown, for instance
  // the one at 0x46.
  const auto anchors_up_to = [&](uint64_t offset) {
    while (next_anchor < f.anchors.size() && f.anchors[next_anchor] <= offset) {
      close_tags();
      const std::string l = Label(f.anchors[next_anchor++]);
      out += "<div class=\"anchor\" id=\"" + l + "\">" + l + "</div>\n";
    }
  };
  size_t cut = 0;  // items past the page's bytes
  for (const StoryItem& item : f.items) {
    // Tested before an item is added, so the page may pass the limit by the size of the last one.
    // From then on nothing is added in this loop, and all further items are only counted.
    if (out.size() > kStoryMaxPageBytes) {
      ++cut;
      continue;
    }
    // Comes before the item so that a link leads to just above it. An anchor in the middle of a
    // row of tags ends the row, and the next tag opens a new one.
    anchors_up_to(item.offset);
    if (IsTag(item.kind)) {
      if (!in_tags) out += "<div class=\"tags\">";
      in_tags = true;
      out += Item(s, f, item, show);
      continue;
    }
    close_tags();
    out += Item(s, f, item, show);
  }
  close_tags();
  if (f.omitted > 0) {
    out += "<p class=\"error\">" + Num(f.omitted) +
           " more instructions are not shown: a page shows at most " + Num(kStoryMaxItemsPerFile) +
           ", the site " + Num(kStoryMaxItems) + ".</p>\n";
  }
  if (cut > 0) {
    out += "<p class=\"error\">" + Num(cut) + " more items are not shown: a page holds about " +
           Num(kStoryMaxPageBytes >> 20) + " MiB.</p>\n";
  }
  // Writes the anchors behind the last item shown. This includes those of omitted or cut items, so
  // links to them still find their element.
  anchors_up_to(UINT64_MAX);
  // The top of the page only says where the code stops; the reason stands here, where the reader
  // arrives at that point.
  if (!f.error.empty()) {
    out += "<p class=\"error\">" + Label(f.error_offset) + ": " + HtmlText(f.error) + "</p>\n";
  }
  out += "</main>\n</body>\n</html>\n";
  return out;
}

std::string IndexPage(const Story& s, const ShowText& show) {
  size_t with_code = 0, texts = 0, choices = 0, shown = 0, links = 0;
  for (const StoryFile& f : s.files) {
    // Adds 1 for true and 0 for false.
    with_code += f.has_code;
    texts += f.texts;
    choices += f.choices;
    shown += f.pictures;
    links += f.file_links;
  }
  // Gathered from the items kept, while `texts` counts all message texts read. Once a cap was hit
  // the two cover different ranges.
  std::set<uint32_t> distinct;  // texts shown: messages and choice items
  for (const StoryFile& f : s.files) {
    for (const StoryItem& item : f.items) {
      // A reference that names no text does not count as a text shown.
      if (item.kind == StoryItemKind::kText && TextAt(s.texts, item.text_ref)) {
        distinct.insert(item.text_ref);
      }
      for (const StoryChoiceItem& c : item.choice) {
        if (TextAt(s.texts, c.text_ref)) distinct.insert(c.text_ref);
      }
    }
  }
  size_t used = 0;
  // Named records that are placeholders, damaged or missing are left out here but are part of
  // s.pictures.size().
  for (const StoryPicture& p : s.pictures) used += p.state == PictureState::kPicture;
  const std::string name = HtmlText(s.database_name);
  std::string out = Head("Story · " + name);
  out += "<header><h1>The story of the game</h1>\n<p class=\"counts\">scenario database “" + name +
         "”</p>\n</header>\n<main>\n<h2>Summary</h2>\n<dl class=\"summary\">\n";
  // Writes both strings as they are; the calls pass fixed words and numbers, which need no
  // escaping.
  const auto row = [&](const std::string& term, const std::string& value) {
    out += "<dt>" + term + "</dt><dd>" + value + "</dd>\n";
  };
  row("texts in the pool", Num(s.pool_texts));
  row("texts shown", Num(distinct.size()) + " different ones, in " + Num(texts) +
                         " message texts and the choices");
  row("choices", Num(choices));
  row("scenario files with code", Num(with_code) + " of " + Num(s.files.size()));
  row("picture fields", Num(shown));
  row("pictures used",
      Num(s.pictures.size()) + " records named, " + Num(used) + " of them pictures");
  row("pictures never shown",
      s.have_images ? Num(s.pictures_never_shown) + " of the " + Num(s.image_records) + " records"
                    : std::string("no image database"));
  row("placeholders shown", Num(s.placeholders_shown));
  row("jumps and calls to other files", Num(links));
  out += "</dl>\n";
  // Tests and states the full count, since the list stops at its cap; the heading then says how
  // many are listed.
  if (s.problem_count > 0) {
    out +=
        "<h2>Problems</h2>\n<p class=\"error\">" + Num(s.problem_count) + " problem(s) found" +
        (s.problem_count > s.problems.size() ? ", the first " + Num(s.problems.size()) + " listed"
                                             : std::string()) +
        ".</p>\n<ul class=\"problems\">\n";
    // Problem lines are plain text and are escaped only here.
    for (const std::string& p : s.problems) out += "<li>" + HtmlText(p) + "</li>\n";
    out += "</ul>\n";
  }
  // The count decides and not the list, for the same reason as with the problems.
  if (s.unplaced_count > 0) {
    out += "<h2>Texts outside the story</h2>\n<p class=\"note\">" + Num(s.unplaced_count) +
           " text(s) of the pool that no instruction shows as the code is read here: the "
           "output code can be read in more than one way where a choice's items or a "
           "choice without a list could also be other bytes, and the reading kept is not "
           "always the one written" +
           (s.unplaced_count > s.unplaced.size() ? " (the first " + Num(s.unplaced.size()) + ")"
                                                 : std::string()) +
           ".</p>\n<ul class=\"unplaced\">\n";
    for (uint32_t ref : s.unplaced) {
      // The references were taken from the pool itself; value_or keeps the list item, empty,
      // should one name no text.
      out += "<li title=\"text " + Printf("0x%06X", ref) + "\">" +
             ShownText(s, ref, show).value_or("") + "</li>\n";
    }
    out += "</ul>\n";
  }
  out +=
      "<h2>Scenario files</h2>\n<table>\n<thead><tr><th>#</th><th>file</th><th>texts</th>"
      "<th>choices</th><th>pictures</th><th>other files</th><th></th></tr></thead>\n<tbody>\n";
  for (const StoryFile& f : s.files) {
    // The first reason that holds wins, so a file that both stops at a fault and has omitted items
    // says "stops early".
    const std::string note = !f.has_code        ? "no code"
                             : !f.error.empty() ? "stops early"
                             : f.omitted > 0    ? "cut short"
                                                : "";
    // The number shown counts from 1, the same as a scenario reference in the code.
    out += "<tr><td>" + Num(f.table_index + 1) + "</td><td><a href=\"" + PageOf(f.table_index) +
           "\">" + f.name + "</a></td><td>" + Num(f.texts) + "</td><td>" + Num(f.choices) +
           "</td><td>" + Num(f.pictures) + "</td><td>" + Num(f.file_links) + "</td><td>" + note +
           "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace

size_t StorySiteFiles(const Story& story) {
  // One page per scenario file, and the style sheet and the index before them.
  return story.files.size() + 2;
}

SiteFile StorySiteFile(const Story& story, size_t i, const ShowText& show) {
  if (i == 0) return {"style.css", kStyle};
  if (i == 1) return {"index.html", IndexPage(story, show)};
  // Index 2 is the first scenario file. An index past the last page makes at() throw
  // std::out_of_range.
  const StoryFile& f = story.files.at(i - 2);
  return {PageOf(f.table_index), FilePage(story, f, show)};
}

std::vector<SiteFile> StorySite(const Story& story, const ShowText& show) {
  std::vector<SiteFile> site;
  // Keeps all pages in memory together; a caller that calls StorySiteFile in a loop holds one at a
  // time.
  for (size_t i = 0; i < StorySiteFiles(story); ++i) site.push_back(StorySiteFile(story, i, show));
  return site;
}

}  // namespace zodader
