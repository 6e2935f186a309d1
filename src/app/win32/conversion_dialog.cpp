// The conversion dialog: the folder rows, the two lists, the start button and
// the progress line, and the job's user-interface operations on its controls.
#include <windows.h>
// Headers that need windows.h first.
#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/conversion_job.h"
#include "app/folder_rules.h"
#include "app/result_details.h"
#include "app/win32/app_state.h"
#include "app/win32/text.h"
#include "app/win32/wide_texts.h"
#include "common/texts.h"
#include "resource.h"

namespace zodader::win32 {
namespace {

// Requests the worker makes of the dialog thread, answered there.
constexpr UINT kMsgSetCursor = WM_APP + 1;   // wParam: 1 wait, 0 arrow
constexpr UINT kMsgListingKey = WM_APP + 2;  // answers 1 while the D key is down
constexpr UINT kMsgProgress = WM_APP + 3;    // posted: new progress values wait
constexpr UINT kMsgFlush = WM_APP + 4;       // sent: show the waiting values now
constexpr UINT_PTR kProgressTimer = 1;
// The progress line is redrawn at most this often. Three synchronous messages
// to the dialog thread per picture made the conversion many times slower.
constexpr ULONGLONG kRedrawMs = 30;

constexpr wchar_t kRegistryKey[] = L"Software\\ZEM\\ULV";
constexpr wchar_t kRegistryValue[] = L"DAT_FOLDER";

// The job's operations realised on the dialog's controls. The progress bar,
// the percent text and the status line are coalesced: the worker leaves the
// newest values here and posts one message; the dialog thread shows them at
// most every kRedrawMs, and at once when they change after such a pause.
// Before every message box, caption change and at the job's end the worker
// waits until the newest values are shown, so what the user sees next to a
// message box and after the job is exactly what the converters reported last.
class DialogUi final : public JobUserInterface {
 public:
  explicit DialogUi(HWND dialog) : dialog_(dialog) {}
  void set_job(const ConversionJob* job) { job_ = job; }

  void SetProgressPosition(int position) override {
    Update([&](Progress& p) { p.position = position; });
  }
  void SetPercentText(std::string_view text) override {
    Update([&](Progress& p) { p.percent = ShiftJisToWide(text); });
  }
  void SetStatus(std::string_view text) override {
    Update([&](Progress& p) { p.status = ShiftJisToWide(text); });
  }
  void SetStartCaption(std::string_view text) override {
    Flush();
    SetText(IDC_START, text);
  }
  // The cursor belongs to the thread that owns the windows, so the dialog
  // thread sets it.
  void SetCursor(CursorKind cursor) override {
    Flush();
    SendMessageW(dialog_, kMsgSetCursor, cursor == CursorKind::Wait ? 1 : 0, 0);
  }
  void ShowMessage(std::string_view text) override {
    Flush();
    const std::wstring caption = ShiftJisToWide(texts::kCaption);
    MessageBoxW(dialog_, ShiftJisToWide(text).c_str(), caption.c_str(), MB_OK);
  }
  std::string PathText(const std::filesystem::path& path) override {
    return WideToShiftJis(path.wstring());
  }
  // The result, and under "変換終了しました" one line of what the summaries say
  // beyond it (placeholders, records too long for a device, skipped entries).
  void ShowResult(std::string_view text) override {
    std::string shown(text);
    if (text == texts::kConversionDone && job_ != nullptr) {
      // The job stores its result before it shows it, on this same thread.
      const std::string details = ResultDetails(job_->last_result());
      if (!details.empty()) shown += "\n" + details;
    }
    ShowMessage(shown);
  }
  // Asked on the dialog thread, whose key state follows the keyboard input.
  bool ListingKeyHeld() override { return SendMessageW(dialog_, kMsgListingKey, 0, 0) != 0; }

  // Dialog thread: a posted kMsgProgress or the timer.
  void OnProgressMessage() {
    const ULONGLONG now = GetTickCount64();
    if (now - last_shown_ms_ < kRedrawMs) {
      if (!timer_set_) {
        SetTimer(dialog_, kProgressTimer, static_cast<UINT>(kRedrawMs - (now - last_shown_ms_)),
                 nullptr);
        timer_set_ = true;
      }
      return;
    }
    ShowWaiting();
  }
  void OnTimer() {
    KillTimer(dialog_, kProgressTimer);
    timer_set_ = false;
    ShowWaiting();
  }
  // Dialog thread: shows the waiting values, if any.
  void ShowWaiting() {
    Progress p;
    {
      std::lock_guard lock(mutex_);
      p = std::move(waiting_);
      waiting_ = Progress{};
      posted_ = false;
    }
    if (p.position) {
      SendDlgItemMessageW(dialog_, IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(*p.position), 0);
    }
    if (p.percent) SetDlgItemTextW(dialog_, IDC_PERCENT, p.percent->c_str());
    if (p.status) SetDlgItemTextW(dialog_, IDC_STATUS, p.status->c_str());
    if (p.position || p.percent || p.status) last_shown_ms_ = GetTickCount64();
  }

