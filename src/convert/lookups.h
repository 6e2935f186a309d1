// Picture names and scenario numbers of the scenario files, turned into their
// positions in the two fixed name tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zodader {

// 1-based position of the picture in the ImageNameTable (the table's marker
// letter skipped, letter case ignored), or 0. A name other than "?" that is not
// found adds its UnknownPictureMessage to `messages` (when not null), for the
// driver to show.
int32_t FindImageIndex(std::string_view name, std::vector<std::string>* messages = nullptr);

// "未知のPDT名[%s]です" with the name, cut at a character boundary so that the
// message fits a 256-byte buffer with its NUL.
std::string UnknownPictureMessage(std::string_view name);

// 1-based position of "SEEN%03d" in the ScenarioNameTable, or 0 (always 0 for
// 500 or more).
int32_t FindScenarioIndex(int32_t number);

}  // namespace zodader
