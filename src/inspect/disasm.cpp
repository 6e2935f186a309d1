#include "inspect/disasm.h"

#include <cstdio>
#include <set>

#include "common/characters.h"
#include "image/image_names.h"
#include "scenario/scenario_names.h"
#include "seendb/instructions.h"
#include "seendb/layout.h"

namespace zodader {
namespace {

std::string Printf(const char* format, uint32_t v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The output table's name of the opcode, "?" for a byte that is none.
const char* Mnemonic(uint8_t op) {
  const seendb::OutRow* row = seendb::OutputRowFor(op);
  return row != nullptr ? row->mnemonic : "?";
}

}  // namespace

std::string PictureReferenceName(uint32_t value) {
  if (value == 0) return "?";
  if (value >= kConstantStringBase) return Printf("@0x%04X", value - kConstantStringBase);
  if (value <= kImageNameCount) return std::string(StripImageMarker(ImageNameTable[value - 1]));
  return Printf("picture#%u", value);
}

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
    if (!only.empty() && !EqualsIgnoringAsciiCase(name, only)) continue;
    std::vector<std::span<const uint8_t>> records;
    for (size_t r : f.records) records.push_back(db.records[r]);
    const ParsedFile parsed = ParseOutputFile(records, layout.texts);
    // Without a whole decoding, show what decodes up to the fault.
    const DecodedFile file =
        parsed.file.ok() ? parsed.file : DecodeOutputFile(records, {layout.texts, {}, {}});
    FileListing listing;
    listing.file = std::string(name);
    listing.error = parsed.file.error;
    std::set<uint32_t> targets;
    for (const OutInstruction& ins : file.instructions) {
      for (const OutField& field : ins.fields) {
        if (field.kind == OutKind::kAddress) targets.insert(field.value);
      }
    }
    for (const OutInstruction& ins : file.instructions) {
      if (file.marker && ins.offset == *file.marker) {
        listing.lines.push_back(Printf("  ; second code record from 0x%06X", ins.offset));
      }
      if (targets.count(ins.offset) != 0) listing.lines.push_back(Printf("L%06X:", ins.offset));
      std::string line = Printf("  %06X  ", ins.offset);
      line += DescribeInstruction(ins, layout.texts, show);
      listing.lines.push_back(std::move(line));
    }
    if (!listing.error.empty()) {
      listing.lines.push_back(Printf("  %06X  ; ", parsed.file.error_offset) + listing.error);
    }
    out.push_back(std::move(listing));
  }
  return out;
}

}  // namespace zodader
