// Drives a running zodader.exe from outside, the way a user would, and checks
// what its windows show. One command per run; run_wine_e2e.sh strings them
// together. Every wait has a time limit; a failed check prints "FAIL:" and makes
// the exit status 1.
//
//   driver check-main GAME_FOLDER_SHOWN OUTPUT_FOLDER_SHOWN
//   driver check-resources
//   driver about-open | about-close [gone]
//   driver refused MODE_ROW [keep]
//   driver dismiss-refusal
//   driver browse-output FOLDER
//   driver browse-game EDIT_TEXT pick|cancel EXPECTED_FOLDER
//   driver set-text CONTROL_ID TEXT
//   driver convert MODE_ROW SCOPE_ROW finish|cancel|fail MESSAGES_FILE [listing|hold]
//   driver dismiss-result
//   driver where CONTROL_ID
//   driver check-escaped
//   driver close
//   driver close-during-job MODE_ROW SCOPE_ROW scenario|running|pictures exit|close|endsession
//   driver focus WHAT
//   driver minimise-restore
//   driver drop PATH EXPECTED_GAME_FOLDER
//   driver refused-folder NAMED
//   driver convert-without-window GAME_FOLDER OUTPUT_FOLDER MODE_ROW SCOPE_ROW
#include <windows.h>
// Headers that need windows.h first.
#include <commctrl.h>
#include <cpuid.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/conversion_job.h"

namespace {

// Counts failed checks over one run. The commands turn it into the exit status at their end, so
// one failure does not stop the checks that follow it; Fatal leaves without using it.
int g_failures = 0;

// The first call asks for the length in bytes and the second fills the string. The input length is
// passed explicitly, so no terminator is counted. Empty text returns early because the conversion
// call treats a length of 0 as an error.
std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// Shows a line break as \n so that a message reads on one line.
std::string Shown(const std::wstring& w) {
  std::wstring escaped;
  for (wchar_t c : w) {
    if (c == L'\n') {
      escaped += L"\\n";
    } else if (c == L'\r') {
      escaped += L"\\r";
    } else {
      escaped += c;
    }
  }
  return Utf8(escaped);
}

std::string IconOf(HWND box);

// Prints a line for a passed check as well, and flushes it at once so that the log is complete up
// to this point even if the driver is stopped later.
void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

// The wanted text is printed either way; the text found is added only when it differs.
void CheckText(const std::wstring& got, const std::wstring& want, const std::string& what) {
  Check(got == want, what + " is \"" + Shown(want) + "\"" +
                         (got == want ? "" : " (got \"" + Shown(got) + "\")"));
}

// For conditions without which the rest of the command has nothing to work on, such as a window
// that never came. It ends the process at once, so the caller needs no code for the failing case.
[[noreturn]] void Fatal(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  std::fflush(stdout);
  std::exit(1);
}

// Polls `ready` every `poll_ms` for up to `seconds`.
bool WaitFor(const std::function<bool()>& ready, double seconds, int poll_ms = 50) {
  // The steady clock keeps the limit right when the system time is changed during a wait.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  // One more question after the deadline: a condition that came true during the last sleep still
  // counts, and `ready` is asked at least once even with a limit of 0 seconds.
  return ready();
}

// Sends WM_GETTEXT itself because GetWindowText does not fetch the text of a control in another
// process. At most 1023 characters come back. A window that does not answer yields a marker text,
// so a comparison with an expected text fails instead of ending the run.
std::wstring WindowText(HWND window) {
  wchar_t text[1024] = {};
  // WM_GETTEXT with a time limit: a window that hangs must not hang the test.
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 5000, &copied)) {
    return L"<no answer>";
  }
  return std::wstring(text, wcsnlen(text, 1024));
}

// The buffer starts zeroed, so a window that has vanished in the meantime gives an empty name,
// which matches no class looked for here.
std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The program's windows.
struct Target {
  // The driver keeps nothing between runs, so each command looks these handles up again through
  // FindTarget.
  HWND main = nullptr;
  HWND dialog = nullptr;
  DWORD process = 0;
  // Null when the dialog has no control with this id.
  HWND Item(int id) const { return GetDlgItem(dialog, id); }
};

// Each command that works on the running program starts here. It ends the run if the windows do
// not come, so callers can use the handles without testing them.
Target FindTarget(double seconds = 30) {
  Target t;
  const bool found = WaitFor(
      [&t] {
        t.main = FindWindowW(L"QuorvexClass", L"Quorvex converter");
        if (t.main == nullptr) return false;
        t.dialog = FindWindowExW(t.main, nullptr, L"#32770", nullptr);
        // Only the main window has to be visible. The dialog may be hidden, which lets
        // CheckEscaped find its target after Esc has ended the dialog.
        return t.dialog != nullptr && IsWindowVisible(t.main);
      },
      seconds);
  if (!found) Fatal("the main window \"Quorvex converter\" with its dialog did not appear");
  // The process id lets the popup search leave out boxes of other programs that have the same
  // class or title.
  GetWindowThreadProcessId(t.main, &t.process);
  return t;
}

// A visible top-level dialog-class window of the program, other than the main window.
struct PopupSearch {
  // Passed to PopupEnum by address through the LPARAM, so it must live until EnumWindows returns.
  // `found` stays null when no window is accepted.
  DWORD process;
  std::function<bool(HWND)> accept;
  HWND found;
};

BOOL CALLBACK PopupEnum(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<PopupSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // The cheap tests come first: `accept` usually sends messages to the window, and that should
  // happen only for visible dialogs of this program.
  if (process != s->process || !IsWindowVisible(window)) return TRUE;
  if (ClassOf(window) != L"#32770") return TRUE;
  if (s->accept(window)) {
    s->found = window;
    // FALSE stops the enumeration at the first accepted window; TRUE goes on to the next.
    return FALSE;
  }
  return TRUE;
}

// EnumWindows visits top-level windows only, so the conversion dialog, a child window of the same
// class, is not reported as a popup. Its return value is not used because stopping early also
// makes it return FALSE; the result is in `found`.
HWND FindPopup(const Target& t, const std::function<bool(HWND)>& accept) {
  PopupSearch s{t.process, accept, nullptr};
  EnumWindows(PopupEnum, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// Collects into a pair of the process id to look for and the text built so far. It returns TRUE
// for every window because the description should list them all.
BOOL CALLBACK WindowsOfProcess(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<std::pair<DWORD, std::string>*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == s->first && IsWindowVisible(window)) {
    s->second += " [" + Utf8(ClassOf(window)) + " \"" + Utf8(WindowText(window)) + "\"]";
  }
  return TRUE;
}

// What the dialog shows, for a failure that a window did not come: the phase
// the job is in, and the program's other windows (a box nobody expected).
std::string DescribeDialog(const Target& t) {
  std::pair<DWORD, std::string> windows{t.process, {}};
  EnumWindows(WindowsOfProcess, reinterpret_cast<LPARAM>(&windows));
  DWORD_PTR position = 0;
  // Sent directly and not through Ask, which would end the run on a hung dialog before the
  // description could be printed. Without an answer the position stays 0.
  SendMessageTimeoutW(t.Item(1003), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &position);
  return "the dialog shows: start button \"" + Utf8(WindowText(t.Item(1))) + "\", progress " +
         std::to_string(position) + ", percent \"" + Utf8(WindowText(t.Item(1008))) +
         "\", status \"" + Utf8(WindowText(t.Item(1010))) +
         "\"; visible windows of the program:" + windows.second;
}

// Never returns null: when the time is up it ends the run with the description of the dialog. A
// smaller `poll_ms` notices the box sooner, which Convert needs for its timing.
HWND WaitForPopup(const Target& t, const std::function<bool(HWND)>& accept, double seconds,
                  const std::string& what, int poll_ms = 50) {
  HWND found = nullptr;
  if (!WaitFor(
          [&] {
            found = FindPopup(t, accept);
            return found != nullptr;
          },
          seconds, poll_ms)) {
    // The description is built only after the wait has failed, so it shows the program's state at
    // that moment.
    Fatal(what + " did not appear within " + std::to_string(static_cast<int>(seconds)) + " s; " +
          DescribeDialog(t));
  }
  return found;
}

bool HasTitle(HWND window, const wchar_t* title) {
  return WindowText(window) == title;
}

// A hidden window counts as closed, as does a handle that is no longer valid. Waiting here keeps
// the next popup search from finding the box that was just dismissed.
void WaitGone(HWND window, double seconds, const std::string& what) {
  if (!WaitFor([window] { return !IsWindow(window) || !IsWindowVisible(window); }, seconds)) {
    Fatal(what + " did not close");
  }
}

struct ChildInfo {
  HWND window;
  int id;
  std::wstring cls;
  std::wstring text;
};

BOOL CALLBACK ChildEnum(HWND window, LPARAM param) {
  auto* list = reinterpret_cast<std::vector<ChildInfo>*>(param);
  // Windows are appended in the order the enumeration delivers them, and CheckMain relies on that
  // order when it compares with the template. The text is read by message, so a hung child costs
  // up to 5 seconds.
  list->push_back({window, GetDlgCtrlID(window), ClassOf(window), WindowText(window)});
  return TRUE;
}

std::vector<ChildInfo> Children(HWND parent) {
  std::vector<ChildInfo> list;
  EnumChildWindows(parent, ChildEnum, reinterpret_cast<LPARAM>(&list));
  return list;
}

// The text of a message box: its static text (id 0xFFFF), else every static's.
std::wstring MessageBoxText(HWND box) {
  if (HWND text = GetDlgItem(box, 0xFFFF)) return WindowText(text);
  std::wstring all;
  for (const auto& c : Children(box)) {
    // The class name is compared without regard to case, as Windows itself does. The texts are
    // joined without a separator.
    if (_wcsicmp(c.cls.c_str(), L"Static") == 0) all += c.text;
  }
  return all;
}

// Tells the dialog directly that the button was clicked, without going through the button. Click
// below lets the button do it.
void Press(HWND dialog, int id) {
  // Posted: the handler may open a modal box, which must not block the driver.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The button itself handles BM_CLICK and then notifies its dialog, as with a real press. Being
// posted, it returns before the program has reacted, so callers have to wait for the effect.
void Click(HWND button) {
  PostMessageW(button, BM_CLICK, 0, 0);
}

// WM_SETTEXT also works on a read-only edit box, which is how the folder fields can be filled
// here. A missing answer is not reported; the callers check the text that results.
void SetText(HWND control, const std::wstring& text) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &result);
}

