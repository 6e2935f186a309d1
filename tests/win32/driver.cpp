// Drives a running zodader.exe from outside, the way a user would, and checks
// what its windows show. One command per run; run_wine_e2e.sh strings them
// together. Every wait has a time limit; a failed check prints "FAIL:" and makes
// the exit status 1.
//
//   driver check-main GAME_FOLDER_SHOWN OUTPUT_FOLDER_SHOWN
//   driver about-open | about-close
//   driver refused MODE_ROW
//   driver browse-output FOLDER
//   driver browse-game EDIT_TEXT pick|cancel EXPECTED_FOLDER
//   driver set-text CONTROL_ID TEXT
//   driver convert MODE_ROW SCOPE_ROW done|cancel MESSAGES_FILE [listing]
//   driver close
#include <windows.h>
// Headers that need windows.h first.
#include <commctrl.h>
#include <cpuid.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

int g_failures = 0;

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

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

void CheckText(const std::wstring& got, const std::wstring& want, const std::string& what) {
  Check(got == want, what + " is \"" + Shown(want) + "\"" +
                         (got == want ? "" : " (got \"" + Shown(got) + "\")"));
}

[[noreturn]] void Fatal(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  std::fflush(stdout);
  std::exit(1);
}

// Polls `ready` every 50 ms for up to `seconds`.
bool WaitFor(const std::function<bool()>& ready, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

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

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The program's windows.
struct Target {
  HWND main = nullptr;
  HWND dialog = nullptr;
  DWORD process = 0;
  HWND Item(int id) const { return GetDlgItem(dialog, id); }
};

Target FindTarget(double seconds = 30) {
  Target t;
  const bool found = WaitFor(
      [&t] {
        t.main = FindWindowW(L"QuorvexClass", L"Quorvex converter");
        if (t.main == nullptr) return false;
        t.dialog = FindWindowExW(t.main, nullptr, L"#32770", nullptr);
        return t.dialog != nullptr && IsWindowVisible(t.main);
      },
      seconds);
  if (!found) Fatal("the main window \"Quorvex converter\" with its dialog did not appear");
  GetWindowThreadProcessId(t.main, &t.process);
  return t;
}

// A visible top-level dialog-class window of the program, other than the main window.
struct PopupSearch {
  DWORD process;
  std::function<bool(HWND)> accept;
  HWND found;
};

BOOL CALLBACK PopupEnum(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<PopupSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != s->process || !IsWindowVisible(window)) return TRUE;
  if (ClassOf(window) != L"#32770") return TRUE;
  if (s->accept(window)) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindPopup(const Target& t, const std::function<bool(HWND)>& accept) {
  PopupSearch s{t.process, accept, nullptr};
  EnumWindows(PopupEnum, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitForPopup(const Target& t, const std::function<bool(HWND)>& accept, double seconds,
                  const std::string& what) {
  HWND found = nullptr;
  if (!WaitFor(
          [&] {
            found = FindPopup(t, accept);
            return found != nullptr;
          },
          seconds)) {
    Fatal(what + " did not appear within " + std::to_string(static_cast<int>(seconds)) + " s");
  }
  return found;
}

bool HasTitle(HWND window, const wchar_t* title) {
  return WindowText(window) == title;
}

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
    if (_wcsicmp(c.cls.c_str(), L"Static") == 0) all += c.text;
  }
  return all;
}

void Press(HWND dialog, int id) {
  // Posted: the handler may open a modal box, which must not block the driver.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void Click(HWND button) {
  PostMessageW(button, BM_CLICK, 0, 0);
}

void SetText(HWND control, const std::wstring& text) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &result);
}

LRESULT Ask(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &result)) {
    Fatal("no answer to message " + std::to_string(message));
  }
  return static_cast<LRESULT>(result);
}

