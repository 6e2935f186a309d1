// The scenario converter: unpacks the archive, recompiles the scenario files in
// three passes and writes ulvseen.pdb. The job (app/job.h) chooses between the
// database and the developer listing once the archive is unpacked.
#pragma once

#include "job/context.h"
#include "scenario/archive.h"

namespace zodader {

// Shows the extraction status and unpacks the game's archive into `tmp` under
// the output folder (created when missing).
ArchiveExtraction UnpackScenarioFiles(const ConversionContext& ctx);

// Passes 1 to 3 over the unpacked files of `tmp` and ulvseen.pdb; deletes the
// unpacked files and `tmp` at the end. `extraction` says whether the archive
// could be opened (a missing file is then worth a diagnostic).
ScenarioSummary ConvertScenarioFiles(const ConversionContext& ctx, ProgressSpan span,
                                     const ArchiveExtraction& extraction);

// Both in turn: the database from the game folder's archive.
ScenarioSummary ConvertScenario(const ConversionContext& ctx, ProgressSpan span);

}  // namespace zodader
