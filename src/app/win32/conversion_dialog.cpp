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
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/conversion_job.h"
#include "app/folder_rules.h"
#include "app/outcome.h"
#include "app/win32/app_state.h"
#include "app/win32/dialog_texts.h"
#include "app/win32/text.h"
#include "common/characters.h"
#include "common/texts.h"
#include "resource.h"

namespace zodader::win32 {
namespace {

namespace fs = std::filesystem;

// Requests the worker makes of the dialog thread, answered there.
constexpr UINT kMsgBusy = WM_APP + 1;        // wParam: 1 a job runs, 0 it has ended
constexpr UINT kMsgListingKey = WM_APP + 2;  // answers 1 while the D key is down
constexpr UINT kMsgProgress = WM_APP + 3;    // posted: new progress values wait
constexpr UINT kMsgFlush = WM_APP + 4;       // sent: show the waiting values now
constexpr UINT kMsgShowBox = WM_APP + 5;     // sent, lParam a BoxRequest: show a message box
constexpr UINT_PTR kProgressTimer = 1;
// The progress line is redrawn at most this often. Three synchronous messages
// to the dialog thread per picture made the conversion many times slower.
constexpr ULONGLONG kRedrawMs = 30;

constexpr wchar_t kRegistryKey[] = L"Software\\ZEM\\ULV";
constexpr wchar_t kRegistryValue[] = L"DAT_FOLDER";
constexpr wchar_t kCaption[] = L"zodader";

// The controls a running job makes unusable: it took their values at its start.
constexpr int kJobInputs[] = {IDC_GAME_FOLDER,   IDC_BROWSE_GAME,  IDC_OUTPUT_FOLDER,
                              IDC_BROWSE_OUTPUT, IDC_DISPLAY_MODE, IDC_SCOPE};

UINT IconOf(Severity severity) {
  switch (severity) {
    case Severity::kInformation:
      return MB_ICONINFORMATION;
    case Severity::kWarning:
      return MB_ICONWARNING;
    case Severity::kError:
      return MB_ICONERROR;
  }
  return MB_ICONINFORMATION;
}

struct BoxRequest {
  std::wstring text;
  UINT icon;
};

// `format` (UTF-8) with its "%s" holes, in order, replaced by pieces already in
// UTF-16; a hole without a piece stays empty.
std::wstring FillWide(std::string_view format, const std::vector<std::wstring>& fills) {
  std::wstring out;
  size_t next = 0;
  for (size_t hole = format.find("%s"); hole != std::string_view::npos; hole = format.find("%s")) {
    out += Utf8ToWide(format.substr(0, hole));
    if (next < fills.size()) out += fills[next++];
    format.remove_prefix(hole + 2);
  }
  return out + Utf8ToWide(format);
}

std::wstring OwnFill(TextId id, const std::wstring& fill) {
  return FillWide(Text(App().language, id), {fill});
}

// A text of the job as the user reads it: in Japanese as the job gives it (a
// text the job has only in English gets its Japanese wording), else in English.
std::wstring JobTextShown(std::string_view sjis) {
  if (const auto match = MatchJobText(sjis)) {
    const JobText& t = *match->text;
    std::vector<std::wstring> fills;
    for (const std::string& fill : match->fills) fills.push_back(MarkedToWide(fill));
    if (App().language == Language::kEnglish) return FillWide(t.english, fills);
    if (!t.japanese.empty()) return FillWide(t.japanese, fills);
  }
  return MarkedToWide(sjis);
}

Severity SeverityOf(std::string_view sjis) {
  const auto match = MatchJobText(sjis);
  return match ? match->text->severity : Severity::kWarning;
}

std::wstring PathShown(const fs::path& path) {
  return path.wstring();
}

// The owner of a message box: an open modal box of the dialog thread (the
// About box) when there is one, so that closing the message box gives the
// input back to that box and not to the window under it; else the dialog.
HWND BoxOwner(HWND dialog) {
  HWND popup = GetLastActivePopup(App().main_window);
  return popup != nullptr && popup != App().main_window && IsWindowVisible(popup) ? popup : dialog;
}

// The job's operations realised on the dialog's controls. The progress bar,
// the percent text and the status line are coalesced: the worker leaves the
// newest values here and posts one message; the dialog thread shows them at
// most every kRedrawMs, and at once when they change after such a pause.
// Before every message box, caption change and at the job's end the worker
// waits until the newest values are shown, so what the user sees next to a
// message box and after the job is exactly what the converters reported last.
// Every message box is shown by the dialog thread: the worker sends its
// request and waits for the answer.
class DialogUi final : public JobUserInterface {
 public:
  explicit DialogUi(HWND dialog) : dialog_(dialog) {}
  void set_job(const ConversionJob* job) { job_ = job; }
  // The program is closing: no more boxes, the job ends unseen.
  void set_closing() { closing_.store(true); }
  bool closing() const { return closing_.load(); }