// For questions whose answer the checks need: no reply within 5 seconds ends the run. The result
// is turned into a signed value so that error replies such as CB_ERR read as -1.
LRESULT Ask(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &result)) {
    Fatal("no answer to message " + std::to_string(message));
  }
  return static_cast<LRESULT>(result);
}

std::wstring ComboRow(HWND combo, int row) {
  const LRESULT n = Ask(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(row));
  // A row that does not exist answers with CB_ERR, which is negative. The upper bound keeps an
  // absurd length from becoming a huge buffer. Either way the marker text makes the comparison
  // fail.
  if (n < 0 || n > 1000) return L"<none>";
  // The list writes a terminating null after the text, so the buffer has one more character, which
  // the resize below takes off again.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  Ask(combo, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

// ---- the expected look, written out independently of the program's tables ----

struct ListRow {
  const wchar_t* label;
  // The number stored with the row as its item data, separate from its position in the list.
  LRESULT value;
};
const ListRow kModeRows[] = {
    {L"160x160 , 4bpp(monochrome)", 0x00}, {L"160x160 , 8bpp(color)", 0x10},
    {L"160x160 , 16bpp(color)", 0x20},     {L"320x320 , 8bpp(color)", 0x90},
    {L"320x320 , 16bpp(color)", 0xA0},
};
const ListRow kScopeRowsJapanese[] = {
    {L"全て", 0},
    {L"シナリオファイルのみ", 1},
    {L"画像ファイルのみ", 2},
};
const ListRow kScopeRowsEnglish[] = {
    {L"All", 0},
    {L"Scenario files only", 1},
    {L"Picture files only", 2},
};

struct StaticText {
  int id;
  const wchar_t* cls;
  const wchar_t* text;
};
const StaticText kDialogTextsJapanese[] = {
    {1, L"Button", L"変換開始"},      {-1, L"Static", L"ULVのインストールされているフォルダ"},
    {1004, L"Button", L"参照"},       {-1, L"Static", L"PDBを出力するフォルダ"},
    {1005, L"Button", L"参照"},       {-1, L"Button", L"変換設定"},
    {-1, L"Static", L"解像度と色数"}, {-1, L"Static", L"変換するファイル"},
    {1010, L"Static", L""},           {1008, L"Static", L"0.0%"},
};
const StaticText kDialogTextsEnglish[] = {
    {1, L"Button", L"Start conversion"},
    {-1, L"Static", L"Folder where ULV is installed"},
    {1004, L"Button", L"..."},
    {-1, L"Static", L"Folder for the PDB files"},
    {1005, L"Button", L"..."},
    {-1, L"Button", L"Settings"},
    {-1, L"Static", L"Screen"},
    {-1, L"Static", L"Convert"},
    {1010, L"Static", L""},
    {1008, L"Static", L"0.0%"},
};

// The words of the language the program runs in (DRIVER_LANG=en: English).
bool g_english = false;
const ListRow* kScopeRows = kScopeRowsJapanese;
const StaticText* kDialogTexts = kDialogTextsJapanese;
constexpr size_t kDialogTextCount = std::size(kDialogTextsJapanese);
static_assert(std::size(kDialogTextsEnglish) == kDialogTextCount);
const wchar_t* kStart = L"変換開始";
const wchar_t* kCancel = L"変換中止";
const wchar_t* kDone = L"変換終了しました";
const wchar_t* kCancelled = L"変換中止しました";
const wchar_t* kNotWritten = L"は書き込まれていません";  // in the result when a database was not
const wchar_t* kRefused = L"まだ未対応です\nすまぬ";
const wchar_t* kBrowseTitle = L"出力フォルダの選択";
const wchar_t* kDialogFont = L"ＭＳ Ｐゴシック";
constexpr wchar_t kAboutTitle[] = L"About tavxconv utility...";

void UseEnglish() {
  g_english = true;
  kScopeRows = kScopeRowsEnglish;
  kDialogTexts = kDialogTextsEnglish;
  kStart = L"Start conversion";
  kCancel = L"Cancel conversion";
  kDone = L"Conversion finished";
  kCancelled = L"Conversion cancelled";
  kNotWritten = L"Not written: ";
  kRefused = L"This display mode is not supported";
  kBrowseTitle = L"Choose the output folder";
  kDialogFont = L"MS Shell Dlg";
}

// Decides by the title alone. The refusal, the messages during a job and the result all match, so
// the callers tell them apart by their text.
bool IsMessageBox(HWND w) {
  return HasTitle(w, L"zodader");
}
bool IsAboutBox(HWND w) {
  return HasTitle(w, kAboutTitle);
}

// ---- commands ----

// The program's own file, from its process.
std::wstring ImagePath(DWORD process) {
  // Empty when the process cannot be opened or asked. `size` goes in as the capacity of the buffer
  // and comes back as the length without the terminator.
  std::wstring path;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (h == nullptr) return path;
  wchar_t buffer[1024] = {};
  DWORD size = 1024;
  if (QueryFullProcessImageNameW(h, 0, buffer, &size)) path.assign(buffer, size);
  CloseHandle(h);
  return path;
}

// Menus are not readable across processes under wine, so the menu's items are
// read from resource 104 of the running program's file, in both languages; that
// the window has the menu is checked on the window.
void CheckMenu(const Target& t) {
  Check(GetMenu(t.main) != nullptr, "the main window has a menu");
  const std::wstring exe = ImagePath(t.process);
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  struct Words {
    LANGID language;
    const char* name;
    const wchar_t *file, *exit, *about_popup, *home, *about;
  };
  const Words kMenus[] = {
      {MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), "Japanese", L"ファイル(&F)", L"終了(&X)\tAlt+F4",
       L"情報(&A)", L"ホームページ(&H)...", L"バージョン情報(&A)..."},
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), "English", L"&File", L"E&xit\tAlt+F4",
       L"&About", L"&HomePage...", L"&About..."},
  };
  for (const Words& w : kMenus) {
    const std::string name = std::string(w.name) + " menu 104";
    HRSRC found = module != nullptr
                      ? FindResourceExW(module, RT_MENU, MAKEINTRESOURCEW(104), w.language)
                      : nullptr;
    const void* data = found != nullptr ? LockResource(LoadResource(module, found)) : nullptr;
    HMENU menu = data != nullptr ? LoadMenuIndirectW(data) : nullptr;
    Check(menu != nullptr, name + " loads from " + Utf8(exe));
    if (menu == nullptr) continue;
    auto item_text = [](HMENU m, UINT pos) {
      wchar_t text[256] = {};
      GetMenuStringW(m, pos, text, 256, MF_BYPOSITION);
      return std::wstring(text);
    };
    Check(GetMenuItemCount(menu) == 2, name + " has two popups");
    CheckText(item_text(menu, 0), w.file, name + " popup 0");
    CheckText(item_text(menu, 1), w.about_popup, name + " popup 1");
    HMENU file = GetSubMenu(menu, 0);
    HMENU about = GetSubMenu(menu, 1);
    Check(file != nullptr && about != nullptr, name + ": both are popups");
    if (file != nullptr) {
      Check(GetMenuItemCount(file) == 1, name + ": the File popup has one item");
      CheckText(item_text(file, 0), w.exit, name + " File item 0");
      Check(GetMenuItemID(file, 0) == 40002, name + " File item 0 has id 40002");
    }
    if (about != nullptr) {
      Check(GetMenuItemCount(about) == 3, name + ": the About popup has three items");
      CheckText(item_text(about, 0), w.home, name + " About item 0");
      Check(GetMenuItemID(about, 0) == 40023, name + " About item 0 has id 40023");
      Check((GetMenuState(about, 1, MF_BYPOSITION) & MF_SEPARATOR) != 0,
            name + " About item 1 is a separator");
      CheckText(item_text(about, 2), w.about, name + " About item 2");
      Check(GetMenuItemID(about, 2) == 103, name + " About item 2 has id 103");
    }
    DestroyMenu(menu);
  }
  if (module != nullptr) FreeLibrary(module);
}