 private:
  // Values not shown yet; an empty field has not changed.
  struct Progress {
    std::optional<int> position;
    std::optional<std::wstring> percent;
    std::optional<std::wstring> status;
  };

  template <typename Change>
  void Update(Change change) {
    bool post = false;
    {
      std::lock_guard lock(mutex_);
      change(waiting_);
      post = !posted_;
      posted_ = true;
    }
    if (post) PostMessageW(dialog_, kMsgProgress, 0, 0);
  }
  // Worker: returns once the waiting values are on the screen.
  void Flush() { SendMessageW(dialog_, kMsgFlush, 0, 0); }
  void SetText(int id, std::string_view sjis) {
    SetDlgItemTextW(dialog_, id, ShiftJisToWide(sjis).c_str());
  }

  HWND dialog_;
  const ConversionJob* job_ = nullptr;
  std::mutex mutex_;
  Progress waiting_;             // guarded by mutex_
  bool posted_ = false;          // guarded by mutex_: a kMsgProgress is on its way
  ULONGLONG last_shown_ms_ = 0;  // dialog thread only
  bool timer_set_ = false;       // dialog thread only
};

DWORD WINAPI WorkerMain(LPVOID parameter) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
  (*body)();
  return 0;
}

// One worker thread with the default stack size; its handle is not kept.
bool StartWorker(std::function<void()> body) {
  auto* heap_body = new std::function<void()>(std::move(body));
  HANDLE thread = CreateThread(nullptr, 0, WorkerMain, heap_body, 0, nullptr);
  if (thread == nullptr) {
    delete heap_body;
    return false;
  }
  CloseHandle(thread);
  return true;
}

// The dialog's own state. The job and its interface live as long as the
// process: a worker may still be running when the window closes.
struct DialogState {
  HWND dialog = nullptr;
  std::wstring game_folder;
  std::wstring output_folder;
  DialogUi* ui = nullptr;
  ConversionJob* job = nullptr;
};

DialogState& State() {
  static DialogState state;
  return state;
}

std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[kFolderCapacity] = {};
  GetDlgItemTextW(dialog, id, text, static_cast<int>(kFolderCapacity));
  return text;
}

void FillList(HWND dialog, int id, int selected, const auto& rows) {
  SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
  WPARAM index = 0;
  for (const auto& row : rows) {
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(ShiftJisToWide(row.label).c_str()));
    SendDlgItemMessageW(dialog, id, CB_SETITEMDATA, index, static_cast<LPARAM>(row.value));
    ++index;
  }
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int32_t SelectedValue(HWND dialog, int id) {
  const LRESULT row = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
  return static_cast<int32_t>(
      SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(row), 0));
}

