/*
 * Unpacks a scenario archive held in memory into a working folder and keeps the start of each
 * unpacked file in memory for later lookups. WalkScenarioArchive drives the work: it steps through
 * the directory, asks the caller's stop and wanted hooks, gives wanted blocks to UnpackBlock and
 * hands the result to visit. Extraction walks the same bytes twice, first through
 * ChooseArchiveEntries to settle which of several like-named entries counts, then to unpack and
 * write. One output buffer serves a whole walk, so a visitor must copy what it keeps.
 * CheckArchiveLayout stands apart and judges the layout without unpacking.
 */
#include "scenario/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "common/characters.h"
#include "common/files.h"

namespace zodader {
namespace {

// The caller must have made sure that at + 3 lies inside `bytes`; no bound is checked here.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
  // Each byte is widened before its shift: a byte of 0x80 or more shifted by 24 as a plain int
  // would run into the sign bit.
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

int32_t ReadI32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<int32_t>(ReadU32(bytes, at));
}

// A name for a diagnostic line: printable ASCII as it is, every other byte as \xNN.
std::string Printable(std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5c, so a name holding the literal text \x41 cannot be
    // mistaken for an escaped byte.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

}  // namespace

std::string_view DescribeRefusal(ArchiveRefusal refusal) {
  switch (refusal) {
    case ArchiveRefusal::kNone:
      return "accepted";
    case ArchiveRefusal::kArchiveTooShort:
      return "the archive is too short to hold its entry count";
    case ArchiveRefusal::kNegativeCount:
      return "the entry count is negative";
    case ArchiveRefusal::kDirectoryTooLong:
      return "the directory runs past the end of the archive";
    case ArchiveRefusal::kBadName:
      return "the name is not a plain file name";
    case ArchiveRefusal::kBlockOutside:
      return "the block header lies past the end of the archive";
    case ArchiveRefusal::kPackedSizeOutside:
      return "the packed block runs past the end of the archive";
    case ArchiveRefusal::kUnpackedTooLarge:
      // The text spells out kMaxUnpackedSize, so the two have to change together.
      return "the unpacked size is over 1 MiB";
    case ArchiveRefusal::kReferenceBeforeStart:
      return "a back reference reaches before the start of the file";
    case ArchiveRefusal::kOutputTooSmall:
      return "the output buffer is too small";
  }
  // Reached only by a value that is none of the enumerators; the switch has a case for each of
  // them.
  return "refused";
}

namespace {

// The header checks both unpackers make; the unpacked size when they pass.
UnpackResult CheckBlock(std::span<const uint8_t> block, std::span<uint8_t> output) {
  // Must come first: the reads at 8 and 12 rely on a full header being there.
  if (block.size() < kBlockHeaderSize) return {ArchiveRefusal::kBlockOutside, 0};
  const uint32_t unpacked = ReadU32(block, 8);
  const int32_t packed = ReadI32(block, 12);
  if (unpacked > kMaxUnpackedSize) return {ArchiveRefusal::kUnpackedTooLarge, 0};
  // The sign test guards the cast, which would turn a negative size into a huge one. Zero and
  // negative sizes pass and later give an empty stream.
  if (packed > 0 && static_cast<size_t>(packed) > block.size()) {
    return {ArchiveRefusal::kPackedSizeOutside, 0};
  }
  // A reference may start one byte below the unpacked size and write 17, so an unpacked size of
  // 100 needs 116 bytes of output.
  if (output.size() < static_cast<size_t>(unpacked) + kUnpackSlack - 1) {
    return {ArchiveRefusal::kOutputTooSmall, 0};
  }
  return {ArchiveRefusal::kNone, unpacked};
}

// A whole group (flag byte and eight items) takes at most 17 stream bytes and
// gives at most 8 x 17 output bytes; the wide copies below read and write at
// most 32 bytes from the start of an item (a literal is copied from the stream
// as a reference is from the output, to spare a branch per item).
constexpr size_t kGroupInputMax = 1 + 8 * 2;
// Seven references after the flag byte put the eighth item at offset 15, and a 32-byte read from
// there ends at 47.
constexpr size_t kGroupInputRead = 1 + 7 * 2 + 32;
// The eighth item starts at most 7 x 17 = 119 bytes on, and its 32-byte write ends at 151.
constexpr size_t kGroupOutputRoom = 7 * kUnpackSlack + 32;

// Copies `length` (2..17) bytes from `distance` (>= 1) bytes back, as a byte by
// byte copy would, writing up to 32 bytes from `out` on. A chunk of at most
// `distance` bytes only reads bytes written before it.
inline void CopyBack(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* from = out - distance;
  if (distance >= 16) {
    std::memcpy(out, from, 16);
    std::memcpy(out + 16, from + 16, 16);
  } else if (distance >= 8) {
    // Three chunks of 8 cover the longest length, 17. Their order matters: at distance 8 the
    // second chunk reads what the first has just written.
    std::memcpy(out, from, 8);
    std::memcpy(out + 8, from + 8, 8);
    std::memcpy(out + 16, from + 16, 8);
  } else {
    for (size_t i = 0; i < length; ++i) out[i] = from[i];
  }
}

}  // namespace

// The wide path and the item path share `in`, `out` and `remaining`. The wide path runs only
// between groups and leaves flag_bits at 0, so either path can take the next group.
UnpackResult UnpackBlock(std::span<const uint8_t> block, std::span<uint8_t> output) {
  const UnpackResult checked = CheckBlock(block, output);
  if (!checked.ok()) return checked;
  const auto unpacked = static_cast<uint32_t>(checked.unpacked_size);
  const int32_t packed = ReadI32(block, 12);

  const uint8_t* in = block.data() + kBlockHeaderSize;
  // The end of the whole block, not of the packed stream, which `remaining` tracks. Reads are
  // bounded by this pointer.
  const uint8_t* const in_end = block.data() + block.size();
  uint8_t* const out_begin = output.data();
  uint8_t* out = out_begin;
  uint8_t* const out_goal = out_begin + unpacked;
  // Signed, so a packed size of 10 gives -6: the loop never runs and the file comes out as all
  // zeros.
  int64_t remaining = static_cast<int64_t>(packed) - static_cast<int64_t>(kBlockHeaderSize);
  unsigned flags = 0;
  int flag_bits = 0;

  while (remaining > 0) {
    // A group that starts well inside the stream, the block and the output
    // (signed distances: a whole reference may have carried the output past
    // its goal): none of the item loop's end checks can stop it, and every
    // copy stays below the unpacked size.
    if (flag_bits == 0 && remaining >= static_cast<int64_t>(kGroupInputMax) &&
        in_end - in >= static_cast<std::ptrdiff_t>(kGroupInputRead) &&
        out_goal - out >= static_cast<std::ptrdiff_t>(kGroupOutputRoom)) {
      unsigned group = *in++;
      const uint8_t* const group_start = in - 1;
      // Eight literals are the flag byte and 8 data bytes, 9 in all, and need no decoding per
      // item.
      if (group == 0xFF) {  // eight literals
        std::memcpy(out, in, 8);
        out += 8;
        in += 8;
        remaining -= 9;
        continue;
      }
      for (int k = 0; k < 8; ++k, group <<= 1) {
        const bool literal = (group & 0x80) != 0;
        // Read for a literal too, where it goes unused; the room checked before the group covers
        // the extra byte.
        const unsigned w = static_cast<unsigned>(in[0]) | static_cast<unsigned>(in[1]) << 8;
        // For w = 0x0123 the length is 3 + 2 = 5 and the distance 0x12 + 1 = 19.
        const size_t length = literal ? 1 : (w & 0xF) + 2;
        const size_t distance = literal ? 0 : (w >> 4) + 1;
        // A literal has distance 0 and so never fails here. A reference as the very first item
        // always does, since nothing has been written yet.
        if (distance > static_cast<size_t>(out - out_begin)) {
          return {ArchiveRefusal::kReferenceBeforeStart, 0};
        }
        const uint8_t* const from = literal ? in : out - distance;
        in += literal ? 1 : 2;
        // Copies more than `length` bytes on purpose. The surplus is overwritten by later items or
        // by the zero fill at the end.
        if (literal || distance >= 16) {
          std::memcpy(out, from, 16);
          std::memcpy(out + 16, from + 16, 16);
        } else {
          CopyBack(out, distance, length);
        }
        out += length;
      }
      remaining -= in - group_start;
      continue;
    }
    // Near an end: item by item, with every check.
    if (out >= out_goal) break;
    if (flag_bits == 0) {
      if (in == in_end) break;
      flags = *in++;
      --remaining;
      flag_bits = 8;
    }
    if (flags & 0x80) {
      if (in == in_end) break;
      *out++ = *in++;
      --remaining;
    } else {
      // A lone last byte cannot form a reference, so the stream ends there and the zero fill
      // completes the file.
      if (in_end - in < 2) break;
      const unsigned w = static_cast<unsigned>(in[0]) | static_cast<unsigned>(in[1]) << 8;
      in += 2;
      remaining -= 2;
      const size_t length = (w & 0xF) + 2;
      const size_t distance = (w >> 4) + 1;
      if (distance > static_cast<size_t>(out - out_begin)) {
        return {ArchiveRefusal::kReferenceBeforeStart, 0};
      }
      // out < out_goal here, so out + 17 stays within unpacked + 16 bytes.
      const uint8_t* from = out - distance;
      // Has to go byte by byte, because source and target may overlap: distance 1 with length 5
      // repeats the last byte five times.
      for (size_t i = 0; i < length; ++i) *out++ = *from++;
    }
    flags = (flags << 1) & 0xFF;
    --flag_bits;
  }

  // Also clears any surplus the wide copies left between `out` and the goal.
  if (out < out_goal) std::fill(out, out_goal, uint8_t{0});
  return {ArchiveRefusal::kNone, unpacked};
}

// The colon is refused because on Windows it marks a drive or a stream: joining "C:x" to a folder
// could leave that folder.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  }
  return true;
}