  void SetProgressPosition(int position) override {
    Update([&](Progress& p) { p.position = position; });
  }
  void SetPercentText(std::string_view text) override {
    Update([&](Progress& p) { p.percent = ShiftJisToWide(text); });
  }
  void SetStatus(std::string_view text) override {
    Update([&](Progress& p) { p.status = MarkedToWide(text); });
  }
  void SetStartCaption(std::string_view text) override {
    Flush();
    SetDlgItemTextW(dialog_, IDC_START, JobTextShown(text).c_str());
  }
  // The job calls for the wait cursor as it starts and for the arrow as it
  // ends: the dialog thread owns the cursor and the controls, and sets both.
  void SetCursor(CursorKind cursor) override {
    Flush();
    SendMessageW(dialog_, kMsgBusy, cursor == CursorKind::Wait ? 1 : 0, 0);
  }
  void ShowMessage(std::string_view text) override {
    Box(JobTextShown(text), IconOf(SeverityOf(text)));
  }
  // One box for one failure: the job's text, the file or folder at fault (when
  // the text does not name it already) and the system's reason.
  void ShowFailure(std::string_view message, const fs::path& path, int error) override {
    // The Windows error of the call that failed, before any other call here.
    const DWORD system_error = GetLastError();
    std::wstring text = JobTextShown(message);
    const std::wstring where = PathShown(path);
    if (!where.empty() && text.find(where) == std::wstring::npos) text += L"\n" + where;
    std::wstring reason = SystemErrorText(system_error);
    if (reason.empty()) reason = ErrnoText(error);
    if (!reason.empty()) text += L"\n" + reason;
    Box(text, MB_ICONERROR);
  }
  void ShowUnclosedExpression(const UnclosedExpression& notice) override {
    wchar_t at[32];
    std::swprintf(at, 32, L" 0x%X", notice.offset);
    Box(JobTextShown(texts::kLevelNotZero) + L"\n" + ShiftJisToWide(notice.file) + L": " +
            ShownText(TextId::kFileOffset) + at,
        MB_ICONWARNING);
  }
  // A path goes into the job's texts whole, as UTF-8 between markers.
  std::string PathText(const fs::path& path) override {
    const std::u8string utf8 = path.u8string();
    return MarkPath(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
  }
  // The result, said from the job's outcome in the user's language, and under
  // it what the summaries say beyond it: the first failure's message,
  // placeholders and long records, where the listing went.
  void ShowResult(std::string_view text) override {
    if (closing()) return;
    if (job_ == nullptr) {
      Box(JobTextShown(text), MB_ICONINFORMATION);
      return;
    }
    // The job stores its result before it shows it, on this same thread.
    const JobResult& r = job_->last_result();
    const JobOutcome outcome = OutcomeOf(r);
    std::wstring shown;
    UINT icon = MB_ICONINFORMATION;
    switch (outcome.kind) {
      case JobOutcome::Kind::kCancelled:
        Box(JobTextShown(texts::kConversionCancelled), MB_ICONINFORMATION);
        return;
      case JobOutcome::Kind::kDone:
        shown = JobTextShown(texts::kConversionDone);
        break;
      case JobOutcome::Kind::kNotWritten: {
        std::wstring names;
        for (const std::string& name : outcome.not_written) {
          if (!names.empty()) names += ShownText(TextId::kAnd);
          names += Utf8ToWide(name);  // ASCII file names
        }
        shown = JobTextShown(Fill(texts::kNotWrittenFormat, WideToShiftJis(names)));
        if (!outcome.cause.empty()) shown += L"\n" + JobTextShown(outcome.cause.message);
        icon = MB_ICONWARNING;
        break;
      }
    }
    const std::string summary = SummaryLine(App().language, r);
    if (!summary.empty()) shown += L"\n" + Utf8ToWide(summary);
    if (r.scenario.listing && r.scenario.written) {
      shown += L"\n" + OwnFill(TextId::kListingWrittenFormat, PathShown(r.scenario.path));
      if (!r.scenario.working_folder.empty()) {
        shown += L"\n" + OwnFill(TextId::kUnpackedKeptFormat, PathShown(r.scenario.working_folder));
      }
    }
    Box(shown, icon);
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
  // Any thread: the box, shown by the dialog thread; returns when dismissed.
  void Box(std::wstring text, UINT icon) {
    if (closing()) return;
    Flush();
    BoxRequest request{std::move(text), icon};
    SendMessageW(dialog_, kMsgShowBox, 0, reinterpret_cast<LPARAM>(&request));
  }

  HWND dialog_;
  const ConversionJob* job_ = nullptr;
  std::atomic<bool> closing_{false};
  std::mutex mutex_;
  Progress waiting_;             // guarded by mutex_
  bool posted_ = false;          // guarded by mutex_: a kMsgProgress is on its way
  ULONGLONG last_shown_ms_ = 0;  // dialog thread only
  bool timer_set_ = false;       // dialog thread only
};

// The dialog's own state. The job and its interface live as long as the
// process: a worker may still be running when the window closes.
struct DialogState {
  HWND dialog = nullptr;
  std::wstring game_folder;
  std::wstring output_folder;
  DialogUi* ui = nullptr;
  ConversionJob* job = nullptr;
  HANDLE worker = nullptr;  // the last worker thread, kept to wait for it on closing
  bool busy = false;        // dialog thread: between the job's start and end messages
};

DialogState& State() {
  static DialogState state;
  return state;
}

DWORD WINAPI WorkerMain(LPVOID parameter) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
  (*body)();
  return 0;
}

// One worker thread with the default stack size; its handle is kept until the
// next job starts, for closing to wait on.
bool StartWorker(std::function<void()> body) {
  auto* heap_body = new std::function<void()>(std::move(body));
  HANDLE thread = CreateThread(nullptr, 0, WorkerMain, heap_body, 0, nullptr);
  if (thread == nullptr) {
    delete heap_body;
    return false;
  }
  DialogState& s = State();
  if (s.worker != nullptr) CloseHandle(s.worker);
  s.worker = thread;
  return true;
}

// The dialog thread's message box for itself (refusals of folders).
void ShowOwnBox(const std::wstring& text, UINT icon) {
  MessageBoxW(BoxOwner(State().dialog), text.c_str(), kCaption, MB_OK | icon);
}

std::wstring ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  const int length = GetWindowTextLengthW(item);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(item, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

void FillList(HWND dialog, int id, int selected, const auto& rows) {
  SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
  WPARAM index = 0;
  for (const auto& row : rows) {
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(JobTextShown(row.label).c_str()));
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
// (or nothing, when it cannot be read) with its trailing backslash. The value
// is read whole, however long.
void LookUpGameFolder(DialogState& s) {
  s.game_folder.clear();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<wchar_t> value(kFolderCapacity);
  DWORD type = 0;
  LONG read = ERROR_MORE_DATA;
  DWORD bytes = 0;
  for (int attempt = 0; attempt < 4 && read == ERROR_MORE_DATA; ++attempt) {
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    read = RegQueryValueExW(key, kRegistryValue, nullptr, &type,
                            reinterpret_cast<BYTE*>(value.data()), &bytes);
    // The size it needs, and room for a terminator it may lack.
    if (read == ERROR_MORE_DATA) value.resize(bytes / sizeof(wchar_t) + 2);
  }
  RegCloseKey(key);
  std::wstring text;
  if (read == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The stored string need not end with a terminator.
    const size_t units = std::min<size_t>(bytes / sizeof(wchar_t), value.size());
    text.assign(value.data(), wcsnlen(value.data(), units));
  }
  s.game_folder = GameFolderFromRegistry(std::wstring_view(text));
  SetDlgItemTextW(s.dialog, IDC_GAME_FOLDER, s.game_folder.c_str());
}

// Button 1004: the open-file dialog for gameexe.ini, starting from the edit box.
void ChooseGameFolder(DialogState& s) {
  const std::wstring edit_text = ItemText(s.dialog, IDC_GAME_FOLDER);
  const std::wstring name = GameIniFileName(std::wstring_view(edit_text), kLongPathCapacity);
  std::vector<wchar_t> file(kLongPathCapacity, L'\0');
  name.copy(file.data(), kLongPathCapacity - 1);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = s.dialog;
  ofn.lpstrFilter = L"gameexe.ini\0gameexe.ini\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(kLongPathCapacity);
  // The process's current folder stays where it is.
  ofn.Flags =
      OFN_EXPLORER | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // Picked or cancelled, the buffer names the folder. A picked path too long for
  // the buffer leaves the size it would need there instead: then the folder
  // stays the one the dialog started from.
  if (!GetOpenFileNameW(&ofn) && CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
    std::fill(file.begin(), file.end(), L'\0');
    name.copy(file.data(), kLongPathCapacity - 1);
  }
  file.back() = L'\0';
  s.game_folder = GameFolderFromFileDialog(std::wstring_view(file.data()));
  SetDlgItemTextW(s.dialog, IDC_GAME_FOLDER, s.game_folder.c_str());
}

int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// Button 1005: the browse-for-folder dialog, preselecting the edit box's folder.
// An item without a path on a disk is refused, and the folder stays.
void ChooseOutputFolder(DialogState& s) {
  const std::wstring preselect = ItemText(s.dialog, IDC_OUTPUT_FOLDER);
  const std::wstring title = ShownText(TextId::kOutputFolderTitle);
  wchar_t display_name[MAX_PATH] = {};
  BROWSEINFOW bi{};
  bi.hwndOwner = s.dialog;
  bi.pidlRoot = nullptr;
  bi.pszDisplayName = display_name;
  bi.lpszTitle = title.c_str();
  // File-system folders only, the resizable dialog with its "new folder" button.
  bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
  bi.lpfn = BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(preselect.c_str());
  if (LPITEMIDLIST item = SHBrowseForFolderW(&bi)) {
    std::vector<wchar_t> path(kLongPathCapacity, L'\0');
    const bool on_disk = SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()),
                                               GPFIDL_DEFAULT) != FALSE;
    CoTaskMemFree(item);
    if (on_disk && path[0] != L'\0') {
      s.output_folder = path.data();
    } else {
      ShowOwnBox(ShownText(TextId::kNotFileSystemFolder), MB_ICONWARNING);
    }
  }
  SetDlgItemTextW(s.dialog, IDC_OUTPUT_FOLDER, s.output_folder.c_str());
}

bool IsGameIni(const fs::path& file_name) {
  const std::u8string name = file_name.u8string();
  return EqualsIgnoringAsciiCase(
      std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), "gameexe.ini");
}

// A dropped folder, or the gameexe.ini in one, becomes the game folder.
void TakeDrop(DialogState& s, HDROP drop) {
  const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
  std::wstring name(length + 1, L'\0');
  const UINT got = length > 0 ? DragQueryFileW(drop, 0, name.data(), length + 1) : 0;
  DragFinish(drop);
  name.resize(got);
  if (s.busy || name.empty()) return;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  std::wstring folder;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    folder = GameFolderFromRegistry(std::wstring_view(name));  // with its final backslash
  } else if (attributes != INVALID_FILE_ATTRIBUTES && IsGameIni(fs::path(name).filename())) {
    folder = DriveAndDirectory(std::wstring_view(name));
  } else {
    ShowOwnBox(ShownText(TextId::kDropNotGame), MB_ICONINFORMATION);
    return;
  }
  s.game_folder = folder;
  SetDlgItemTextW(s.dialog, IDC_GAME_FOLDER, s.game_folder.c_str());
}

// The reason of a failed filesystem call in the user's words.
std::wstring ReasonOf(const std::error_code& ec) {
  std::wstring reason;
  if (ec.category() == std::system_category()) reason = SystemErrorText(ec.value());
  if (reason.empty() && ec.category() == std::generic_category()) reason = ErrnoText(ec.value());
  if (reason.empty()) reason = Utf8ToWide(ec.message());
  return reason;
}

// A path the file calls take at any length: a long absolute path gets the
// extended-length prefix, which lifts the MAX_PATH limit also where the system
// has not lifted it for programs that declare themselves long-path aware.
fs::path LongPathSafe(const fs::path& absolute) {
  const std::wstring& text = absolute.native();
  constexpr size_t kRoomForNames = 12;  // "\ulvseen.pdb" and the like appended later
  if (text.size() + kRoomForNames < MAX_PATH || text.rfind(L"\\\\?\\", 0) == 0) return absolute;
  if (text.rfind(L"\\\\", 0) == 0) return fs::path(L"\\\\?\\UNC\\" + text.substr(2));
  return fs::path(L"\\\\?\\" + text);
}

// The folders as the edit boxes hold them when the start button is pressed,
// checked as the command line checks --game and --out: the game folder must
// be a folder or name a file in one (its gameexe.ini), the output folder is
// made when missing. nullopt, after one box that says why, when one is not usable.
struct Folders {
  fs::path game;
  fs::path output;
};
std::optional<Folders> FoldersToUse(DialogState& s) {
  const std::wstring game_text = ItemText(s.dialog, IDC_GAME_FOLDER);
  const std::wstring output_text = ItemText(s.dialog, IDC_OUTPUT_FOLDER);
  if (game_text.empty() || output_text.empty()) {
    ShowOwnBox(ShownText(TextId::kEmptyFolder), MB_ICONWARNING);
    SetFocus(GetDlgItem(s.dialog, game_text.empty() ? IDC_GAME_FOLDER : IDC_OUTPUT_FOLDER));
    return std::nullopt;
  }
  std::error_code ec;
  const auto game = ExistingGameFolder(LongPathSafe(fs::absolute(fs::path(game_text), ec)));
  if (!game) {
    ShowOwnBox(OwnFill(TextId::kNoGameFolderFormat, game_text), MB_ICONERROR);
    SetFocus(GetDlgItem(s.dialog, IDC_GAME_FOLDER));
    return std::nullopt;
  }
  const fs::path output = LongPathSafe(fs::absolute(fs::path(output_text), ec));
  if (!ec) fs::create_directories(output, ec);
  if (!ec && !fs::is_directory(output, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    ShowOwnBox(OwnFill(TextId::kOutputFolderFailedFormat, output_text) + L"\n" + ReasonOf(ec),
               MB_ICONERROR);
    SetFocus(GetDlgItem(s.dialog, IDC_OUTPUT_FOLDER));
    return std::nullopt;
  }
  s.game_folder = game_text;
  s.output_folder = output_text;
  return Folders{*game, output};
}

void InitDialog(HWND dialog) {
  DialogState& s = State();
  s.dialog = dialog;
  App().dialog = dialog;
  // Tab and the arrow keys move between the dialog's controls from the frame too.
  SetWindowLongPtrW(dialog, GWL_EXSTYLE,
                    GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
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
  if (s.job->busy()) {
    s.job->RequestCancel();
    return;
  }
  const int32_t mode = SelectedValue(s.dialog, IDC_DISPLAY_MODE);
  const int32_t scope = SelectedValue(s.dialog, IDC_SCOPE);
  // A refused mode is refused before the folders are looked at.
  if (!IsAcceptedDisplayMode(mode)) {
    s.job->StartOrCancelJob(mode, scope, fs::path(), fs::path());
    return;
  }
  const auto folders = FoldersToUse(s);
  if (!folders) return;
  s.job->StartOrCancelJob(mode, scope, folders->game, folders->output);
}

// Dialog thread: a job has started or ended.
void SetBusy(DialogState& s, bool busy) {
  s.busy = busy;
  ::SetCursor(busy ? App().wait_cursor : App().arrow_cursor);
  HWND focus = GetFocus();
  for (const int id : kJobInputs) EnableWindow(GetDlgItem(s.dialog, id), busy ? FALSE : TRUE);
  // The keyboard stays usable: focus on a control just disabled goes to the button.
  if (busy && focus != nullptr && !IsWindowEnabled(focus)) {
    SendMessageW(s.dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(s.dialog, IDC_START)),
                 TRUE);
  }
}

BOOL CALLBACK DismissBox(HWND window, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (window != App().dialog && std::wcscmp(name, L"#32770") == 0) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  return TRUE;
}

}  // namespace

std::wstring ShownText(TextId id) {
  return Utf8ToWide(Text(App().language, id));
}

bool BeginClosing() {
  DialogState& s = State();
  if (s.job == nullptr || !s.job->busy()) return false;
  s.ui->set_closing();
  s.job->RequestCancel();
  // A box the job had up ends; the job then shows no other.
  EnumThreadWindows(GetCurrentThreadId(), DismissBox, 0);
  return true;
}

bool WorkerDone() {
  const DialogState& s = State();
  if (s.job == nullptr || !s.job->busy()) {
    return s.worker == nullptr || WaitForSingleObject(s.worker, 0) == WAIT_OBJECT_0;
  }
  return false;
}

void WaitForWorker(DWORD ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    if (WorkerDone()) return;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    HANDLE worker = State().worker;
    const DWORD left = static_cast<DWORD>(deadline - now);
    const DWORD woke = worker != nullptr
                           ? MsgWaitForMultipleObjects(1, &worker, FALSE, left, QS_SENDMESSAGE)
                           : MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(left, 50),
                                                       QS_SENDMESSAGE);
    if (woke == WAIT_OBJECT_0 + (worker != nullptr ? 1 : 0)) {
      // Serves the worker's sent requests only; input and posted messages wait.
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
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
          // Esc: the dialog is the whole window and stays; during a job it
          // cancels, as the button does.
          if (State().job != nullptr && State().job->busy()) State().job->RequestCancel();
          break;
        case IDC_BROWSE_GAME:
          if (!State().busy) ChooseGameFolder(State());
          break;
        case IDC_BROWSE_OUTPUT:
          if (!State().busy) ChooseOutputFolder(State());
          break;
        default:
          break;
      }
      return TRUE;
    case WM_DROPFILES:
      TakeDrop(State(), reinterpret_cast<HDROP>(wparam));
      return TRUE;
    case WM_SETCURSOR:
      // The wait cursor stays while the mouse moves over the window.
      if (State().busy && LOWORD(lparam) == HTCLIENT) {
        ::SetCursor(App().wait_cursor);
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case kMsgProgress:
      if (State().ui != nullptr) State().ui->OnProgressMessage();
      return TRUE;
    case WM_TIMER:
      if (wparam == kProgressTimer && State().ui != nullptr) State().ui->OnTimer();
      return TRUE;
    case kMsgFlush:
      if (State().ui != nullptr) State().ui->ShowWaiting();
      return TRUE;
    case kMsgShowBox: {
      const auto* request = reinterpret_cast<const BoxRequest*>(lparam);
      if (State().ui != nullptr && !State().ui->closing()) {
        MessageBoxW(BoxOwner(dialog), request->text.c_str(), kCaption, MB_OK | request->icon);
      }
      return TRUE;
    }
    case kMsgBusy:
      SetBusy(State(), wparam != 0);
      return TRUE;
    case kMsgListingKey:
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, (GetKeyState(0x44) & 0x8000) != 0 ? 1 : 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace zodader::win32
