// The scenario converter: unpacks the archive, recompiles the scenario files in
// three passes and writes ulvseen.pdb. The job (app/conversion_job.h) chooses between the
// database and the developer listing once the archive is unpacked.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "common/files.h"
#include "job/context.h"
#include "scenario/archive.h"

namespace zodader {

// The scenario files one run unpacked: its working folder and what was written
// into it.
struct UnpackedScenario {
  bool archive_unreadable = false;
  std::optional<WorkingFolder> folder;  // none: nothing was unpacked (a message said why)
  FailureCause cause;                   // that message
  ArchiveExtraction extraction;

  // NAME.TXT as this run unpacked it (letter case ignored), from the bytes the
  // extraction kept; nullopt when it did not unpack it.
  std::optional<std::span<const uint8_t>> Bytes(std::string_view file_name) const;
  std::optional<size_t> Read(std::string_view file_name, std::span<uint8_t> buffer) const;
};

// Shows the extraction status, reads the game's archive and unpacks the files of
// the scenario table into a working folder of the run's own under the output
// folder. An archive that cannot be read shows its message and unpacks nothing.
UnpackedScenario UnpackScenarioFiles(const ConversionContext& ctx);

// Passes 1 to 3 over the unpacked files and ulvseen.pdb; deletes the unpacked
// files and their folder at the end. Nothing is converted (or written) when
// nothing was unpacked.
ScenarioSummary ConvertScenarioFiles(const ConversionContext& ctx, ProgressSpan span,
                                     UnpackedScenario& unpacked);

// Both in turn: the database from the game folder's archive.
ScenarioSummary ConvertScenario(const ConversionContext& ctx, ProgressSpan span);

}  // namespace zodader