ArchiveLayout CheckArchiveLayout(std::span<const uint8_t> archive, uint64_t file_size) {
  ArchiveLayout layout;
  // The larger of the two, so a file_size below the bytes in hand cannot make those bytes count as
  // outside.
  const uint64_t size = std::max<uint64_t>(file_size, archive.size());
  const auto fault = [&layout](ArchiveRefusal refusal, std::string detail) {
    layout.refusal = refusal;
    layout.detail = std::move(detail);
    return layout;
  };
  if (archive.size() < kArchiveHeaderSize) {
    return fault(ArchiveRefusal::kArchiveTooShort,
                 "the file is " + std::to_string(archive.size()) + " bytes, too short for the " +
                     std::to_string(kArchiveHeaderSize) + "-byte header");
  }
  const int32_t count = ReadI32(archive, 16);
  if (count < 0) {
    return fault(ArchiveRefusal::kNegativeCount,
                 "the entry count is negative (" + std::to_string(count) + ")");
  }
  // Computed in 64 bits, since a count near 2^31 times 32 would overflow 32. Three entries end at
  // 32 + 96 = 128.
  const uint64_t directory_end =
      kArchiveHeaderSize + static_cast<uint64_t>(count) * kArchiveEntrySize;
  if (directory_end > archive.size()) {
    return fault(ArchiveRefusal::kDirectoryTooLong,
                 "the directory of " + std::to_string(count) + " entries ends at byte " +
                     std::to_string(directory_end) + ", past the end of the " +
                     (archive.size() < size ? "bytes read (" : "file (") +
                     std::to_string(archive.size()) + " bytes)");
  }
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    const size_t record = kArchiveHeaderSize + i * kArchiveEntrySize;
    const uint64_t offset = ReadU32(archive, record + 16);
    const auto* name_field = reinterpret_cast<const char*>(archive.data() + record);
    const std::string name = Printable(std::string_view(
        name_field, static_cast<size_t>(std::find(name_field, name_field + kArchiveNameSize, '\0') -
                                        name_field)));
    const std::string which = "entry " + std::to_string(i) + " (" + name + ")";
    // Set before the checks, so that a fault returns with the index of its entry; it goes back to
    // 0 when all pass.
    layout.entry = i;
    if (offset + kBlockHeaderSize > size) {
      return fault(ArchiveRefusal::kBlockOutside,
                   which + " has its block at byte " + std::to_string(offset) +
                       ", outside the file (" + std::to_string(size) + " bytes)");
    }
    if (offset + kBlockHeaderSize > archive.size()) continue;  // past the bytes read
    const int32_t packed = ReadI32(archive, offset + 12);
    if (packed > 0 && offset + static_cast<uint64_t>(packed) > size) {
      return fault(ArchiveRefusal::kPackedSizeOutside,
                   which + " has a packed block of " + std::to_string(packed) +
                       " bytes that runs past the end of the file (" + std::to_string(size) +
                       " bytes)");
    }
  }
  layout.entry = 0;
  return layout;
}