// The width in pixels of `text` in the dialogs' font, 9 point "ＭＳ Ｐゴシック"
// (under wine the font that name is mapped to), on this screen.
int TextWidth(const wchar_t* text) {
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontW(-MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE,
                           FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH, kDialogFont);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

int CheckMain(const std::wstring& game_shown, const std::wstring& output_shown) {
  const Target t = FindTarget();
  CheckText(WindowText(t.main), L"Quorvex converter", "the main window's title");
  const LONG_PTR style = GetWindowLongPtrW(t.main, GWL_STYLE);
  const LONG_PTR ex_style = GetWindowLongPtrW(t.main, GWL_EXSTYLE);
  Check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) && (style & WS_MINIMIZEBOX) &&
            (style & WS_CLIPCHILDREN),
        "the main window has caption, system menu, minimise box and clip-children");
  Check(!(style & WS_THICKFRAME) && !(style & WS_MAXIMIZEBOX),
        "the main window has no sizing border and no maximise box");
  Check((ex_style & WS_EX_ACCEPTFILES) != 0, "the main window accepts dropped files");
  CheckMenu(t);

  RECT client{}, dialog{};
  GetClientRect(t.main, &client);
  GetWindowRect(t.dialog, &dialog);
  const int dw = dialog.right - dialog.left, dh = dialog.bottom - dialog.top;
  Check(client.right == dw && client.bottom == dh,
        "the client area is the dialog's size (" + std::to_string(client.right) + "x" +
            std::to_string(client.bottom) + " and " + std::to_string(dw) + "x" +
            std::to_string(dh) + ")");
  POINT origin{0, 0};
  ClientToScreen(t.main, &origin);
  Check(origin.x == dialog.left && origin.y == dialog.top,
        "the dialog sits at 0,0 of the client area");
  Check((GetWindowLongPtrW(t.dialog, GWL_STYLE) & WS_CHILD) != 0, "the dialog is a child window");

  // The controls in template order.
  const std::vector<ChildInfo> children = Children(t.dialog);
  size_t next = 0;
  for (size_t k = 0; k < kDialogTextCount; ++k) {
    const StaticText& want = kDialogTexts[k];
    bool found = false;
    for (size_t i = next; i < children.size(); ++i) {
      const ChildInfo& c = children[i];
      const bool id_ok = want.id == -1 ? (c.id == -1 || c.id == 0xFFFF) : c.id == want.id;
      if (id_ok && _wcsicmp(c.cls.c_str(), want.cls) == 0 && c.text == want.text) {
        next = i + 1;
        found = true;
        break;
      }
    }
    Check(found, "control " + std::to_string(want.id) + " (" + Utf8(want.cls) + ") reads \"" +
                     Utf8(want.text) + "\", in template order");
  }
  Check(_wcsicmp(ClassOf(t.Item(1003)).c_str(), L"msctls_progress32") == 0,
        "control 1003 is a progress bar");
  Check(Ask(t.Item(1003), PBM_GETRANGE, TRUE, 0) == 0 &&
            Ask(t.Item(1003), PBM_GETRANGE, FALSE, 0) == 100,
        "the progress range is 0..100");
  Check(Ask(t.Item(1003), PBM_GETPOS) == 0, "the progress bar starts at 0");
  Check(_wcsicmp(ClassOf(t.Item(1001)).c_str(), L"Edit") == 0 &&
            _wcsicmp(ClassOf(t.Item(1002)).c_str(), L"Edit") == 0,
        "controls 1001 and 1002 are edit boxes");
  CheckText(WindowText(t.Item(1001)), game_shown, "the game folder (edit 1001)");
  CheckText(WindowText(t.Item(1002)), output_shown, "the output folder (edit 1002)");

  struct List {
    int id;
    const ListRow* rows;
    int count;
    int selected;
  };
  const List lists[] = {{1006, kModeRows, 5, 1}, {1007, kScopeRows, 3, 0}};
  for (const auto& list : lists) {
    HWND combo = t.Item(list.id);
    const std::string name = "list " + std::to_string(list.id);
    Check(Ask(combo, CB_GETCOUNT) == list.count,
          name + " has " + std::to_string(list.count) + " rows");
    for (int row = 0; row < list.count; ++row) {
      CheckText(ComboRow(combo, row), list.rows[row].label, name + " row " + std::to_string(row));
      Check(Ask(combo, CB_GETITEMDATA, static_cast<WPARAM>(row)) == list.rows[row].value,
            name + " row " + std::to_string(row) + " has the value " +
                std::to_string(list.rows[row].value));
    }
    Check(Ask(combo, CB_GETCURSEL) == list.selected,
          name + " starts on row " + std::to_string(list.selected));
    Check((GetWindowLongPtrW(combo, GWL_STYLE) & 3) == CBS_DROPDOWNLIST,
          name + " is a drop-down list");
    // The closed list shows its longest row whole, beside the arrow button.
    int longest = 0;
    for (int row = 0; row < list.count; ++row) {
      longest = std::max(longest, TextWidth(list.rows[row].label));
    }
    RECT r{};
    GetClientRect(combo, &r);
    const int room = r.right - GetSystemMetrics(SM_CXVSCROLL) - 2 * GetSystemMetrics(SM_CXEDGE);
    Check(longest <= room, name + " shows its longest row whole (" + std::to_string(longest) +
                               " pixels in " + std::to_string(room) + ")");
  }
  // Every label, button and frame title shows whole in its control.
  for (const ChildInfo& c : children) {
    const bool button = _wcsicmp(c.cls.c_str(), L"Button") == 0;
    const bool label = _wcsicmp(c.cls.c_str(), L"Static") == 0;
    const LONG_PTR s = GetWindowLongPtrW(c.window, GWL_STYLE);
    if (c.text.empty() || (!button && !label) || c.id == 1008) continue;
    if (label && (s & SS_TYPEMASK) != SS_LEFT && (s & SS_TYPEMASK) != SS_RIGHT) continue;
    std::wstring shown;
    for (const wchar_t ch : c.text) {
      if (ch != L'&') shown += ch;
    }
    RECT r{};
    GetClientRect(c.window, &r);
    const bool group = button && (s & 0xF) == BS_GROUPBOX;
    // A push button keeps its edges, a frame's title its indents.
    const int room = r.right - (group ? 16 : button ? 2 * GetSystemMetrics(SM_CXEDGE) + 4 : 0);
    const int width = TextWidth(shown.c_str());
    Check(width <= room, "\"" + Utf8(shown) + "\" fits its control (" + std::to_string(width) +
                             " pixels in " + std::to_string(room) + ")");
  }
  RECT r{};
  GetClientRect(t.Item(1008), &r);
  const int percent = TextWidth(L"100.0%");
  Check(percent <= r.right, "the percent text has room for \"100.0%\" (" + std::to_string(percent) +
                                " pixels in " + std::to_string(r.right) + ")");
  return g_failures == 0 ? 0 : 1;
}

bool Checked(HWND box, int id) {
  return Ask(GetDlgItem(box, id), BM_GETCHECK) == BST_CHECKED;
}

int AboutOpen() {
  const Target t = FindTarget();
  // Menu item 103, sent as the menu would send it. The message is posted because a modal box would
  // keep a sent one from returning. The box is left open for about-close.
  PostMessageW(t.main, WM_COMMAND, MAKEWPARAM(103, 0), 0);
  HWND box = WaitForPopup(t, IsAboutBox, 10, "the About box");
  CheckText(WindowText(box), kAboutTitle, "the About box's caption");
  // "Version.%d.%02d" of the first two numbers of the program's file version.
  const std::wstring exe = ImagePath(t.process);
  DWORD ignored = 0;
  // Without a version block the size is 0 and the vector empty. The reads below are then skipped
  // and the marker text makes the comparison fail.
  std::vector<uint8_t> info(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  wchar_t version[64] = L"<no version block>";
  if (!info.empty() &&
      GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()) &&
      VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
      fixed != nullptr) {
    // The high word is the first number and the low word the second, so version 1.2 reads
    // \"Version.1.02\".
    std::swprintf(version, 64, L"Version.%d.%02d", HIWORD(fixed->dwFileVersionMS),
                  LOWORD(fixed->dwFileVersionMS));
  }
  CheckText(WindowText(GetDlgItem(box, 1000)), version, "the version static (1000)");
  CheckText(WindowText(GetDlgItem(box, 1)), L"OK", "the About box's button 1");
  CheckText(WindowText(GetDlgItem(box, 1001)), L"MMX support", "check box 1001");
  CheckText(WindowText(GetDlgItem(box, 1002)), L"3DNow! support", "check box 1002");
  CheckText(WindowText(GetDlgItem(box, 1003)), L"SSE support", "check box 1003");
  bool has_zodader = false;
  for (const auto& c : Children(box)) has_zodader = has_zodader || c.text == L"zodader";
  Check(has_zodader, "the About box names the program \"zodader\"");

  // This processor's features, asked here with the same instruction.
  unsigned a = 0, b = 0, c = 0, d = 0;
  bool mmx = false, sse = false, amd_3dnow = false;
  // Leaf 1 reports MMX in bit 23 and SSE in bit 25 of EDX. All three flags stay false on a
  // processor without MMX.
  if (__get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 23)) != 0) {
    mmx = true;
    sse = (d & (1u << 25)) != 0;
    // The 3DNow! bit is in an extended leaf, so the highest supported one is asked first. SSE has
    // been read before this, because the call overwrites `d`.
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u &&
        __get_cpuid(0x80000001u, &a, &b, &c, &d)) {
      amd_3dnow = (d & (1u << 31)) != 0;
    }
  }
  Check(Checked(box, 1001) == mmx, std::string("MMX is ") + (mmx ? "checked" : "clear"));
  Check(Checked(box, 1002) == amd_3dnow,
        std::string("3DNow! is ") + (amd_3dnow ? "checked" : "clear"));
  Check(Checked(box, 1003) == sse, std::string("SSE is ") + (sse ? "checked" : "clear"));
  // Clicking a check box does not toggle it.
  const bool before = Checked(box, 1001);
  // Ask returns only when the click has been handled, so the state read next is the one after it.
  Ask(GetDlgItem(box, 1001), BM_CLICK);
  Check(Checked(box, 1001) == before, "clicking check box 1001 leaves it as it was");
  return g_failures == 0 ? 0 : 1;
}

