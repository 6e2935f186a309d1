// The fixed list of scenario files, in conversion order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/characters.h"

namespace zodader {

// Names are upper case, carry no extension and stand in ascending order without duplicates; the
// numbers have gaps, so a name cannot be computed from its index. Keep the size of 77 in step with
// the list: an extra name fails to compile, but a missing one silently leaves an empty view at the
// end.
inline constexpr std::array<std::string_view, 77> ScenarioNameTable{{
    "SEEN163", "SEEN170", "SEEN173", "SEEN180", "SEEN183", "SEEN190", "SEEN193", "SEEN200",
    "SEEN203", "SEEN210", "SEEN213", "SEEN217", "SEEN220", "SEEN223", "SEEN225", "SEEN230",
    "SEEN231", "SEEN232", "SEEN233", "SEEN234", "SEEN240", "SEEN241", "SEEN243", "SEEN250",
    "SEEN251", "SEEN260", "SEEN261", "SEEN263", "SEEN271", "SEEN275", "SEEN277", "SEEN281",
    "SEEN285", "SEEN287", "SEEN291", "SEEN293", "SEEN295", "SEEN297", "SEEN301", "SEEN304",
    "SEEN305", "SEEN307", "SEEN311", "SEEN315", "SEEN317", "SEEN400", "SEEN404", "SEEN410",
    "SEEN420", "SEEN430", "SEEN440", "SEEN444", "SEEN501", "SEEN502", "SEEN503", "SEEN504",
    "SEEN505", "SEEN506", "SEEN601", "SEEN602", "SEEN603", "SEEN604", "SEEN605", "SEEN606",
    "SEEN607", "SEEN608", "SEEN609", "SEEN610", "SEEN611", "SEEN612", "SEEN613", "SEEN614",
    "SEEN644", "SEEN700", "SEEN701", "SEEN702", "SEEN703",
}};

// Whether `name` is the file of one of the table's names: the name and ".TXT",
// letter case ignored (as the archive's entries and copied folders spell them).
constexpr bool IsScenarioTableFile(std::string_view name) {
  constexpr std::string_view kSuffix{".TXT"};
  for (const std::string_view entry : ScenarioNameTable) {
    if (name.size() == entry.size() + kSuffix.size() &&
        EqualsIgnoringAsciiCase(name.substr(0, entry.size()), entry) &&
        EqualsIgnoringAsciiCase(name.substr(entry.size()), kSuffix)) {
      return true;
    }
  }
  return false;
}

}  // namespace zodader
