#include "app/win32/about_rules.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace zodader {
namespace {

// A version block as the resource compiler lays it out: the header with the key
// "VS_VERSION_INFO", padding to 4 bytes, then the fixed file information.
std::vector<uint8_t> VersionBlock(uint32_t file_version_ms, uint32_t file_version_ls) {
  std::vector<uint8_t> b = {0x5C, 0x03, 0x34, 0x00, 0x00, 0x00};
  for (char c : std::string_view("VS_VERSION_INFO")) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
  }
  b.insert(b.end(), {0, 0, 0, 0});  // terminator and padding: the signature sits at 40
  auto dword = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  dword(0xFEEF04BD);
  dword(0x00010000);
  dword(file_version_ms);
  dword(file_version_ls);
  dword(0x00010000);  // product version 1, 0, 0, 0
  dword(0x00000000);
  for (int i = 0; i < 7; ++i) dword(0);
  return b;
}

TEST(AboutRulesTest, VersionTextFromTheFixedFileInformation) {
  const std::vector<uint8_t> block = VersionBlock(0x00000001, 0x000004C0);  // 0, 1, 0, 1216
  ASSERT_EQ(block.size(), 40u + 52u);
  EXPECT_EQ(block[40], 0xBD);
  EXPECT_EQ(block[43], 0xFE);
  EXPECT_EQ(VersionTextFromBlock(block), "Version.0.01");
  EXPECT_EQ(VersionTextFromBlock(VersionBlock(0x00020007, 0)), "Version.2.07");
  EXPECT_EQ(VersionTextFromBlock(VersionBlock(0x0001000C, 0)), "Version.1.12");
  EXPECT_EQ(VersionTextFromBlock(VersionBlock(0xFFFFFFFF, 0)), "Version.65535.65535");
}

TEST(AboutRulesTest, VersionSignatureIsLookedForInFourByteSteps) {
  // The signature at an offset that is not a multiple of 4 is not seen.
  std::vector<uint8_t> odd = {0x00, 0xBD, 0x04, 0xEF, 0xFE, 0x00, 0x00, 0x00,
                              0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(VersionTextFromBlock(odd), std::nullopt);
  // Found at 4: the word at 12 is the file version's high half.
  const std::vector<uint8_t> aligned = {0x00, 0x00, 0x00, 0x00, 0xBD, 0x04, 0xEF, 0xFE,
                                        0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x02, 0x00};
  EXPECT_EQ(VersionTextFromBlock(aligned), "Version.2.03");
}

TEST(AboutRulesTest, VersionBlockCutShortGivesNoText) {
  EXPECT_EQ(VersionTextFromBlock({}), std::nullopt);
  const std::vector<uint8_t> no_signature(64, 0);
  EXPECT_EQ(VersionTextFromBlock(no_signature), std::nullopt);
  // The signature is there but the block ends before the file version.
  const std::vector<uint8_t> cut = {0xBD, 0x04, 0xEF, 0xFE, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00};
  EXPECT_EQ(VersionTextFromBlock(cut), std::nullopt);
  const std::vector<uint8_t> just_enough = {0xBD, 0x04, 0xEF, 0xFE, 0x00, 0x00,
                                            0x01, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(VersionTextFromBlock(just_enough), "Version.0.01");
}

struct CpuCase {
  const char* name;
  CpuidReadings readings;
  bool mmx, amd_3dnow, sse;
};

TEST(AboutRulesTest, ProcessorFeatureFlags) {
  const std::vector<CpuCase> cases = {
      {"no identification instruction",
       {false, 5, 0xFFFFFFFF, 0x80000008, 0xFFFFFFFF},
       false,
       false,
       false},
      {"no leaf 1", {true, 0, 0xFFFFFFFF, 0x80000008, 0xFFFFFFFF}, false, false, false},
      {"SSE without MMX", {true, 1, 0x2000000, 0x80000001, 0x80000000}, false, false, false},
      {"MMX only", {true, 1, 0x800000, 0x80000000, 0x80000000}, true, false, false},
      {"MMX and SSE", {true, 13, 0x2800000, 0x80000000, 0}, true, false, true},
      {"MMX, SSE, 3DNow!", {true, 1, 0x2800000, 0x80000001, 0x80000000}, true, true, true},
      {"MMX and 3DNow!", {true, 1, 0x800000, 0x80000008, 0x80000000}, true, true, false},
      {"3DNow! bit clear", {true, 1, 0x800000, 0x80000008, 0x7FFFFFFF}, true, false, false},
  };
  for (const auto& c : cases) {
    const CpuFeatures f = CpuFeaturesFrom(c.readings);
    EXPECT_EQ(f.mmx, c.mmx) << c.name;
    EXPECT_EQ(f.amd_3dnow, c.amd_3dnow) << c.name;
    EXPECT_EQ(f.sse, c.sse) << c.name;
  }
}

}  // namespace
}  // namespace zodader
