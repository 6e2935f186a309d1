#include "convert/lookups.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "common/characters.h"
#include "common/texts.h"
#include "image/image_names.h"
#include "scenario/scenario_names.h"

namespace zodader {
namespace {

// The message is built in a buffer of this size (its NUL included).
constexpr size_t kMessageBufferBytes = 256;

// The longest prefix of `name` of at most `limit` bytes that does not end
// inside a two-byte character.
std::string_view CutAtCharacter(std::string_view name, size_t limit) {
  size_t end = 0;
  while (end < name.size()) {
    const size_t step = IsShiftJisLead(static_cast<uint8_t>(name[end])) ? 2 : 1;
    if (end + step > limit || end + step > name.size()) break;
    end += step;
  }
  return name.substr(0, end);
}

// Picture names without marker, ASCII letter case folded, to their record
// numbers (1-based); where two rows fold to the same name the first row wins,
// as a scan in table order would find it.
class PictureNameIndex {
 public:
  PictureNameIndex() {
    names_.reserve(ImageNameTable.size());
    for (size_t p = 0; p < ImageNameTable.size(); ++p) {
      std::string folded(StripImageMarker(ImageNameTable[p]));
      for (char& c : folded) c = AsciiUpper(c);
      longest_ = std::max(longest_, folded.size());
      names_.push_back(std::move(folded));
    }
    for (size_t p = 0; p < names_.size(); ++p) {
      index_.emplace(names_[p], static_cast<int32_t>(p + 1));  // keeps the first
    }
  }

  // 0 when no row has the name.
  int32_t Find(std::string_view name) const {
    if (name.size() > longest_) return 0;
    std::array<char, 64> folded{};
    if (name.size() > folded.size()) return 0;
    for (size_t i = 0; i < name.size(); ++i) folded[i] = AsciiUpper(name[i]);
    const auto it = index_.find(std::string_view(folded.data(), name.size()));
    return it == index_.end() ? 0 : it->second;
  }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string_view, int32_t> index_;
  size_t longest_ = 0;
};

}  // namespace

std::string UnknownPictureMessage(std::string_view name) {
  const std::string_view format = texts::kUnknownPdtNameFormat;
  const size_t at = format.find("%s");
  const size_t fixed = format.size() - 2;
  const size_t room = kMessageBufferBytes - 1 - fixed;
  std::string message(format.substr(0, at));
  message += CutAtCharacter(name, room);
  message += format.substr(at + 2);
  return message;
}

int32_t FindImageIndex(std::string_view name, std::vector<std::string>* messages) {
  static const PictureNameIndex index;
  const int32_t found = index.Find(name);
  if (found != 0) return found;
  if (name == "?") return 0;
  if (messages != nullptr) messages->push_back(UnknownPictureMessage(name));
  return 0;
}

int32_t FindScenarioIndex(int32_t number) {
  if (number >= 500) return 0;
  char name[16];
  std::snprintf(name, sizeof name, "SEEN%03d", number);
  for (size_t p = 0; p < ScenarioNameTable.size(); ++p) {
    if (EqualsIgnoringAsciiCase(name, ScenarioNameTable[p])) return static_cast<int32_t>(p + 1);
  }
  return 0;
}

}  // namespace zodader
