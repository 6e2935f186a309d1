// The output code of the scenario database as text: one instruction a line with
// its file-relative code offset, a label line at every jump target, texts shown
// through the caller's conversion, pictures and scenario files by name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/database.h"

namespace zodader {

// Turns a text's Shift-JIS bytes into what is shown (UTF-8, or the bytes).
using ShowText = std::function<std::string(std::string_view)>;

// The name of the picture a reference names: the table's name, "?" for 0, a
// constant string "@0x0012".
std::string PictureReferenceName(uint32_t value);

// One output instruction as text, without its offset: "jump L000123",
// "text \"...\"", "0x37 5 12".
std::string DescribeInstruction(const OutInstruction& ins, const TextRecords& texts,
                                const ShowText& show);

struct FileListing {
  std::string file;                // the scenario file's name
  std::vector<std::string> lines;  // "L000123:" labels and "  000123  jump L000140"
  std::string error;               // the decoding's problem, when it stops early
};

// Every scenario file with code records, or only `only` (a name such as
// SEEN163, letter case ignored) when it is not empty.
std::vector<FileListing> Disassemble(const Database& db, std::string_view only,
                                     const ShowText& show);

// The same handed out line by line, so that the memory needed does not grow
// with the code: `begin` for each file, `line` for each of its lines, `end`
// with the decoding's problem (empty when none). A code record larger than the
// converter writes is not decoded: its file has no lines and that problem.
struct ListingSink {
  std::function<void(const std::string& file)> begin;
  std::function<void(const std::string& line)> line;
  std::function<void(const std::string& error)> end;
};
// The number of files listed.
size_t Disassemble(const Database& db, std::string_view only, const ShowText& show,
                   const ListingSink& sink);

}  // namespace zodader
