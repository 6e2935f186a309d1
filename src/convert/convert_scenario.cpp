// Placeholder until the scenario conversion lands.
#include "convert/convert_scenario.h"

namespace zodader {

ScenarioSummary ConvertScenario(const ConversionContext&, ProgressSpan) { return {}; }

}  // namespace zodader
