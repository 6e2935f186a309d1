// The digest the name-table tests compare: FNV-1a (64 bits) over every name followed
// by a line feed. tests/reference/name_tables.py computes the same number from its
// own copies of the tables.
#pragma once

#include <cstdint>
#include <string_view>

namespace zodader::testing {

// The two tables as they must stand: count and digest.
inline constexpr size_t kImageNamesCount = 995;
inline constexpr uint64_t kImageNamesDigest = 0x9a706500e7d0a2afULL;
inline constexpr size_t kScenarioNamesCount = 77;
inline constexpr uint64_t kScenarioNamesDigest = 0xf13960023cf60d7dULL;

class NameDigest {
 public:
  void Add(std::string_view name) {
    for (const char c : name) Byte(static_cast<uint8_t>(c));
    Byte('\n');
  }
  // Adds every byte of an already joined list ("NAME\n" after "NAME\n").
  void AddJoined(std::string_view lines) {
    for (const char c : lines) Byte(static_cast<uint8_t>(c));
  }
  uint64_t value() const { return h_; }

 private:
  void Byte(uint8_t b) { h_ = (h_ ^ b) * 0x100000001B3ULL; }
  uint64_t h_ = 0xCBF29CE484222325ULL;
};

}  // namespace zodader::testing