// The game folder from the registry: empty without the key, else the value
// (or nothing, when it cannot be read) with its trailing backslash.
void LookUpGameFolder(DialogState& s) {
  s.game_folder.clear();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  wchar_t value[kFolderCapacity] = {};
  DWORD type = 0;
  DWORD bytes = sizeof value;
  const LONG read =
      RegQueryValueExW(key, kRegistryValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(key);
  std::wstring text;
  if (read == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The stored string need not end with a terminator.
    text.assign(value, wcsnlen(value, bytes / sizeof(wchar_t)));
  }
  s.game_folder = GameFolderFromRegistry(std::wstring_view(text));
  SetDlgItemTextW(s.dialog, IDC_GAME_FOLDER, s.game_folder.c_str());
}

// Button 1004: the open-file dialog for gameexe.ini, starting from the edit box.
void ChooseGameFolder(DialogState& s) {
  const std::wstring edit_text = ItemText(s.dialog, IDC_GAME_FOLDER);
  const std::wstring name = GameIniFileName(std::wstring_view(edit_text));
  wchar_t file[kFolderCapacity] = {};
  name.copy(file, kFolderCapacity - 1);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = s.dialog;
  ofn.lpstrFilter = L"gameexe.ini\0gameexe.ini\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = static_cast<DWORD>(kFolderCapacity);
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  // Picked or cancelled, the buffer names the folder. A picked path too long for
  // the buffer leaves the size it would need there instead: then the folder
  // stays the one the dialog started from.
  if (!GetOpenFileNameW(&ofn) && CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
    std::fill(std::begin(file), std::end(file), L'\0');
    name.copy(file, kFolderCapacity - 1);
  }
  file[kFolderCapacity - 1] = L'\0';
  s.game_folder = GameFolderFromFileDialog(std::wstring_view(file));
  SetDlgItemTextW(s.dialog, IDC_GAME_FOLDER, s.game_folder.c_str());
}

int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// Button 1005: the browse-for-folder dialog, preselecting the edit box's folder.
void ChooseOutputFolder(DialogState& s) {
  const std::wstring preselect = ItemText(s.dialog, IDC_OUTPUT_FOLDER);
  wchar_t display_name[MAX_PATH] = {};
  BROWSEINFOW bi{};
  bi.hwndOwner = s.dialog;
  bi.pidlRoot = nullptr;
  bi.pszDisplayName = display_name;
  bi.lpszTitle = kOutputFolderTitle;
  // File-system folders only, the resizable dialog with its "new folder" button.
  bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
  bi.lpfn = BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(preselect.c_str());
  if (LPITEMIDLIST item = SHBrowseForFolderW(&bi)) {
    // A virtual item has no file-system path: its display name stays, and the
    // converters then report that they cannot write there.
    wchar_t path[MAX_PATH] = {};
    s.output_folder = SHGetPathFromIDListW(item, path) ? path : display_name;
    CoTaskMemFree(item);
  }
  SetDlgItemTextW(s.dialog, IDC_OUTPUT_FOLDER, s.output_folder.c_str());
}

void InitDialog(HWND dialog) {
  DialogState& s = State();
  s.dialog = dialog;
  App().dialog = dialog;
  if (s.job == nullptr) {
    s.ui = new DialogUi(dialog);
    s.job = new ConversionJob(*s.ui, StartWorker);
    s.ui->set_job(s.job);
  }
  FillList(dialog, IDC_DISPLAY_MODE, kInitialDisplayModeRow, DisplayModeTable);
  FillList(dialog, IDC_SCOPE, kInitialScopeRow, ScopeTable);
  SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  LookUpGameFolder(s);
  s.output_folder = DefaultOutputFolder(App().module_path);
  SetDlgItemTextW(dialog, IDC_OUTPUT_FOLDER, s.output_folder.c_str());
}

void StartOrCancel(DialogState& s) {
  const int32_t mode = SelectedValue(s.dialog, IDC_DISPLAY_MODE);
  const int32_t scope = SelectedValue(s.dialog, IDC_SCOPE);
  s.job->StartOrCancelJob(mode, scope, std::filesystem::path(s.game_folder),
                          std::filesystem::path(s.output_folder));
}

}  // namespace

bool CancelRunningJob() {
  ConversionJob* job = State().job;
  if (job == nullptr || !job->busy()) return false;
  job->RequestCancel();
  return true;
}

INT_PTR CALLBACK ConversionDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      InitDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_START:
          StartOrCancel(State());
          break;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          break;
        case IDC_BROWSE_GAME:
          ChooseGameFolder(State());
          break;
        case IDC_BROWSE_OUTPUT:
          ChooseOutputFolder(State());
          break;
        default:
          break;
      }
      return TRUE;
    case WM_DROPFILES: {
      // The name is not used: a drop has no visible effect.
      HDROP drop = reinterpret_cast<HDROP>(wparam);
      wchar_t name[256];
      DragQueryFileW(drop, 0, name, 256);
      DragFinish(drop);
      return TRUE;
    }
    case kMsgProgress:
      if (State().ui != nullptr) State().ui->OnProgressMessage();
      return TRUE;
    case WM_TIMER:
      if (wparam == kProgressTimer && State().ui != nullptr) State().ui->OnTimer();
      return TRUE;
    case kMsgFlush:
      if (State().ui != nullptr) State().ui->ShowWaiting();
      return TRUE;
    case kMsgSetCursor:
      ::SetCursor(wparam != 0 ? App().wait_cursor : App().arrow_cursor);
      return TRUE;
    case kMsgListingKey:
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, (GetKeyState(0x44) & 0x8000) != 0 ? 1 : 0);
      return TRUE;
    default:
      (void)lparam;
      return FALSE;
  }
}

}  // namespace zodader::win32
