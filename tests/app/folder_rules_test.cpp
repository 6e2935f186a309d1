#include "app/folder_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace zodader {
namespace {

struct RegistryCase {
  std::string value;
  std::string shown;
};

TEST(FolderRulesTest, RegistryValueGetsOneTrailingBackslash) {
  const std::vector<RegistryCase> cases = {
      {"C:\\Game", "C:\\Game\\"},
      {"C:\\Game\\", "C:\\Game\\"},
      {"", "\\"},  // the key exists, the value is empty or missing
      {"C:\\", "C:\\"},
      {"C:/Game/", "C:/Game/\\"},  // only a backslash ends a folder
      {"\\\\server\\share", "\\\\server\\share\\"},
      // "表" is 0x95 0x5C: its second byte is not a backslash.
      {"C:\\\x95\x5C", "C:\\\x95\x5C\\"},
      {"C:\\\x95\x5C\\", "C:\\\x95\x5C\\"},
      // A half-width katakana (single byte) before the backslash.
      {"C:\\\xB1\\", "C:\\\xB1\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GameFolderFromRegistry(c.value), c.shown) << c.value;
  }
}

TEST(FolderRulesTest, RegistryValueWide) {
  EXPECT_EQ(GameFolderFromRegistry(std::wstring_view(L"C:\\Game")), L"C:\\Game\\");
  EXPECT_EQ(GameFolderFromRegistry(std::wstring_view(L"C:\\Game\\")), L"C:\\Game\\");
  EXPECT_EQ(GameFolderFromRegistry(std::wstring_view(L"")), L"\\");
  // U+8868 ("表") is one code unit; the folder still needs its backslash.
  EXPECT_EQ(GameFolderFromRegistry(std::wstring_view(L"C:\\\x8868")), L"C:\\\x8868\\");
}

struct DialogCase {
  std::string edit_text;
  std::string buffer;  // the file dialog's initial file name
  std::string folder;  // the game folder after a cancelled dialog
};

TEST(FolderRulesTest, CancelledFileDialogKeepsDriveAndDirectory) {
  const std::vector<DialogCase> cases = {
      {"C:\\Game\\", "C:\\Game\\gameexe.ini", "C:\\Game\\"},
      {"C:\\Game", "C:\\Gamegameexe.ini", "C:\\"},
      {"", "", ""},
      {"Game", "Gamegameexe.ini", ""},
      {"C:", "C:gameexe.ini", "C:"},
      {"\\", "\\gameexe.ini", "\\"},
      {"D:/Games/X/", "D:/Games/X/gameexe.ini", "D:/Games/X/"},
      {"\\\\server\\share\\g\\", "\\\\server\\share\\g\\gameexe.ini", "\\\\server\\share\\g\\"},
      // "ソ" is 0x83 0x5C: no directory ends inside it.
      {"C:\\\x83\x5C", "C:\\\x83\x5Cgameexe.ini", "C:\\"},
      {"C:\\\x83\x5C\\", "C:\\\x83\x5C\\gameexe.ini", "C:\\\x83\x5C\\"},
  };
  for (const auto& c : cases) {
    const std::string buffer = GameIniFileName(c.edit_text);
    EXPECT_EQ(buffer, c.buffer) << c.edit_text;
    EXPECT_EQ(GameFolderFromFileDialog(buffer), c.folder) << c.edit_text;
  }
}

TEST(FolderRulesTest, PickedFileGivesItsFolder) {
  EXPECT_EQ(GameFolderFromFileDialog(std::string_view("D:\\Games\\X\\gameexe.ini")),
            "D:\\Games\\X\\");
  EXPECT_EQ(GameFolderFromFileDialog(std::wstring_view(L"D:\\Games\\X\\gameexe.ini")),
            L"D:\\Games\\X\\");
  EXPECT_EQ(GameFolderFromFileDialog(std::wstring_view(L"C:\\\x30b2\x30fc\x30e0\\GAMEEXE.INI")),
            L"C:\\\x30b2\x30fc\x30e0\\");
}

TEST(FolderRulesTest, WideFileNameForTheDialog) {
  EXPECT_EQ(GameIniFileName(std::wstring_view(L"C:\\Game\\")), L"C:\\Game\\gameexe.ini");
  EXPECT_EQ(GameIniFileName(std::wstring_view(L"C:\\Game")), L"C:\\Gamegameexe.ini");
  EXPECT_EQ(GameIniFileName(std::wstring_view(L"")), L"");
  EXPECT_EQ(GameFolderFromFileDialog(GameIniFileName(std::wstring_view(L"C:\\Game"))), L"C:\\");
}

TEST(FolderRulesTest, FileNameThatWouldNotFitTheDialogBufferIsLeftAlone) {
  // 248 + 11 = 259 units plus the terminator fill the 260-unit buffer exactly.
  const std::string fits = "C:\\" + std::string(244, 'a') + "\\";
  ASSERT_EQ(fits.size(), 248u);
  EXPECT_EQ(GameIniFileName(fits), fits + "gameexe.ini");
  const std::string too_long = fits + "b";
  EXPECT_EQ(GameIniFileName(too_long), too_long);
  const std::string too_long_folder = too_long + "\\";
  EXPECT_EQ(GameFolderFromFileDialog(GameIniFileName(too_long_folder)), too_long_folder);
}

TEST(FolderRulesTest, OutputFolderDefaultsToTheProgramsFolder) {
  EXPECT_EQ(DefaultOutputFolder(L"C:\\Program Files\\zodader\\zodader.exe"),
            L"C:\\Program Files\\zodader\\");
  EXPECT_EQ(DefaultOutputFolder(L"Z:\\tmp\\out\\zodader.exe"), L"Z:\\tmp\\out\\");
  EXPECT_EQ(DefaultOutputFolder(L"C:\\zodader.exe"), L"C:\\");
  EXPECT_EQ(DefaultOutputFolder(L"\\\\?\\C:\\x\\zodader.exe"), L"\\\\?\\C:\\x\\");
}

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

TEST(FolderRulesTest, VersionTextFromTheFixedFileInformation) {
  const std::vector<uint8_t> block = VersionBlock(0x00000001, 0x000004C0);  // 0, 1, 0, 1216
  ASSERT_EQ(block.size(), 40u + 52u);
  EXPECT_EQ(block[40], 0xBD);
  EXPECT_EQ(block[43], 0xFE);
  EXPECT_EQ(VersionTextFromBlock(block), "Version.0.01");
  EXPECT_EQ(VersionTextFromBlock(VersionBlock(0x00020007, 0)), "Version.2.07");
  EXPECT_EQ(VersionTextFromBlock(VersionBlock(0x0001000C, 0)), "Version.1.12");
  EXPECT_EQ(VersionTextFromBlock(VersionBlock(0xFFFFFFFF, 0)), "Version.65535.65535");
}

TEST(FolderRulesTest, VersionSignatureIsLookedForInFourByteSteps) {
  // The signature at an offset that is not a multiple of 4 is not seen.
  std::vector<uint8_t> odd = {0x00, 0xBD, 0x04, 0xEF, 0xFE, 0x00, 0x00, 0x00,
                              0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(VersionTextFromBlock(odd), std::nullopt);
  // Found at 4: the word at 12 is the file version's high half.
  const std::vector<uint8_t> aligned = {0x00, 0x00, 0x00, 0x00, 0xBD, 0x04, 0xEF, 0xFE,
                                        0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x02, 0x00};
  EXPECT_EQ(VersionTextFromBlock(aligned), "Version.2.03");
}

TEST(FolderRulesTest, VersionBlockCutShortGivesNoText) {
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

TEST(FolderRulesTest, ProcessorFeatureFlags) {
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
