/*
 * Turns the scenario database's output code into readable lines. Disassemble maps the records to
 * scenario files, parses each selected file, collects the addresses its instructions refer to, and
 * then writes the lines with labels at those addresses. DescribeInstruction makes the text of a
 * single instruction from its typed fields and leaves out the offset, so it can serve other
 * callers too. Where a number or reference names nothing known, the raw value is printed in its
 * place.
 */
#include "inspect/disasm.h"

#include <cstdio>
#include <set>

#include "common/characters.h"
#include "image/image_names.h"
#include "scenario/scenario_names.h"

namespace zodader {
namespace {

// The format must use exactly one conversion, for an unsigned 32-bit value. Output beyond 95
// characters is cut off.
std::string Printf(const char* format, uint32_t v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// A short name for every opcode the output holds.
const char* Mnemonic(uint8_t op) {
  switch (op) {
    case 0x01:
      return "wait-key";
    case 0x0B:
      return "picture";
    case 0x0E:
      return "music";
    case 0x15:
      return "if";
    case 0x16:
      return "scenario";
    case 0x18:
      return "text-colour";
    case 0x19:
      return "wait";
    case 0x1B:
      return "call";
    case 0x1C:
      return "jump";
    case 0x1D:
      return "call-table";
    case 0x1E:
      return "jump-table";
    case 0x37:
      return "bit-set";
    case 0x39:
      return "bit-copy";
    case 0x56:
      return "random";
    case 0x57:
      return "random-range";
    case 0x58:
      return "choice";
    case 0x59:
      return "string";
    case 0x5B:
      return "flags-set";
    case 0x5C:
      return "flags-range";
    case 0x5D:
      return "bits-range";
    case 0x5F:
      return "sum";
    case 0xFC:
      return "text-wait";
    case 0xFD:
      return "name-text-wait";
    case 0xFE:
      return "text";
    case 0xFF:
      return "name-text";
    default:
      break;
  }
  // Two runs of opcodes share one name each; the opcode number that DescribeInstruction prints in
  // front tells them apart.
  if (op >= 0x3B && op <= 0x43) return "flag-op";
  if (op >= 0x49 && op <= 0x51) return "flag-flag-op";
  return "?";
}

}  // namespace

std::string PictureReferenceName(uint32_t value) {
  if (value == 0) return "?";
  // From 0x8000 up the value is an offset into constant strings and not a picture number: 0x8012
  // gives "@0x0012".
  if (value >= 0x8000) return Printf("@0x%04X", value - 0x8000);
  // Picture numbers count from 1, so picture 1 is entry 0 of the table. Zero was returned above,
  // which keeps the subtraction from wrapping.
  if (value <= kImageNameCount) return std::string(StripImageMarker(ImageNameTable[value - 1]));
  return Printf("picture#%u", value);
}

// Fields are written in the order they were decoded, each after a space: opcode 0x1C with address
// 0x123 gives "1C jump L000123".
std::string DescribeInstruction(const OutInstruction& ins, const TextRecords& texts,
                                const ShowText& show) {
  std::string s = Printf("%02X ", ins.opcode);
  s += Mnemonic(ins.opcode);
  for (const OutField& f : ins.fields) {
    s += ' ';
    switch (f.kind) {
      case OutKind::kByte:
        s += Printf("0x%02X", f.value);
        break;
      case OutKind::kValue:
        s += std::to_string(f.value);
        break;
      case OutKind::kPicture:
        s += PictureReferenceName(f.value);
        break;
      case OutKind::kScenario:
        // Scenario numbers also count from 1. Zero and numbers past the table are printed as they
        // are, because the looser parse lets them through.
        s += f.value >= 1 && f.value <= ScenarioNameTable.size()
                 ? std::string(ScenarioNameTable[f.value - 1])
                 : Printf("scenario#%u", f.value);
        break;
      case OutKind::kTextRef: {
        const auto text = TextAt(texts, f.value);
        if (text) {
          s += '"';
          s += show(*text);
          s += '"';
        } else {
          // The reference names no text start, so there are no bytes to show; the reference itself
          // is kept visible.
          s += Printf("text@0x%06X(none)", f.value);
        }
        break;
      }
      case OutKind::kAddress:
        s += Printf("L%06X", f.value);
        break;
    }
  }
  return s;
}

std::vector<FileListing> Disassemble(const Database& db, std::string_view only,
                                     const ShowText& show) {
  std::vector<FileListing> out;
  const ScenarioLayout layout = MapScenarioRecords(db);
  for (const auto& f : layout.files) {
    const std::string_view name = ScenarioNameTable[f.table_index];
    // An empty `only` selects every file.
    if (!only.empty() && !EqualsIgnoringAsciiCase(name, only)) continue;
    std::vector<std::span<const uint8_t>> records;
    for (size_t r : f.records) records.push_back(db.records[r]);
    const ParsedFile parsed = ParseOutputFile(records, layout.texts);
    // Without a whole decoding, show what decodes up to the fault.
    const DecodedFile file =
        parsed.file.ok() ? parsed.file : DecodeOutputFile(records, {layout.texts, {}, {}});
    FileListing listing;
    listing.file = std::string(name);
    // The error is that of the parse, even when the lines come from the plain decoding, which may
    // stop at a different place.
    listing.error = parsed.file.error;
    // Targets are gathered in a pass of their own, because a backward jump needs its label above
    // lines that come before the jump.
    std::set<uint32_t> targets;
    for (const OutInstruction& ins : file.instructions) {
      for (const OutField& field : ins.fields) {
        if (field.kind == OutKind::kAddress) targets.insert(field.value);
      }
    }
    for (const OutInstruction& ins : file.instructions) {
      // The marker's value is the file offset of the code right behind it, so it equals the offset
      // of the second record's first instruction.
      if (file.marker && ins.offset == *file.marker) {
        listing.lines.push_back(Printf("  ; second code record from 0x%06X", ins.offset));
      }
      // Only an instruction's first byte can get a label; a target that falls inside an
      // instruction has none in the listing.
      if (targets.count(ins.offset) != 0) listing.lines.push_back(Printf("L%06X:", ins.offset));
      std::string line = Printf("  %06X  ", ins.offset);
      line += DescribeInstruction(ins, layout.texts, show);
      listing.lines.push_back(std::move(line));
    }
    if (!listing.error.empty()) {
      // The message is joined on outside Printf, whose buffer would cut a long one.
      listing.lines.push_back(Printf("  %06X  ; ", parsed.file.error_offset) + listing.error);
    }
    out.push_back(std::move(listing));
  }
  return out;
}

}  // namespace zodader