// Closes the About box with its OK button, or, with `how` "gone", waits for it
// to have closed (after a key the caller pressed), checking that the main
// window stays.
int AboutClose(const std::wstring& how) {
  const Target t = FindTarget();
  HWND box = FindPopup(t, IsAboutBox);
  // Any other value, also the empty one of a missing argument, closes the box with its button.
  if (how == L"gone") {
    // Waits instead of looking once, because the key press and the closing happen in another
    // process. A box that is already gone passes at once.
    const bool gone = WaitFor([&t] { return FindPopup(t, IsAboutBox) == nullptr; }, 10);
    Check(gone, "the key closed the About box");
  } else {
    if (box == nullptr) Fatal("no About box to close");
    // Posted, so that the driver does not wait inside the program's handler while the box is being
    // taken down.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitGone(box, 10, "the About box");
    Check(true, "the About box closed with OK");
  }
  Check(IsWindowVisible(t.main) != FALSE, "the main window stays");
  return g_failures == 0 ? 0 : 1;
}

void SelectRows(const Target& t, int mode_row, int scope_row) {
  // Selecting by message sends the dialog no notice of a changed selection, so the choice takes
  // effect when the program reads the lists, after start is pressed.
  Ask(t.Item(1006), CB_SETCURSEL, static_cast<WPARAM>(mode_row));
  Ask(t.Item(1007), CB_SETCURSEL, static_cast<WPARAM>(scope_row));
}

// Waits for the program's message box, checks its text and dismisses it.
// Waits for the program's message box and checks its text; with `dismiss`
// presses its OK button.
void ExpectMessage(const Target& t, const std::wstring& text, double seconds,
                   const std::wstring& caption_meanwhile, bool dismiss) {
  HWND box = WaitForPopup(t, IsMessageBox, seconds, "the message box \"" + Shown(text) + "\"");
  CheckText(MessageBoxText(box), text, "the message box");
  Sleep(100);
  const std::string icon = IconOf(box);
  Check(icon == "information", "the box has the information icon (" + icon + ")");
  CheckText(WindowText(t.Item(1)), caption_meanwhile, "the start button while the box is up");
  HWND ok = GetDlgItem(box, IDOK);
  Check(ok != nullptr, "the message box has an OK button");
  if (!dismiss) return;
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  WaitGone(box, 10, "the message box");
}

// After a refusal: no job started, the caption stays and no result box follows.
void CheckStillIdle(const Target& t) {
  // Gives a job that started by mistake time to change the caption or show a box; looking at once
  // could miss both.
  Sleep(300);
  CheckText(WindowText(t.Item(1)), kStart, "the start button after the refusal");
  Check(FindPopup(t, IsMessageBox) == nullptr, "no further message box");
}

// With `keep` the box stays up (for a screenshot) until "dismiss".
int Refused(int mode_row, bool keep) {
  // The scope is always row 0 here, so only the mode decides whether the program refuses.
  const Target t = FindTarget();
  SelectRows(t, mode_row, 0);
  Click(t.Item(1));
  ExpectMessage(t, kRefused, 10, kStart, !keep);
  // With the box still up the idle check would find it and fail, so it is left to DismissRefusal.
  if (!keep) CheckStillIdle(t);
  return g_failures == 0 ? 0 : 1;
}

int DismissRefusal() {
  const Target t = FindTarget();
  HWND box = FindPopup(t, IsMessageBox);
  // Looks once without waiting: the box has to be up already from \"refused ... keep\". Its text
  // was checked by that command.
  if (box == nullptr) Fatal("no message box to dismiss");
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  WaitGone(box, 10, "the message box");
  CheckStillIdle(t);
  return g_failures == 0 ? 0 : 1;
}

// The dialog is idle again; after a finished conversion the progress line shows
// its final values.
void CheckAfterJob(const Target& t, bool finished) {
  const bool idle = WaitFor([&t] { return WindowText(t.Item(1)) == kStart; }, 10);
  Check(idle, "the start button reads \"" + Utf8(kStart) + "\" again");
  // The job gives the controls back right after the caption.
  const bool inputs_back = WaitFor(
      [&t] {
        for (const int id : {1001, 1002, 1004, 1005, 1006, 1007}) {
          if (!IsWindowEnabled(t.Item(id))) return false;
        }
        return true;
      },
      5);
  Check(inputs_back, "the folder rows and lists are enabled again");
  if (finished) {
    CheckText(WindowText(t.Item(1008)), L"100.0%", "the percent text after the job");
    Check(Ask(t.Item(1003), PBM_GETPOS) == 100, "the progress bar stays at 100");
  }
}