std::wstring ComboRow(HWND combo, int row) {
  const LRESULT n = Ask(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(row));
  if (n < 0 || n > 1000) return L"<none>";
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  Ask(combo, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

// ---- the expected look, written out independently of the program's tables ----

struct ListRow {
  const wchar_t* label;
  LRESULT value;
};
const ListRow kModeRows[] = {
    {L"160x160 , 4bpp(monochrome)", 0x00}, {L"160x160 , 8bpp(color)", 0x10},
    {L"160x160 , 16bpp(color)", 0x20},     {L"320x320 , 8bpp(color)", 0x90},
    {L"320x320 , 16bpp(color)", 0xA0},
};
const ListRow kScopeRows[] = {
    {L"全て", 0},
    {L"シナリオファイルのみ", 1},
    {L"画像ファイルのみ", 2},
};

struct StaticText {
  int id;
  const wchar_t* cls;
  const wchar_t* text;
};
const StaticText kDialogTexts[] = {
    {1, L"Button", L"変換開始"},      {-1, L"Static", L"ULVのインストールされているフォルダ"},
    {1004, L"Button", L"参照"},       {-1, L"Static", L"PDBを出力するフォルダ"},
    {1005, L"Button", L"参照"},       {-1, L"Button", L"変換設定"},
    {-1, L"Static", L"解像度と色数"}, {-1, L"Static", L"変換するファイル"},
    {1010, L"Static", L""},           {1008, L"Static", L"0.0%"},
};

constexpr wchar_t kStart[] = L"変換開始";
constexpr wchar_t kCancel[] = L"変換中止";
constexpr wchar_t kDone[] = L"変換終了しました";
constexpr wchar_t kCancelled[] = L"変換中止しました";
constexpr wchar_t kRefused[] = L"まだ未対応です\nすまぬ";
constexpr wchar_t kAboutTitle[] = L"About tavxconv utility...";
constexpr wchar_t kBrowseTitle[] = L"出力フォルダの選択";

bool IsMessageBox(HWND w) {
  return HasTitle(w, L"zodader");
}

// ---- commands ----

// The program's own file, from its process.
std::wstring ImagePath(DWORD process) {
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
// read from resource 104 of the running program's file; that the window has
// the menu is checked on the window.
void CheckMenu(const Target& t) {
  Check(GetMenu(t.main) != nullptr, "the main window has a menu");
  const std::wstring exe = ImagePath(t.process);
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HMENU menu = module != nullptr ? LoadMenuW(module, MAKEINTRESOURCEW(104)) : nullptr;
  Check(menu != nullptr, "menu 104 loads from " + Utf8(exe));
  if (menu == nullptr) return;
  auto item_text = [](HMENU m, UINT pos) {
    wchar_t text[256] = {};
    GetMenuStringW(m, pos, text, 256, MF_BYPOSITION);
    return std::wstring(text);
  };
  Check(GetMenuItemCount(menu) == 2, "the menu has two popups");
  CheckText(item_text(menu, 0), L"&File", "popup 0");
  CheckText(item_text(menu, 1), L"&About", "popup 1");
  HMENU file = GetSubMenu(menu, 0);
  HMENU about = GetSubMenu(menu, 1);
  Check(file != nullptr && about != nullptr, "both are popups");
  if (file != nullptr) {
    Check(GetMenuItemCount(file) == 1, "the File popup has one item");
    CheckText(item_text(file, 0), L"E&xit\tAlt+F4", "File item 0");
    Check(GetMenuItemID(file, 0) == 40002, "File item 0 has id 40002");
  }
  if (about != nullptr) {
    Check(GetMenuItemCount(about) == 3, "the About popup has three items");
    CheckText(item_text(about, 0), L"&HomePage...", "About item 0");
    Check(GetMenuItemID(about, 0) == 40023, "About item 0 has id 40023");
    Check((GetMenuState(about, 1, MF_BYPOSITION) & MF_SEPARATOR) != 0,
          "About item 1 is a separator");
    CheckText(item_text(about, 2), L"&About...", "About item 2");
    Check(GetMenuItemID(about, 2) == 103, "About item 2 has id 103");
  }
  DestroyMenu(menu);
  FreeLibrary(module);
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
  for (const auto& want : kDialogTexts) {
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
  }
  return g_failures == 0 ? 0 : 1;
}

bool Checked(HWND box, int id) {
  return Ask(GetDlgItem(box, id), BM_GETCHECK) == BST_CHECKED;
}

int AboutOpen() {
  const Target t = FindTarget();
  PostMessageW(t.main, WM_COMMAND, MAKEWPARAM(103, 0), 0);
  HWND box = WaitForPopup(
      t, [](HWND w) { return HasTitle(w, kAboutTitle); }, 10, "the About box");
  CheckText(WindowText(box), kAboutTitle, "the About box's caption");
  CheckText(WindowText(GetDlgItem(box, 1000)), L"Version.0.01", "the version static (1000)");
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
  if (__get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 23)) != 0) {
    mmx = true;
    sse = (d & (1u << 25)) != 0;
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
  Ask(GetDlgItem(box, 1001), BM_CLICK);
  Check(Checked(box, 1001) == before, "clicking check box 1001 leaves it as it was");
  return g_failures == 0 ? 0 : 1;
}

int AboutClose() {
  const Target t = FindTarget();
  HWND box = FindPopup(t, [](HWND w) { return HasTitle(w, kAboutTitle); });
  if (box == nullptr) Fatal("no About box to close");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  WaitGone(box, 10, "the About box");
  Check(true, "the About box closed with OK");
  return 0;
}

void SelectRows(const Target& t, int mode_row, int scope_row) {
  Ask(t.Item(1006), CB_SETCURSEL, static_cast<WPARAM>(mode_row));
  Ask(t.Item(1007), CB_SETCURSEL, static_cast<WPARAM>(scope_row));
}

// Waits for the program's message box, checks its text and dismisses it.
void ExpectMessage(const Target& t, const std::wstring& text, double seconds,
                   const std::wstring& caption_meanwhile) {
  HWND box = WaitForPopup(t, IsMessageBox, seconds, "the message box \"" + Shown(text) + "\"");
  CheckText(MessageBoxText(box), text, "the message box");
  CheckText(WindowText(t.Item(1)), caption_meanwhile, "the start button while the box is up");
  HWND ok = GetDlgItem(box, IDOK);
  Check(ok != nullptr, "the message box has an OK button");
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  WaitGone(box, 10, "the message box");
}

int Refused(int mode_row) {
  const Target t = FindTarget();
  SelectRows(t, mode_row, 0);
  Click(t.Item(1));
  ExpectMessage(t, kRefused, 10, kStart);
  // No job started: the caption stays and no result box follows.
  Sleep(300);
  CheckText(WindowText(t.Item(1)), kStart, "the start button after the refusal");
  Check(FindPopup(t, IsMessageBox) == nullptr, "no further message box");
  return g_failures == 0 ? 0 : 1;
}

// Presses start (twice with `cancel`), answers every message box the job shows
// on its way and checks the result box. The texts of the boxes before the
// result are written to `messages_path` in UTF-8, one per line. With `listing`
// (the caller holds the D key) the progress is not checked: the listing is no
// database.
int Convert(int mode_row, int scope_row, bool cancel, const std::wstring& messages_path,
            bool listing) {
  const Target t = FindTarget();
  CheckText(WindowText(t.Item(1)), kStart, "the start button before the job");
  SelectRows(t, mode_row, scope_row);
  Click(t.Item(1));
  if (cancel) Click(t.Item(1));  // the second press lands while the job runs

  const std::wstring result = cancel ? kCancelled : kDone;
  std::string messages;
  for (int shown = 0;; ++shown) {
    if (shown > 100) Fatal("more than 100 message boxes");
    HWND box = WaitForPopup(t, IsMessageBox, 180, "the result box \"" + Shown(result) + "\"");
    const std::wstring text = MessageBoxText(box);
    CheckText(WindowText(t.Item(1)), kCancel, "the start button while a message box is up");
    const bool is_result = text == kDone || text == kCancelled;
    if (is_result) {
      CheckText(text, result, "the result box");
    } else {
      std::printf("message: %s\n", Shown(text).c_str());
      messages += Shown(text) + "\n";
    }
    HWND ok = GetDlgItem(box, IDOK);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    WaitGone(box, 10, "the message box");
    if (is_result) break;
  }
  if (FILE* f = _wfopen(messages_path.c_str(), L"wb")) {
    std::fwrite(messages.data(), 1, messages.size(), f);
    std::fclose(f);
  } else {
    Check(false, "write " + Utf8(messages_path));
  }
  const bool idle = WaitFor([&t] { return WindowText(t.Item(1)) == kStart; }, 10);
  Check(idle, "the start button reads \"変換開始\" again");
  if (!cancel && !listing) {
    CheckText(WindowText(t.Item(1008)), L"100.0%", "the percent text after the job");
    Check(Ask(t.Item(1003), PBM_GETPOS) == 100, "the progress bar stays at 100");
  }
  return g_failures == 0 ? 0 : 1;
}

// Types FOLDER into edit 1002, presses its "参照" button and takes the folder
// that the browse dialog preselects from it.
int BrowseOutput(const std::wstring& folder) {
  const Target t = FindTarget();
  SetText(t.Item(1002), folder);
  Press(t.dialog, 1005);
  HWND browser = WaitForPopup(
      t,
      [](HWND w) {
        for (const auto& c : Children(w)) {
          if (c.text == kBrowseTitle) return true;
        }
        return false;
      },
      15, "the browse-for-folder dialog titled \"出力フォルダの選択\"");
  Sleep(300);  // the selection is made when the dialog reports it is ready
  HWND ok = GetDlgItem(browser, IDOK);
  Check(ok != nullptr && IsWindowEnabled(ok), "the browse dialog's OK button is enabled");
  PostMessageW(browser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  WaitGone(browser, 10, "the browse dialog");
  std::wstring want = folder;
  while (want.size() > 3 && (want.back() == L'\\' || want.back() == L'/')) want.pop_back();
  CheckText(WindowText(t.Item(1002)), want, "the output folder after browsing");
  return g_failures == 0 ? 0 : 1;
}

int BrowseGame(const std::wstring& edit_text, bool pick, const std::wstring& expected) {
  const Target t = FindTarget();
  SetText(t.Item(1001), edit_text);
  Press(t.dialog, 1004);
  HWND opener = WaitForPopup(
      t,
      [](HWND w) {
        return GetDlgItem(w, IDOK) != nullptr && GetDlgItem(w, IDCANCEL) != nullptr &&
               !IsMessageBox(w);
      },
      15, "the open-file dialog");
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
  CheckText(WindowText(t.Item(id)), text, "control " + std::to_string(id));
  return g_failures == 0 ? 0 : 1;
}

int Close() {
  const Target t = FindTarget();
  PostMessageW(t.main, WM_COMMAND, MAKEWPARAM(40002, 0), 0);
  const bool gone = WaitFor([&t] { return !IsWindow(t.main); }, 15);
  Check(gone, "menu item 40002 closed the main window");
  return gone ? 0 : 1;
}

int Usage() {
  std::printf(
      "usage: driver check-main|about-open|about-close|refused|browse-output|browse-game|"
      "set-text|convert|close ...\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  const std::wstring command = argv[1];
  auto arg = [&](int i) { return i < argc ? std::wstring(argv[i]) : std::wstring(); };
  auto number = [&](int i) { return static_cast<int>(std::wcstol(arg(i).c_str(), nullptr, 10)); };
  if (command == L"check-main" && argc == 4) return CheckMain(arg(2), arg(3));
  if (command == L"about-open") return AboutOpen();
  if (command == L"about-close") return AboutClose();
  if (command == L"refused" && argc == 3) return Refused(number(2));
  if (command == L"browse-output" && argc == 3) return BrowseOutput(arg(2));
  if (command == L"browse-game" && argc == 5) return BrowseGame(arg(2), arg(3) == L"pick", arg(4));
  if (command == L"set-text" && argc == 4) return SetTextCommand(number(2), arg(3));
  if (command == L"convert" && (argc == 6 || argc == 7)) {
    return Convert(number(2), number(3), arg(4) == L"cancel", arg(5), arg(6) == L"listing");
  }
  if (command == L"close") return Close();
  return Usage();
}