ArchiveWalk WalkScenarioArchive(std::span<const uint8_t> archive, std::span<uint8_t> entry_buffer,
                                const std::function<void(const ArchiveEntryView&)>& visit,
                                const WalkControl& control) {
  ArchiveWalk walk;
  // Only the count, bytes 16 to 19, is needed here; the directory check below covers the rest.
  if (archive.size() < 20) {
    walk.refusal = ArchiveRefusal::kArchiveTooShort;
    return walk;
  }
  walk.entry_count = ReadI32(archive, 16);
  // A count of zero or less ends the walk without a refusal; entry_count still shows the stored
  // value.
  if (walk.entry_count <= 0) return walk;
  const uint64_t directory_end =
      kArchiveHeaderSize + static_cast<uint64_t>(walk.entry_count) * kArchiveEntrySize;
  if (directory_end > archive.size()) {
    walk.refusal = ArchiveRefusal::kDirectoryTooLong;
    return walk;
  }

  for (size_t i = 0; i < static_cast<size_t>(walk.entry_count); ++i) {
    if (control.stop && control.stop()) {
      walk.stopped = true;
      break;
    }
    const size_t record = kArchiveHeaderSize + i * kArchiveEntrySize;
    const auto* name_field = reinterpret_cast<const char*>(archive.data() + record);
    const size_t name_length = static_cast<size_t>(
        std::find(name_field, name_field + kArchiveNameSize, '\0') - name_field);
    ArchiveEntryView view;
    view.index = i;
    view.raw_name = std::string_view(name_field, name_length);
    const uint32_t offset = ReadU32(archive, record + 16);

    // A length of 16 means the field has no NUL. Such names are refused before `wanted` is asked,
    // so they reach `visit` even when the caller wants nothing.
    if (name_length == kArchiveNameSize || !IsPlainFileName(view.raw_name)) {
      view.refusal = ArchiveRefusal::kBadName;
    } else if (control.wanted && !control.wanted(i, view.raw_name)) {
      ++walk.entries_not_wanted;
      continue;
    } else if (static_cast<uint64_t>(offset) + kBlockHeaderSize > archive.size()) {
      view.refusal = ArchiveRefusal::kBlockOutside;
    } else {
      // The block is passed up to the end of the archive, because its last item may read past the
      // packed size.
      const UnpackResult result = UnpackBlock(archive.subspan(offset), entry_buffer);
      view.refusal = result.refusal;
      if (result.ok()) view.bytes = entry_buffer.first(result.unpacked_size);
    }
    visit(view);
    ++walk.entries_visited;
  }
  return walk;
}

