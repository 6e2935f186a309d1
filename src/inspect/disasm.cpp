/*
 * Renders the scenario code of a database as a listing. Each selected file is normally decoded
 * twice: the first pass only collects jump targets, the second hands out labels and instructions,
 * since a jump may point back to a line already handed out. Lines go to the caller's sink as they
 * are made, and the overload that returns listings is itself such a sink. When no whole decoding
 * exists, a plain front-to-back decoding supplies the lines.
 */
#include "inspect/disasm.h"

#include <cstdio>
#include <optional>
#include <span>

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
  // References count from 1: value 1 is table entry 0.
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
        // One-based as well, but 0 has no special form here and comes out as scenario#0.
        s += f.value >= 1 && f.value <= ScenarioNameTable.size()
                 ? std::string(ScenarioNameTable[f.value - 1])
                 : Printf("scenario#%u", f.value);
        break;
      case OutKind::kTextRef: {
        // The low 16 bits are the offset, the bits above them the text record: 0x010020 is offset
        // 0x20 of record 1. Anything but the start of a terminated text gives none.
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

size_t Disassemble(const Database& db, std::string_view only, const ShowText& show,
                   const ListingSink& sink) {
  size_t listed = 0;
  const ScenarioLayout layout = MapScenarioRecords(db);
  for (const auto& f : layout.files) {
    const std::string_view name = ScenarioNameTable[f.table_index];
    if (!only.empty() && !EqualsIgnoringAsciiCase(name, only)) continue;
    ++listed;
    sink.begin(std::string(name));
    std::vector<std::span<const uint8_t>> records;
    std::string too_large;
    size_t total = 0;
    for (size_t r : f.records) {
      records.push_back(db.records[r]);
      total += db.records[r].size();
      if (db.records[r].size() > kCodeAreaBytes && too_large.empty()) {
        too_large = "code record " + std::to_string(r) + " of " +
                    std::to_string(db.records[r].size()) + " bytes, more than the " +
                    std::to_string(kCodeAreaBytes >> 20) +
                    " MiB of code the converter writes at most: not decoded";
      }
    }
    // begin has already run, so end must still follow; the file counts as listed.
    if (!too_large.empty()) {
      sink.line("  ; " + too_large);
      sink.end(too_large);
      continue;
    }
    // The jump targets first, then the lines: two readings, nothing kept but
    // a bit per code byte.
    std::vector<bool> targets(total + 1, false);
    // The one extra bit covers a target just behind the last byte; larger addresses are dropped. A
    // label line appears only where an instruction starts.
    const auto mark = [&targets](const OutInstruction& ins) {
      for (const OutField& field : ins.fields) {
        if (field.kind == OutKind::kAddress && field.value < targets.size()) {
          targets[field.value] = true;
        }
      }
    };
    // emit captures this by reference and sees the value set between the passes. Behind a first
    // record of 0x100 bytes a valid marker is 0x104, because its own four bytes count in the
    // offsets.
    std::optional<uint32_t> marker;
    const auto emit = [&](const OutInstruction& ins) {
      if (marker && ins.offset == *marker) {
        sink.line(Printf("  ; second code record from 0x%06X", ins.offset));
      }
      if (ins.offset < targets.size() && targets[ins.offset]) {
        sink.line(Printf("L%06X:", ins.offset));
      }
      sink.line(Printf("  %06X  ", ins.offset) + DescribeInstruction(ins, layout.texts, show));
    };
    InstructionStarts starts;
    // Visits instructions only once every record decodes whole, so after a failure no target is
    // marked yet and the fallback marks its own.
    const DecodedFile parsed = ParseOutputFile(records, layout.texts, mark, starts);
    if (parsed.ok()) {
      marker = parsed.marker;
      ParseOutputFile(records, layout.texts, emit, starts);
    } else {
      // Without a whole decoding, show what decodes up to the fault.
      marker = DecodeOutputFile(records, {layout.texts, {}, {}}, mark).marker;
      DecodeOutputFile(records, {layout.texts, {}, {}}, emit);
      sink.line(Printf("  %06X  ; ", parsed.error_offset) + parsed.error);
    }
    sink.end(parsed.error);
  }
  return listed;
}

std::vector<FileListing> Disassemble(const Database& db, std::string_view only,
                                     const ShowText& show) {
  std::vector<FileListing> out;
  ListingSink sink;
  // begin must come first for each file, because line and end write to the last listing.
  sink.begin = [&out](const std::string& file) { out.push_back({file, {}, {}}); };
  sink.line = [&out](const std::string& line) { out.back().lines.push_back(line); };
  sink.end = [&out](const std::string& error) { out.back().error = error; };
  Disassemble(db, only, show, sink);
  return out;
}

}  // namespace zodader
