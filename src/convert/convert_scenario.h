// The scenario converter: unpacks the archive, recompiles the scenario files in
// three passes and writes ulvseen.pdb (or the developer listing).
#pragma once

#include "app/job.h"

namespace zodader {

ScenarioSummary ConvertScenario(const ConversionContext& ctx, ProgressSpan span);

}  // namespace zodader