ParsedArchive ParseScenarioArchive(std::span<const uint8_t> archive) {
  ParsedArchive parsed;
  const EntryBuffer buffer;
  const ArchiveWalk walk =
      WalkScenarioArchive(archive, buffer.span(), [&](const ArchiveEntryView& e) {
        // Name and bytes are copied, as the buffer behind the view is reused for the next entry.
        parsed.entries.push_back({std::string(e.raw_name), e.refusal,
                                  std::vector<uint8_t>(e.bytes.begin(), e.bytes.end())});
      });
  parsed.refusal = walk.refusal;
  parsed.entry_count = walk.entry_count;
  return parsed;
}

std::filesystem::path FindScenarioArchive(const std::filesystem::path& game_folder) {
  if (auto found = FindPathIgnoringCase(game_folder, "dat/seen.txt")) return *found;
  return game_folder / "dat" / "seen.txt";
}

std::optional<std::vector<uint8_t>> ReadScenarioArchive(const std::filesystem::path& game_folder) {
  return ReadFileUpTo(FindScenarioArchive(game_folder), kArchiveReadLimit);
}

// Keys of the chosen and extracted maps are made here, so a lookup has to fold its name the same
// way.
std::string FoldedEntryName(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = AsciiUpper(c);
  return key;
}

std::map<std::string, ChosenEntry> ChooseArchiveEntries(
    std::span<const uint8_t> archive, const std::function<bool(std::string_view)>& wanted) {
  std::map<std::string, ChosenEntry> chosen;
  WalkControl names_only;
  names_only.wanted = [&](size_t index, std::string_view name) {
    if (!wanted || wanted(name)) {
      // try_emplace keeps the first spelling while `last` moves on: "Seen01.txt" at 2 and
      // "SEEN01.TXT" at 5 give that first name with last = 5.
      chosen.try_emplace(FoldedEntryName(name), ChosenEntry{index, std::string(name)})
          .first->second.last = index;
    }
    // Turning every entry down keeps the walk from unpacking, which is why an empty buffer is
    // enough below.
    return false;
  };
  WalkScenarioArchive(
      archive, {}, [](const ArchiveEntryView&) {}, names_only);
  return chosen;
}