// The kind of icon a message box shows, told by the colours the icon static
// has on the screen: the error icon is red, the warning icon yellow, the
// information icon blue. "none" without an icon static.
std::string IconOf(HWND box) {
  HWND icon = nullptr;
  for (const auto& c : Children(box)) {
    if (_wcsicmp(c.cls.c_str(), L"Static") == 0 &&
        (GetWindowLongPtrW(c.window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(c.window)) {
      icon = c.window;
    }
  }
  if (icon == nullptr) return "none";
  RECT r{};
  GetWindowRect(icon, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return "unknown";
  // One copy of the screen's pixels there, read at once.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  int red = 0, yellow = 0, blue = 0;
  for (const uint32_t p : pixels) {
    const int cr = (p >> 16) & 0xFF, cg = (p >> 8) & 0xFF, cb = p & 0xFF;
    if (cr > 160 && cg < 90 && cb < 90) ++red;
    if (cr > 180 && cg > 150 && cb < 90) ++yellow;
    if (cb > 150 && cr < 110) ++blue;
  }
  if (red > yellow && red > blue) return "error";
  if (yellow > red && yellow > blue) return "warning";
  if (blue > red && blue > yellow) return "information";
  return "unknown";
}

// Presses start (twice with `cancel`), answers every message box the job shows
// on its way and checks the result box: "finish" expects every database
// written, "cancel" the cancel, "fail" a result that says what was not
// written. The first line of each box before the result (the job's fixed text)
// is written to `messages_path` in UTF-8, one per line, and the whole texts with
// their icons to `messages_path`.full. With `listing` (the caller holds the D
// key) the progress is not checked: the listing is no database.
int Convert(int mode_row, int scope_row, const std::wstring& expect,
            const std::wstring& messages_path, bool listing, bool hold) {
  const bool cancel = expect == L"cancel";
  const Target t = FindTarget();
  CheckText(WindowText(t.Item(1)), kStart, "the start button before the job");
  SelectRows(t, mode_row, scope_row);
  const auto started = std::chrono::steady_clock::now();
  Click(t.Item(1));
  if (cancel) Click(t.Item(1));  // the second press lands while the job runs

  std::string messages, full;
  std::wstring details;  // the result box's lines under its first
  for (int shown = 0;; ++shown) {
    if (shown > 100) Fatal("more than 100 message boxes");
    HWND box = WaitForPopup(t, IsMessageBox, 180, "the result box", 5);
    const auto boxed = std::chrono::steady_clock::now();
    const std::wstring text = MessageBoxText(box);
    CheckText(WindowText(t.Item(1)), kCancel, "the start button while a message box is up");
    // The job took the folders and rows at its start: their controls rest (and
    // no folder dialog can open under its boxes).
    bool inputs_rest = true;
    for (const int id : {1001, 1002, 1004, 1005, 1006, 1007}) {
      inputs_rest = inputs_rest && !IsWindowEnabled(t.Item(id));
    }
    Check(inputs_rest, "the folder rows and lists are disabled while the job runs");
    const std::wstring first = text.substr(0, text.find(L'\n'));
    const bool is_done = first == kDone;
    const bool is_not_written = first.find(kNotWritten) != std::wstring::npos;
    const bool is_result = is_done || is_not_written || first == kCancelled;
    Sleep(100);  // the box is drawn before its icon is looked at
    const std::string icon = IconOf(box);
    full += "[" + icon + "] " + Shown(text) + "\n";
    if (is_result) {
      const wchar_t* want = cancel ? kCancelled : expect == L"fail" ? kNotWritten : kDone;
      Check(expect == L"fail" ? is_not_written : first == want,
            "the result box's first line " + std::string(expect == L"fail" ? "says " : "is ") +
                "\"" + Utf8(want) + "\" (\"" + Shown(first) + "\")");
      Check(icon == (is_not_written ? "warning" : "information"),
            "the result box has the " + std::string(is_not_written ? "warning" : "information") +
                " icon (" + icon + ")");
      if (text.size() > first.size()) details = text.substr(first.size() + 1);
      if (shown == 0) {
        // Start pressed to the result box, for run_wine_e2e.sh to compare.
        std::printf(
            "conversion took %lld ms\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(boxed - started).count()));
      }
      std::printf("result: %s\n", Shown(text).c_str());
    } else {
      std::printf("message: [%s] %s\n", icon.c_str(), Shown(text).c_str());
      messages += Shown(first) + "\n";
      Check(icon != "none", "the message box has an icon");
    }
    if (is_result && hold) break;  // left up for a screenshot until dismiss-result
    HWND ok = GetDlgItem(box, IDOK);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    WaitGone(box, 10, "the message box");
    if (is_result) break;
  }
  auto write = [](const std::wstring& path, const std::string& bytes) {
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    } else {
      Check(false, "write " + Utf8(path));
    }
  };
  write(messages_path, messages);
  write(messages_path + L".full", full);
  // The summary line (the second line of a finished job's box).
  write(messages_path + L".result", Utf8(details.substr(0, details.find(L'\n'))) + "\n");
  write(messages_path + L".details", Utf8(details) + "\n");
  if (hold) return g_failures == 0 ? 0 : 1;
  CheckAfterJob(t, expect == L"finish" && !listing);
  return g_failures == 0 ? 0 : 1;
}

// Dismisses the result box that "convert ... hold" left up, and checks what the
// dialog shows after a finished job.
int DismissResult() {
  // Meant to follow a finished job: it checks for 100 percent, which a cancelled one does not have
  // to reach.
  const Target t = FindTarget();
  HWND box = FindPopup(t, IsMessageBox);
  if (box == nullptr) Fatal("no result box to dismiss");
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  WaitGone(box, 10, "the result box");
  CheckAfterJob(t, true);
  return g_failures == 0 ? 0 : 1;
}

// Types FOLDER into edit 1002, presses its "参照" button and takes the folder
// that the browse dialog preselects from it. Wine's folder tree now and then
// has not reached a folder when asked to select it, and the dialog then offers
// the desktop: such a try is made again, up to three times, each noted.
int BrowseOutput(const std::wstring& folder) {
  const Target t = FindTarget();
  // The dialog returns folders without a trailing separator, so \"C:\\out\\\" is compared as
  // \"C:\\out\". The length test leaves the root \"C:\\\" whole, which keeps its separator.
  std::wstring want = folder;
  while (want.size() > 3 && (want.back() == L'\\' || want.back() == L'/')) want.pop_back();
  // The pause before OK grows with each try, giving a slow folder tree more time to reach the
  // folder.
  const int settle_ms[] = {300, 1000, 2500};
  std::wstring got;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Typed again on every try, because a wrong pick has replaced the text the dialog starts from.
    SetText(t.Item(1002), folder);
    Press(t.dialog, 1005);
    // The expected title is looked for among the child controls, since the browse dialog shows it
    // as text inside and not as its caption.
    HWND browser = WaitForPopup(
        t,
        [](HWND w) {
          for (const auto& c : Children(w)) {
            if (c.text == kBrowseTitle) return true;
          }
          return false;
        },
        15, "the browse-for-folder dialog titled \"出力フォルダの選択\"");
    Sleep(static_cast<DWORD>(settle_ms[attempt]));
    HWND ok = GetDlgItem(browser, IDOK);
    if (ok == nullptr || !IsWindowEnabled(ok)) Fatal("the browse dialog has no enabled OK button");
    PostMessageW(browser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    WaitGone(browser, 10, "the browse dialog");
    got = WindowText(t.Item(1002));
    // A wrong folder is only noted here. After the last try the check below reports it.
    if (got == want) break;
    std::printf("note: the browse dialog offered \"%s\"; trying again\n", Utf8(got).c_str());
  }
  // Compares the result of the last try, so earlier wrong offers do not count as failures.
  CheckText(got, want, "the output folder after browsing");
  return g_failures == 0 ? 0 : 1;
}

// `expected` comes from the caller for both endings, so this command also checks that cancelling
// leaves the folder as it should be.
int BrowseGame(const std::wstring& edit_text, bool pick, const std::wstring& expected) {
  const Target t = FindTarget();
  SetText(t.Item(1001), edit_text);
  Press(t.dialog, 1004);
  HWND opener = WaitForPopup(
      t,
      [](HWND w) {
        // The dialog is recognised by its two buttons, not by its caption. Message boxes are ruled
        // out so that an error shown instead is not taken for it.
        return GetDlgItem(w, IDOK) != nullptr && GetDlgItem(w, IDCANCEL) != nullptr &&
               !IsMessageBox(w);
      },
      15, "the open-file dialog");
  // Lets the dialog finish filling itself in before a button is pressed.
  Sleep(300);
  const int button = pick ? IDOK : IDCANCEL;
  PostMessageW(opener, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(opener, button)));
  WaitGone(opener, 10, "the open-file dialog");
  CheckText(WindowText(t.Item(1001)), expected,
            std::string("the game folder after ") + (pick ? "picking gameexe.ini" : "cancelling"));
  return g_failures == 0 ? 0 : 1;
}

int SetTextCommand(int id, const std::wstring& text) {
  const Target t = FindTarget();
  SetText(t.Item(id), text);
  // Reads the text back, which is also what shows that the control exists and has answered.
  CheckText(WindowText(t.Item(id)), text, "control " + std::to_string(id));
  return g_failures == 0 ? 0 : 1;
}

// ---- the resources of the running program's file ----

// Reads a dialog template (classic or extended) without the dialog manager.
struct TemplateItem {
  uint32_t style = 0, ex_style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  std::wstring cls;  // a predefined class by its name
  std::wstring text;
  // Stays -1 when the template gives the text as a string.
  int text_ordinal = -1;  // an icon's resource id
};
struct DialogTemplate {
  bool extended = false;
  uint32_t style = 0, ex_style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::wstring title, font;
  int point_size = 0;
  // In the order of the resource, which CheckLayout compares by index.
  std::vector<TemplateItem> items;
};

// Reads 16-bit little-endian units from a buffer it does not own. A read past the end returns 0
// and clears ok() for good, so a parser can read on and test once at the end. Positions count from
// the start of the template.
class TemplateReader {
 public:
  TemplateReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  uint16_t Word() {
    if (at_ + 2 > size_) {
      ok_ = false;
      return 0;
    }
    const uint16_t v = static_cast<uint16_t>(data_[at_] | data_[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  uint32_t Dword() {
    // The low half is read in a statement of its own: within one expression the order of the two
    // reads would be unspecified and the halves could change places.
    const uint32_t lo = Word();
    return lo | static_cast<uint32_t>(Word()) << 16;
  }
  // Coordinates are signed 16-bit numbers, so 0xFFFF has to become -1 and not 65535.
  int Short() { return static_cast<int16_t>(Word()); }
  std::wstring String() {
    std::wstring s;
    // A failed read returns 0 as well, so a string without a terminator ends at the end of the
    // data.
    for (uint16_t c = Word(); ok_ && c != 0; c = Word()) s.push_back(static_cast<wchar_t>(c));
    return s;
  }
  // A name or an ordinal (0xFFFF then the number).
  std::wstring NameOrOrdinal(int* ordinal) {
    // Looks ahead without moving, because a string has to be read again from its first character.
    // For a string `*ordinal` is left alone, so a caller that set it to -1 can tell the two forms
    // apart. An absent name is a single zero word and comes back empty.
    if (at_ + 2 <= size_ && data_[at_] == 0xFF && data_[at_ + 1] == 0xFF) {
      Word();
      *ordinal = Word();
      return {};
    }
    return String();
  }
  // Rounds up to the next multiple of 4: 5 becomes 8, and 8 stays.
  void AlignDword() { at_ = (at_ + 3) & ~size_t{3}; }
  // May move beyond the end; the next read then notices it.
  void Skip(size_t n) { at_ += n; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Templates give the standard control classes as numbers. Turning them into names lets KindMatches
// treat both forms alike. An unknown number stays visible in the form \"#153\".
std::wstring PredefinedClass(int ordinal) {
  switch (ordinal) {
    case 0x80:
      return L"Button";
    case 0x81:
      return L"Edit";
    case 0x82:
      return L"Static";
    case 0x83:
      return L"ListBox";
    case 0x84:
      return L"ScrollBar";
    case 0x85:
      return L"ComboBox";
    default:
      return L"#" + std::to_wstring(ordinal);
  }
}

bool ReadTemplate(const uint8_t* data, size_t size, DialogTemplate* out) {
  TemplateReader r(data, size);
  DialogTemplate& t = *out;
  int count = 0;
  // An extended template begins with the version word 1 and the signature 0xFFFF; a classic one
  // has its style in the same place. The two forms also store style and extended style in opposite
  // order.
  if (size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF) {
    t.extended = true;
    r.Dword();  // version and signature
    r.Dword();  // help id
    t.ex_style = r.Dword();
    t.style = r.Dword();
  } else {
    t.style = r.Dword();
    t.ex_style = r.Dword();
  }
  count = r.Word();
  t.x = r.Short();
  t.y = r.Short();
  t.cx = r.Short();
  t.cy = r.Short();
  int ordinal = -1;
  // Menu and class are read only to get past them, since their length varies and the title follows
  // directly.
  r.NameOrOrdinal(&ordinal);  // menu
  r.NameOrOrdinal(&ordinal);  // class
  t.title = r.String();
  // The font fields are present only with this style. Reading them without it would take the first
  // control's bytes for a font.
  if (t.style & DS_SETFONT) {
    t.point_size = r.Word();
    if (t.extended) {
      r.Word();  // weight
      r.Word();  // italic and character set
    }
    t.font = r.String();
  }
  // Stops at the first failed read, so a wrong count cannot add a long row of empty controls.
  for (int i = 0; i < count && r.ok(); ++i) {
    // Each control starts on a multiple of 4, and the strings of the one before can end anywhere.
    r.AlignDword();
    TemplateItem item;
    if (t.extended) {
      r.Dword();  // help id
      item.ex_style = r.Dword();
      item.style = r.Dword();
    } else {
      item.style = r.Dword();
      item.ex_style = r.Dword();
    }
    item.x = r.Short();
    item.y = r.Short();
    item.cx = r.Short();
    item.cy = r.Short();
    // The id has 32 bits in an extended template and 16 in a classic one. Both casts turn the
    // all-ones value into -1, so the expected tables can use -1 for either form.
    item.id = t.extended ? static_cast<int>(r.Dword()) : static_cast<int16_t>(r.Word());
    int cls = -1;
    item.cls = r.NameOrOrdinal(&cls);
    if (cls >= 0) item.cls = PredefinedClass(cls);
    item.text = r.NameOrOrdinal(&item.text_ordinal);
    // Takes the byte count first and then passes that many bytes, so that the next control is
    // found behind them.
    r.Skip(r.Word());  // creation data
    t.items.push_back(item);
  }
  return r.ok();
}

// A control of the expected layout: kind, id, text, position and size.
enum class Kind {
  DefPush,
  Push,
  Group,
  Check,
  Edit,
  DropList,
  Left,
  LeftNoPrefix,  // an "&" shows as itself
  Right,
  Etched,
  Sunken,
  Icon,
  Progress
};
struct Expected {
  Kind kind;
  int id;
  const wchar_t* text;
  // In dialog units, as in the resource, and so independent of font and screen.
  int x, y, cx, cy;
};

bool KindMatches(Kind kind, const TemplateItem& item) {
  const uint32_t s = item.style;
  auto is = [&item](const wchar_t* cls) { return _wcsicmp(item.cls.c_str(), cls) == 0; };
  switch (kind) {
    case Kind::DefPush:
      return is(L"Button") && (s & 0xF) == BS_DEFPUSHBUTTON;
    case Kind::Push:
      return is(L"Button") && (s & 0xF) == BS_PUSHBUTTON;
    case Kind::Group:
      return is(L"Button") && (s & 0xF) == BS_GROUPBOX;
    case Kind::Check:
      return is(L"Button") && (s & 0xF) == BS_CHECKBOX;
    case Kind::Edit:  // the folder to use, typed or chosen
      return is(L"Edit") && (s & ES_AUTOHSCROLL) != 0 && (s & ES_READONLY) == 0;
    case Kind::DropList:
      return is(L"ComboBox") && (s & 3) == CBS_DROPDOWNLIST;
    case Kind::Left:
      return is(L"Static") && (s & SS_TYPEMASK) == SS_LEFT;
    case Kind::LeftNoPrefix:
      return is(L"Static") && (s & SS_TYPEMASK) == SS_LEFT && (s & SS_NOPREFIX) != 0;
    case Kind::Right:
      return is(L"Static") && (s & SS_TYPEMASK) == SS_RIGHT;
    case Kind::Etched:
      return is(L"Static") && (s & SS_TYPEMASK) == SS_ETCHEDHORZ;
    case Kind::Sunken:
      return is(L"Static") && (s & SS_SUNKEN) != 0;
    case Kind::Icon:
      return is(L"Static") && (s & SS_TYPEMASK) == SS_ICON;
    case Kind::Progress:
      return is(L"msctls_progress32");
  }
  return false;
}

// In the order of the resource, since CheckLayout pairs the rows by index. The height of 95 for
// the two lists includes the part that drops down, not just the closed line.
const Expected kConvertLayout[] = {
    {Kind::DefPush, 1, L"変換開始", 5, 145, 215, 20},
    {Kind::Etched, -1, L"", 0, 0, 222, 1},
    {Kind::Left, -1, L"ULVのインストールされているフォルダ", 5, 10, 210, 10},
    {Kind::Edit, 1001, L"", 5, 20, 185, 14},
    {Kind::Push, 1004, L"参照", 195, 20, 25, 14},
    {Kind::Left, -1, L"PDBを出力するフォルダ", 5, 45, 210, 10},
    {Kind::Edit, 1002, L"", 5, 55, 185, 14},
    {Kind::Push, 1005, L"参照", 195, 55, 25, 14},
    {Kind::Group, -1, L"変換設定", 5, 75, 215, 55},
    {Kind::Right, -1, L"解像度と色数", 20, 90, 40, 12},
    {Kind::DropList, 1006, L"", 70, 90, 140, 95},
    {Kind::Right, -1, L"変換するファイル", 10, 110, 52, 12},
    {Kind::DropList, 1007, L"", 70, 110, 140, 95},
    {Kind::LeftNoPrefix, 1010, L"", 5, 135, 215, 8},
    {Kind::Etched, -1, L"", 5, 170, 212, 1},
    {Kind::Progress, 1003, L"Progress1", 5, 175, 183, 10},
    {Kind::Right, 1008, L"0.0%", 190, 175, 30, 10},
};
// The null text marks the icon, whose resource number is compared instead. \"Version.0.00\" is
// what the template holds; AboutOpen checks what the open box shows in its place.
const Expected kAboutLayout[] = {
    {Kind::DefPush, 1, L"OK", 130, 45, 50, 14},
    {Kind::Icon, -1, nullptr, 5, 5, 20, 20},
    {Kind::Left, -1, L"zodader", 35, 5, 70, 10},
    {Kind::Left, 1000, L"Version.0.00", 115, 5, 50, 10},
    {Kind::Sunken, -1, L"", 5, 35, 170, 1},
    {Kind::Check, 1001, L"MMX support", 10, 40, 75, 10},
    {Kind::Check, 1002, L"3DNow! support", 10, 50, 75, 10},
    {Kind::Check, 1003, L"SSE support", 10, 60, 75, 10},
};

// The texts of the English dialog 101, in template order (its layout is the Japanese one's).
const wchar_t* const kConvertTextsEnglish[] = {
    L"Start conversion",
    L"",
    L"Folder where ULV is installed",
    L"",
    L"...",
    L"Folder for the PDB files",
    L"",
    L"...",
    L"Settings",
    L"Screen",
    L"",
    L"Convert",
    L"",
    L"",
    L"",
    L"Progress1",
    L"0.0%",
};
static_assert(std::size(kConvertTextsEnglish) == std::size(kConvertLayout));

// `texts`, when given, replaces the expected texts (a template of another language).
void CheckLayout(const std::string& name, const DialogTemplate& t, const Expected* want, size_t n,
                 const wchar_t* const* texts = nullptr) {
  Check(t.items.size() == n,
        name + " has " + std::to_string(n) + " controls (" + std::to_string(t.items.size()) + ")");
  for (size_t i = 0; i < n && i < t.items.size(); ++i) {
    const Expected& e = want[i];
    const TemplateItem& item = t.items[i];
    const std::string what =
        name + " control " + std::to_string(i) + " (id " + std::to_string(e.id) + ")";
    const bool id_ok = e.id == -1 ? (item.id == -1 || item.id == 0xFFFF) : item.id == e.id;
    Check(id_ok && KindMatches(e.kind, item), what + " has its id and kind");
    if (e.text != nullptr) {
      CheckText(item.text, texts != nullptr ? texts[i] : e.text, what + "'s text");
    } else {
      Check(item.text_ordinal == 102, what + " shows icon 102");
    }
    Check(item.x == e.x && item.y == e.y && item.cx == e.cx && item.cy == e.cy,
          what + " at " + std::to_string(e.x) + "," + std::to_string(e.y) + " size " +
              std::to_string(e.cx) + "x" + std::to_string(e.cy) + " (" + std::to_string(item.x) +
              "," + std::to_string(item.y) + " " + std::to_string(item.cx) + "x" +
              std::to_string(item.cy) + ")");
    Check((item.style & WS_CHILD) && (item.style & WS_VISIBLE), what + " is a visible child");
  }
}

bool LoadTemplate(HMODULE module, int id, DialogTemplate* t,
                  LANGID language = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)) {
  HRSRC found = FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(id), language);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  return data != nullptr &&
         ReadTemplate(static_cast<const uint8_t*>(data), SizeofResource(module, found), t);
}

std::wstring VersionString(const std::vector<uint8_t>& info, const std::wstring& block,
                           const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = L"\\StringFileInfo\\" + block + L"\\" + key;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || value == nullptr)
    return L"<none>";
  // The length reported may include the terminator, so the text ends at the first null within it.
  return std::wstring(static_cast<const wchar_t*>(value),
                      wcsnlen(static_cast<const wchar_t*>(value), length));
}

int CheckResources() {
  const Target t = FindTarget();
  const std::wstring exe = ImagePath(t.process);
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) Fatal("cannot load the resources of " + Utf8(exe));

  DialogTemplate convert;
  Check(LoadTemplate(module, 101, &convert), "dialog 101 (Japanese) reads");
  Check(convert.extended, "dialog 101 is an extended template");
  Check(convert.cx == 223 && convert.cy == 191, "dialog 101 is 223 x 191 units");
  Check((convert.style & (WS_CHILD | WS_VISIBLE | DS_3DLOOK | DS_SETFONT)) ==
            (WS_CHILD | WS_VISIBLE | DS_3DLOOK | DS_SETFONT),
        "dialog 101 is child, visible, 3-D look, set-font");
  Check((convert.ex_style & WS_EX_ACCEPTFILES) != 0, "dialog 101 accepts files");
  Check(convert.point_size == 9, "dialog 101 uses a 9 point font");
  CheckText(convert.font, L"ＭＳ Ｐゴシック", "dialog 101's font");
  CheckLayout("dialog 101", convert, kConvertLayout, std::size(kConvertLayout));
  Check((GetWindowLongPtrW(t.dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0,
        "the live dialog accepts files");

  DialogTemplate about;
  Check(LoadTemplate(module, 105, &about), "dialog 105 (Japanese) reads");
  Check(!about.extended, "dialog 105 is a classic template");
  Check(about.cx == 183 && about.cy == 75, "dialog 105 is 183 x 75 units");
  Check((about.style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) ==
            (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
        "dialog 105 is popup, caption, system menu, modal frame");
  CheckText(about.title, L"About tavxconv utility...", "dialog 105's caption");
  Check(about.point_size == 9, "dialog 105 uses a 9 point font");
  CheckText(about.font, L"ＭＳ Ｐゴシック", "dialog 105's font");
  CheckLayout("dialog 105", about, kAboutLayout, std::size(kAboutLayout));

  // The English set: the same dialogs, laid out as the Japanese ones.
  const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  DialogTemplate convert_en, about_en;
  Check(LoadTemplate(module, 101, &convert_en, english), "dialog 101 (English) reads");
  Check(convert_en.extended && convert_en.cx == 223 && convert_en.cy == 191 &&
            convert_en.style == convert.style && convert_en.ex_style == convert.ex_style &&
            convert_en.point_size == 9,
        "English dialog 101 has the Japanese one's size, styles and point size");
  CheckLayout("English dialog 101", convert_en, kConvertLayout, std::size(kConvertLayout),
              kConvertTextsEnglish);
  Check(LoadTemplate(module, 105, &about_en, english), "dialog 105 (English) reads");
  Check(!about_en.extended && about_en.cx == 183 && about_en.cy == 75 &&
            about_en.style == about.style && about_en.point_size == 9,
        "English dialog 105 has the Japanese one's size, styles and point size");
  CheckText(about_en.title, L"About tavxconv utility...", "English dialog 105's caption");
  CheckLayout("English dialog 105", about_en, kAboutLayout, std::size(kAboutLayout));

  // Icon 102: one group with the images of 16, 24, 32, 48 and 256 pixels.
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(102), RT_GROUP_ICON);
  const uint8_t* dir = nullptr;
  if (group != nullptr)
    dir = static_cast<const uint8_t*>(LockResource(LoadResource(module, group)));
  const size_t dir_size = group != nullptr ? SizeofResource(module, group) : 0;
  std::vector<int> sizes;
  if (dir != nullptr && dir_size >= 6) {
    const size_t count = static_cast<size_t>(dir[4] | dir[5] << 8);
    // Each entry is 14 bytes; a width of 0 means 256.
    for (size_t i = 0; i < count && 6 + 14 * (i + 1) <= dir_size; ++i) {
      sizes.push_back(dir[6 + 14 * i] == 0 ? 256 : dir[6 + 14 * i]);
    }
  }
  Check(sizes == std::vector<int>{16, 24, 32, 48, 256},
        "icon 102 is one group of 16, 24, 32, 48 and 256 pixel images (" +
            std::to_string(sizes.size()) + " images)");
  Check(FindResourceExW(module, RT_MENU, MAKEINTRESOURCEW(104),
                        MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)) != nullptr,
        "menu 104 is a Japanese resource");

  // The home page address, one string resource.
  const wchar_t* home = nullptr;
  const int home_length = LoadStringW(module, 1, reinterpret_cast<LPWSTR>(&home), 0);
  const std::wstring home_page =
      home_length > 0 ? std::wstring(home, static_cast<size_t>(home_length)) : L"";
  Check(home_page.rfind(L"https://", 0) == 0,
        "string 1 holds the home page address (" + Utf8(home_page) + ")");

  // The class of the main window.
  Check(GetClassLongPtrW(t.main, GCL_STYLE) == CS_OWNDC,
        "the window class has the style CS_OWNDC only");
  FreeLibrary(module);

  // The version block.
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  std::vector<uint8_t> info(size);
  Check(size != 0 && GetFileVersionInfoW(exe.c_str(), 0, size, info.data()),
        "the version block reads");
  if (size == 0) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  Check(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
            fixed != nullptr,
        "the version block has its fixed part");
  if (fixed != nullptr) {
    // The version is the build's: the script compares it with the command line's.
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + " (build " +
                                std::to_string(LOWORD(fixed->dwFileVersionLS)) + ")";
    std::printf("version: zodader %s\n", version.c_str());
    Check(fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
              fixed->dwProductVersionLS == fixed->dwFileVersionLS,
          "the product version is the file version");
  }
  struct Translation {
    WORD language, code_page;
  }* translation = nullptr;
  Check(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translation), &length) &&
            length >= 4 && translation->language == 0x0411,
        "the version block is Japanese (1041)");
  if (translation != nullptr) {
    wchar_t block[16];
    std::swprintf(block, 16, L"%04x%04x", translation->language, translation->code_page);
    const struct {
      const wchar_t* key;
      const wchar_t* value;
    } strings[] = {{L"FileDescription", L"zodader"},
                   {L"InternalName", L"zodader"},
                   {L"ProductName", L"zodader"},
                   {L"OriginalFilename", L"zodader.exe"},
                   {L"CompanyName", L"SORVANE"}};
    for (const auto& s : strings)
      CheckText(VersionString(info, block, s.key), s.value, Utf8(s.key));
  }
  return g_failures == 0 ? 0 : 1;
}

// Prints the screen position of the middle of a dialog control: "X Y".
int Where(int id) {
  // On success the two numbers are the only output, so a script can take them as they stand. A
  // control from 100 to 300 across gives 200.
  const Target t = FindTarget(10);
  RECT r{};
  if (!GetWindowRect(t.Item(id), &r)) Fatal("no control " + std::to_string(id));
  std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return 0;
}

// The control of the program's dialog that has the keyboard focus (its id),
// or -1 when the focus is elsewhere (the frame, nothing).
int FocusedControl(const Target& t) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(t.main, nullptr);
  if (!GetGUIThreadInfo(thread, &info) || info.hwndFocus == nullptr) return -1;
  HWND focus = info.hwndFocus;
  // A combo box's own child (its edit or list) counts as the combo box.
  while (focus != nullptr && GetParent(focus) != t.dialog) focus = GetParent(focus);
  return focus != nullptr ? GetDlgCtrlID(focus) : -1;
}

// The focus is on a control of the dialog (WHAT names the moment); prints its id.
int CheckFocus(const std::string& what) {
  const Target t = FindTarget(10);
  int id = -1;
  WaitFor([&] { return (id = FocusedControl(t)) > 0; }, 5);
  Check(id > 0, "the keyboard focus is on a control of the dialog " + what + " (control " +
                    std::to_string(id) + ")");
  std::printf("focus: %d\n", id);
  return g_failures == 0 ? 0 : 1;
}

// After Esc: the dialog is still there and works, the main window too.
int CheckEscaped() {
  const Target t = FindTarget(10);
  Sleep(300);
  Check(IsWindow(t.dialog) && IsWindowVisible(t.dialog), "after Esc the dialog is still visible");
  Check(IsWindow(t.main) && IsWindowVisible(t.main), "the main window stays open");
  Check(FocusedControl(t) > 0, "the keyboard focus is still on a control of the dialog");
  Check(WindowText(t.Item(1)) == kStart && IsWindowEnabled(t.Item(1)),
        "the start button is there and enabled");
  return g_failures == 0 ? 0 : 1;
}

// Minimises the main window and restores it, as the taskbar does.
int MinimiseRestore() {
  const Target t = FindTarget(10);
  ShowWindow(t.main, SW_MINIMIZE);
  Check(WaitFor([&t] { return IsIconic(t.main) != FALSE; }, 5), "the main window is minimised");
  Sleep(300);
  ShowWindow(t.main, SW_RESTORE);
  SetForegroundWindow(t.main);
  Check(WaitFor([&t] { return IsIconic(t.main) == FALSE; }, 5), "the main window is restored");
  Sleep(300);
  return g_failures == 0 ? 0 : 1;
}

int Close() {
  const Target t = FindTarget();
  // Closes through the command of the File menu's exit item, the way a user would.
  PostMessageW(t.main, WM_COMMAND, MAKEWPARAM(40002, 0), 0);
  const bool gone = WaitFor([&t] { return !IsWindow(t.main); }, 15);
  Check(gone, "menu item 40002 closed the main window");
  return gone ? 0 : 1;
}

// Starts a job and closes the program while it runs, in the phase `phase`
// ("scenario": right as it starts; "running": once the button shows that it
// runs; "pictures": once the bar of a pictures-only job is past 10%), the way `how` says: "exit"
// (File > Exit), "close" (the close box and Alt+F4: WM_SYSCOMMAND SC_CLOSE) or "endsession" (the
// session ends). The program ends within the wait and shows no box on its way.
int CloseDuringJob(int mode_row, int scope_row, const std::wstring& phase,
                   const std::wstring& how) {
  const Target t = FindTarget();
  SelectRows(t, mode_row, scope_row);
  Click(t.Item(1));
  // "scenario": the close is queued right behind the press, so it is handled
  // while the job's first part runs; else it waits for the job to show it runs.
  if (phase != L"scenario") {
    Check(WaitFor([&t] { return WindowText(t.Item(1)) == kCancel; }, 20, 2),
          "the job started (the start button reads \"" + Utf8(kCancel) + "\")");
  }
  if (phase == L"pictures") {
    const bool there = WaitFor(
        [&t] {
          DWORD_PTR position = 0;
          SendMessageTimeoutW(t.Item(1003), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &position);
          return position >= 10 || FindPopup(t, IsMessageBox) != nullptr;
        },
        60, 1);
    // Well before its end: the last pictures and the writing take a while yet.
    DWORD_PTR position = 0;
    SendMessageTimeoutW(t.Item(1003), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &position);
    Check(there && position < 95 && FindPopup(t, IsMessageBox) == nullptr,
          "the job is in the pictures (" + std::to_string(position) + "%) with no box up");
  }
  std::printf("closing at progress %s, status \"%s\"\n", Utf8(WindowText(t.Item(1008))).c_str(),
              Utf8(WindowText(t.Item(1010))).c_str());
  if (how == L"exit") {
    PostMessageW(t.main, WM_COMMAND, MAKEWPARAM(40002, 0), 0);
  } else if (how == L"close") {
    PostMessageW(t.main, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(t.main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                        &answer);
    Check(answer != 0, "the program lets the session end");
    SendMessageTimeoutW(t.main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                        &answer);
  }
  bool boxed = false;
  const bool gone = WaitFor(
      [&] {
        boxed = boxed || FindPopup(t, IsMessageBox) != nullptr;
        return !IsWindow(t.main);
      },
      15, 5);
  Check(gone,
        "the main window went within the wait (" + Utf8(how) + " during the " + Utf8(phase) + ")");
  Check(!boxed, "no message box on the way out");
  return g_failures == 0 ? 0 : 1;
}

// Drops `path` onto the dialog as Explorer does (a WM_DROPFILES whose block
// is in the program's memory) and checks the game folder it shows then.
int Drop(const std::wstring& path, const std::wstring& expected) {
  const Target t = FindTarget();
  const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  std::vector<uint8_t> block(bytes, 0);
  auto* files = reinterpret_cast<DROPFILES*>(block.data());
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  std::memcpy(block.data() + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, t.process);
  void* remote = process != nullptr ? VirtualAllocEx(process, nullptr, bytes,
                                                     MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                                    : nullptr;
  if (remote == nullptr || !WriteProcessMemory(process, remote, block.data(), bytes, nullptr)) {
    Fatal("cannot place the drop in the program's memory");
  }
  CloseHandle(process);
  PostMessageW(t.dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
  Check(WaitFor([&] { return WindowText(t.Item(1001)) == expected; }, 5),
        "after dropping \"" + Utf8(path) + "\" the game folder is \"" + Utf8(expected) + "\" (\"" +
            Utf8(WindowText(t.Item(1001))) + "\")");
  return g_failures == 0 ? 0 : 1;
}

// Presses start and expects one box that refuses a folder, naming `named`,
// and no job.
int RefusedFolder(const std::wstring& named) {
  const Target t = FindTarget();
  SelectRows(t, 1, 1);
  Click(t.Item(1));
  HWND box = WaitForPopup(t, IsMessageBox, 10, "the box refusing the folder");
  const std::wstring text = MessageBoxText(box);
  std::printf("message: %s\n", Shown(text).c_str());
  Check(text.find(named) != std::wstring::npos,
        "the box names \"" + Utf8(named) + "\" (\"" + Shown(text) + "\")");
  Sleep(100);
  const std::string icon = IconOf(box);
  Check(icon == "error", "the box has the error icon (" + icon + ")");
  CheckText(WindowText(t.Item(1)), kStart, "the start button while the box is up");
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  WaitGone(box, 10, "the box");
  CheckStillIdle(t);
  return g_failures == 0 ? 0 : 1;
}

// The conversion the program runs, without its window: the job with a user
// interface that shows nothing, on a thread of its own, under the same wine.
// What the program takes beyond this is what its dialog costs.
class SilentUi final : public zodader::JobUserInterface {
 public:
  void SetProgressPosition(int) override {}
  void SetPercentText(std::string_view) override {}
  void SetStatus(std::string_view) override {}
  void SetStartCaption(std::string_view) override {}
  void SetCursor(zodader::CursorKind) override {}
  // Returns at once, so messages do not hold up the job as a real box would.
  void ShowMessage(std::string_view) override {}
};

// The rows index the program's own tables directly and so have to lie within them.
int ConvertWithoutWindow(const std::wstring& game, const std::wstring& out, int mode_row,
                         int scope_row) {
  SilentUi ui;
  std::thread worker;
  // The job hands its work to this function, which keeps the thread in `worker` so that it can be
  // joined below. `ui` and `job` have to outlive that thread.
  zodader::ConversionJob job(ui, [&worker](std::function<void()> body) {
    worker = std::thread(std::move(body));
    return true;
  });
  const auto started = std::chrono::steady_clock::now();
  job.StartOrCancelJob(zodader::DisplayModeTable[static_cast<size_t>(mode_row)].value,
                       zodader::ScopeTable[static_cast<size_t>(scope_row)].value,
                       std::filesystem::path(game), std::filesystem::path(out));
  // The result may be read only after the thread has ended. When the job started no thread there
  // is nothing to join.
  if (worker.joinable()) worker.join();
  const auto ended = std::chrono::steady_clock::now();
  const zodader::JobResult& r = job.last_result();
  // A part that did not run, because the scope left it out for example, needs no database; one
  // that ran must have written its own.
  Check((!r.scenario.ran || r.scenario.written) && (!r.images.ran || r.images.written),
        "the conversion without a window wrote its databases");
  std::printf("conversion without a window took %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(ended - started).count()));
  return g_failures == 0 ? 0 : 1;
}

// Exit status 2 keeps a wrong call apart from a failed check, which gives 1.
int Usage() {
  std::printf(
      "usage: driver "
      "check-main|check-resources|about-open|about-close|refused|dismiss-refusal|browse-output|"
      "browse-game|"
      "set-text|convert|where|check-escaped|close|close-during-job|convert-without-window ...\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  if (const wchar_t* language = _wgetenv(L"DRIVER_LANG");
      language != nullptr && std::wcscmp(language, L"en") == 0) {
    UseEnglish();
  }
  const std::wstring command = argv[1];
  auto arg = [&](int i) { return i < argc ? std::wstring(argv[i]) : std::wstring(); };
  auto number = [&](int i) { return static_cast<int>(std::wcstol(arg(i).c_str(), nullptr, 10)); };
  if (command == L"check-main" && argc == 4) return CheckMain(arg(2), arg(3));
  if (command == L"about-open") return AboutOpen();
  if (command == L"about-close") return AboutClose(arg(2));
  if (command == L"refused" && (argc == 3 || (argc == 4 && arg(3) == L"keep"))) {
    return Refused(number(2), argc == 4);
  }
  if (command == L"dismiss-refusal") return DismissRefusal();
  if (command == L"browse-output" && argc == 3) return BrowseOutput(arg(2));
  if (command == L"browse-game" && argc == 5) return BrowseGame(arg(2), arg(3) == L"pick", arg(4));
  if (command == L"set-text" && argc == 4) return SetTextCommand(number(2), arg(3));
  if (command == L"convert" && (argc == 6 || argc == 7) &&
      (arg(4) == L"finish" || arg(4) == L"cancel" || arg(4) == L"fail") &&
      (argc == 6 || arg(6) == L"listing" || arg(6) == L"hold")) {
    return Convert(number(2), number(3), arg(4), arg(5), arg(6) == L"listing", arg(6) == L"hold");
  }
  if (command == L"dismiss-result") return DismissResult();
  if (command == L"convert-without-window" && argc == 6) {
    return ConvertWithoutWindow(arg(2), arg(3), number(4), number(5));
  }
  if (command == L"check-resources") return CheckResources();
  if (command == L"check-escaped") return CheckEscaped();
  if (command == L"where" && argc == 3) return Where(number(2));
  if (command == L"close") return Close();
  if (command == L"close-during-job" && argc == 6) {
    return CloseDuringJob(number(2), number(3), arg(4), arg(5));
  }
  if (command == L"focus" && argc == 3) return CheckFocus(Utf8(arg(2)));
  if (command == L"minimise-restore") return MinimiseRestore();
  if (command == L"drop" && argc == 4) return Drop(arg(2), arg(3));
  if (command == L"refused-folder" && argc == 3) return RefusedFolder(arg(2));
  return Usage();
}
