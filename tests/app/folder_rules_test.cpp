#include "app/folder_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/temp_files.h"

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

TEST(FolderRulesTest, TheDialogsLongBufferTakesLongFolders) {
  const std::wstring folder = L"C:\\" + std::wstring(300, L'a') + L"\\";
  EXPECT_EQ(GameIniFileName(std::wstring_view(folder)), folder);  // the 260-unit buffer
  EXPECT_EQ(GameIniFileName(std::wstring_view(folder), kLongPathCapacity), folder + L"gameexe.ini");
  EXPECT_EQ(GameFolderFromFileDialog(GameIniFileName(std::wstring_view(folder), kLongPathCapacity)),
            folder);
}

// The game folder a user names, as --game and the dialog's edit box take it.
TEST(FolderRulesTest, ExistingGameFolderTakesTheFolderOrAFileInIt) {
  testing::TempDir dir;
  const std::filesystem::path game = dir.path / "game";
  std::filesystem::create_directories(game / "sub");
  std::ofstream(game / "GAMEEXE.INI") << "";
  const std::filesystem::path plain = dir.path / "plain";
  std::filesystem::create_directories(plain);
  struct Case {
    std::filesystem::path named;
    std::optional<std::filesystem::path> folder;
  };
  const Case cases[] = {
      {game, game},
      {game / "GAMEEXE.INI", game},
      {game / "gameexe.ini", game},           // another letter case finds the file
      {plain / "gameexe.ini", std::nullopt},  // no such file in that folder
      {dir.path / "missing", std::nullopt},
      {dir.path / "missing" / "gameexe.ini", std::nullopt},
      {std::filesystem::path(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ExistingGameFolder(c.named), c.folder) << c.named;
}

TEST(FolderRulesTest, OutputFolderDefaultsToTheProgramsFolder) {
  EXPECT_EQ(DefaultOutputFolder(L"C:\\Program Files\\zodader\\zodader.exe"),
            L"C:\\Program Files\\zodader\\");
  EXPECT_EQ(DefaultOutputFolder(L"Z:\\tmp\\out\\zodader.exe"), L"Z:\\tmp\\out\\");
  EXPECT_EQ(DefaultOutputFolder(L"C:\\zodader.exe"), L"C:\\");
  EXPECT_EQ(DefaultOutputFolder(L"\\\\?\\C:\\x\\zodader.exe"), L"\\\\?\\C:\\x\\");
}

}  // namespace
}  // namespace zodader