// The span points into `files` and lasts only as long as that entry. An empty file gives an empty
// span, not nullopt.
std::optional<std::span<const uint8_t>> ArchiveExtraction::Bytes(std::string_view name) const {
  const auto it = files.find(FoldedEntryName(name));
  if (it == files.end()) return std::nullopt;
  return std::span<const uint8_t>(it->second.bytes);
}

std::optional<size_t> ArchiveExtraction::Read(std::string_view name,
                                              std::span<uint8_t> buffer) const {
  const auto bytes = Bytes(name);
  if (!bytes) return std::nullopt;
  const size_t n = std::min(bytes->size(), buffer.size());
  std::copy_n(bytes->begin(), n, buffer.begin());
  return n;
}

ArchiveExtraction ExtractScenarioArchive(const ConversionContext& ctx,
                                         std::span<const uint8_t> archive,
                                         std::string_view archive_name, WorkingFolder& folder,
                                         const std::function<bool(std::string_view)>& wanted) {
  ArchiveExtraction summary;
  summary.opened = true;
  const EntryBuffer entry_buffer;
  auto diagnose = [&](const std::string& line) { ReportDiagnostic(ctx, line); };

  // First the names alone: which entry is the last of each name, and which name
  // the file takes. Nothing is unpacked here.
  const std::map<std::string, ChosenEntry> chosen = ChooseArchiveEntries(archive, wanted);

  WalkControl control;
  control.stop = [&ctx] { return PollCancel(ctx); };
  control.wanted = [&](size_t index, std::string_view name) {
    const auto it = chosen.find(FoldedEntryName(name));
    // If this last entry is then refused, no earlier one of the same name takes its place.
    const bool take = it != chosen.end() && it->second.last == index;
    if (!take && ctx.ui != nullptr) {
      ctx.ui->Detail(std::string(archive_name) + ": entry " + std::to_string(index) + " (" +
                     Printable(name) + ") skipped: " +
                     (it == chosen.end() ? "nothing reads a file of that name"
                                         : "a later entry has the same name"));
    }
    return take;
  };
  const ArchiveWalk walk = WalkScenarioArchive(
      archive, entry_buffer.span(),
      [&](const ArchiveEntryView& entry) {
        if (!entry.ok()) {
          ++summary.refused;
          diagnose(std::string(archive_name) + ": entry " + std::to_string(entry.index) + " (" +
                   Printable(entry.raw_name) +
                   ") skipped: " + std::string(DescribeRefusal(entry.refusal)));
          return;
        }
        const std::string key = FoldedEntryName(entry.raw_name);
        // `at` finds the key, since `wanted` passed only names in `chosen` and badly named entries
        // have already returned above.
        const std::string& name = chosen.at(key).name;
        // The conversion reads the kept bytes, so a file the working folder
        // cannot take (a full disk) is still converted; the first such failure
        // is named with its reason, the others counted.
        errno = 0;
        if (folder.WriteFile(name, entry.bytes)) {
          ++summary.written;
        } else {
          // Only the first failure gets a line of its own; with three failures the closing line
          // reports 2 more.
          if (summary.not_created++ == 0) {
            diagnose((folder.path() / name).string() + ": cannot write the unpacked file: " +
                     (errno != 0 ? std::strerror(errno) : "write error") +
                     "; converted from memory");
          }
        }
        // The file on disk gets all the bytes; only the copy in memory is cut to
        // kScenarioFileBytes.
        const auto kept = entry.bytes.first(std::min(entry.bytes.size(), kScenarioFileBytes));
        summary.files.emplace(key, ExtractedFile{name, {kept.begin(), kept.end()}});
      },
      control);
  // Counts entries passed over for a later one of the same name as well as names nothing reads.
  summary.not_wanted = static_cast<int>(walk.entries_not_wanted);
  summary.cancelled = walk.stopped;
  if (summary.not_created > 1) {
    diagnose(std::to_string(summary.not_created - 1) +
             " more unpacked file(s) could not be written into " + folder.path().string());
  }
  if (walk.refusal != ArchiveRefusal::kNone) {
    diagnose(std::string(archive_name) +
             ": no entry extracted: " + std::string(DescribeRefusal(walk.refusal)));
  }
  return summary;
}

}  // namespace zodader
