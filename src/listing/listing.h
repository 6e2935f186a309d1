// The developer listing of the scenario files (seen.dmp): a header per file and
// one entry per instruction with its offset, opcode, operands and comment.
//
// The listing walks every file from offset 0x63, whatever its entry count, over
// a zero-filled buffer of kScenarioFileBytes bytes, and prints each instruction
// from the operands of the shared decoder (listing flavour). Text is Shift-JIS;
// the functions here write LF line ends, and the file writer turns every line
// feed into CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job/context.h"
#include "scenario/catalogue.h"

namespace zodader {

// What listing the code met that the user is told about: every expression
// that does not close is worth one "level!=0" message.
struct ListingNotices {
  int unclosed_expressions = 0;
  std::vector<uint32_t> unclosed_at;  // the file offsets of their instructions
};

// Appends the entry of one decoded instruction (listing flavour) to `out`,
// ending with its line feed. `data` is the buffer it was decoded from. Counts
// an expression that does not close in `notices` (when not null). Returns
// false when a format did not fit the decoded operands (which the catalogue's
// layouts rule out); the entry is written all the same.
bool ListInstruction(std::span<const uint8_t> data, const Instruction& ins, ListingNotices* notices,
                     std::string& out);

// Appends the listing of one scenario file: the header with `name` and the size
// `loaded` - 0x63 (unsigned 32-bit), then every instruction from offset 0x63
// up to the end of the code. `buffer` holds the file's first `loaded` bytes and
// zeros behind them (kScenarioFileBytes bytes; a shorter buffer is read as far
// as it goes). An instruction that would run past the buffer ends the listing.
void ListScenarioFile(std::span<const uint8_t> buffer, size_t loaded, std::string_view name,
                      ListingNotices* notices, std::string& out);

// The same for file bytes in memory: copies at most kScenarioFileBytes of them
// into a zero-filled buffer and lists that.
std::string ListScenarioBytes(std::span<const uint8_t> file, std::string_view name,
                              ListingNotices* notices = nullptr);

// Every line feed as CR LF, as the listing file holds it.
std::string ToCrLf(std::string_view text);

// Where seen.dmp goes: the folder above the output folder (absolute, lexically
// normal, without a trailing separator).
std::filesystem::path ListingPathFor(const std::filesystem::path& output_folder);

// Reads the scenario file NAME.TXT into the buffer: the number of bytes read, or
// nullopt when there is no such file.
using ScenarioFileReader =
    std::function<std::optional<size_t>(std::string_view file_name, std::span<uint8_t> buffer)>;

// Lists the 77 files NAME.TXT that `read` gives in ScenarioNameTable order into
// seen.dmp, reporting 1000 * k / 77 after the k-th file and ending after the
// file in progress on a cancel (the files listed so far make the new seen.dmp).
// A file that cannot be read is listed as empty. seen.dmp is replaced only by a
// complete write; when it cannot be written the summary says so (not written,
// with the system's error number) and the previous one stays. Shows no message:
// the expressions that do not close come back in the summary too, and the
// caller shows them, then the failure ("seen.dmpの作成に失敗しました").
ScenarioSummary DumpScenarioListing(const ConversionContext& ctx, const ScenarioFileReader& read);

}  // namespace zodader
