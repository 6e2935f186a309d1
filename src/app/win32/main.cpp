// Start-up and the main window: registers the frame, takes the platform facts,
// creates the conversion dialog inside it and runs the message loop.
#include <windows.h>
// Headers that need windows.h first.
#include <commctrl.h>
#include <cpuid.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "app/win32/app_state.h"
#include "resource.h"

namespace zodader::win32 {

AppState& App() {
  static AppState state;
  return state;
}

namespace {

constexpr wchar_t kClassName[] = L"QuorvexClass";
constexpr wchar_t kTitle[] = L"Quorvex converter";
// Closing during a job waits this long for the job to end, polled by a timer.
constexpr DWORD kCloseWaitMs = 5000;
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT kCloseTimerMs = 20;
ULONGLONG g_close_deadline = 0;  // main thread

// The whole path of the program's own file, however long.
std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

CpuidReadings ReadCpuid() {
  CpuidReadings r;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(__x86_64__)
  r.available = true;  // every 64-bit processor has the instruction
#else
  // Makes the flags-register bit 21 test and answers 0 when it fails.
  r.available = __get_cpuid_max(0, nullptr) != 0;
#endif
  if (!r.available) return r;
  r.max_basic_leaf = __get_cpuid_max(0, nullptr);
  if (r.max_basic_leaf < 1) return r;
  __cpuid(1, eax, ebx, ecx, edx);
  r.leaf1_edx = edx;
  r.max_extended_leaf = __get_cpuid_max(0x80000000u, nullptr);
  if (r.max_extended_leaf < 0x80000001u) return r;
  __cpuid(0x80000001u, eax, ebx, ecx, edx);
  r.extended1_edx = edx;
  return r;
}

std::wstring HomePageAddress() {
  const wchar_t* text = nullptr;
  const int n = LoadStringW(App().instance, IDS_HOME_PAGE, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

// Closing: at once without a job; during one the window goes out of sight, the
// job is cancelled and the window is destroyed when the worker has ended (or
// after kCloseWaitMs). The messages that arrive meanwhile are served as usual.
void Close(HWND window) {
  if (g_close_deadline != 0) return;  // already closing
  if (!BeginClosing()) {
    DestroyWindow(window);
    return;
  }
  g_close_deadline = GetTickCount64() + kCloseWaitMs;
  ShowWindow(window, SW_HIDE);
  SetTimer(window, kCloseTimer, kCloseTimerMs, nullptr);
}

// The dialog's control that is to get the keyboard: the one that had it, else
// the first that takes it.
void RestoreFocus() {
  HWND dialog = App().dialog;
  if (dialog == nullptr) return;
  HWND focus = App().focus;
  if (focus == nullptr || !IsWindow(focus) || !IsChild(dialog, focus) || !IsWindowEnabled(focus) ||
      !IsWindowVisible(focus)) {
    focus = GetNextDlgTabItem(dialog, nullptr, FALSE);
  }
  if (focus != nullptr) SetFocus(focus);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDM_EXIT:
          Close(window);
          break;
        case IDM_HOMEPAGE: {
          const std::wstring url = HomePageAddress();
          if (!url.empty()) ShellExecuteW(nullptr, nullptr, url.c_str(), nullptr, nullptr, 0);
          break;
        }
        case IDM_ABOUT:
          if (const void* about = LoadLanguageResource(RT_DIALOG, IDD_ABOUT)) {
            DialogBoxIndirectParamW(App().instance, static_cast<LPCDLGTEMPLATEW>(about), window,
                                    AboutBoxProc, 0);
          }
          break;
        default:
          break;
      }
      return 0;
    case WM_CLOSE:
      Close(window);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The session ends when this returns: the job is cancelled and waited
      // for here, as on closing.
      if (wparam != FALSE) {
        g_close_deadline = GetTickCount64() + kCloseWaitMs;
        if (BeginClosing()) {
          ShowWindow(window, SW_HIDE);
          WaitForWorker(kCloseWaitMs);
        }
        DestroyWindow(window);
      }
      return 0;
    case WM_TIMER:
      if (wparam == kCloseTimer && (WorkerDone() || GetTickCount64() >= g_close_deadline)) {
        KillTimer(window, kCloseTimer);
        DestroyWindow(window);
      }
      return 0;
    case WM_ACTIVATE:
      // The keyboard goes back to the control that had it: after a message
      // box, the About box, minimising or switching to another window.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && App().dialog != nullptr && IsChild(App().dialog, focus)) {
          App().focus = focus;
        }
      } else if (HIWORD(wparam) == 0) {
        RestoreFocus();
      }
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_DROPFILES:
      // A drop on the frame counts as one on the dialog.
      if (App().dialog != nullptr) return SendMessageW(App().dialog, WM_DROPFILES, wparam, lparam);
      DragFinish(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      if (App().dialog != nullptr) DestroyWindow(App().dialog);
      App().dialog = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// The main window's outer size for a client area of `w` x `h`: the dialog
// frames, the caption and one menu line around it, corrected by what the
// window really got so that the client area is the dialog's size exactly.
void FitFrame(HWND window, int w, int h) {
  SetWindowPos(window, nullptr, 0, 0, w + 2 * GetSystemMetrics(SM_CXDLGFRAME),
               h + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYMENU) +
                   GetSystemMetrics(SM_CYCAPTION),
               SWP_NOZORDER | SWP_NOMOVE);
  RECT client{}, outer{};
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  const int dx = w - client.right, dy = h - client.bottom;
  if (dx != 0 || dy != 0) {
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + dx,
                 outer.bottom - outer.top + dy, SWP_NOZORDER | SWP_NOMOVE);
  }
}

}  // namespace

const void* LoadLanguageResource(LPCWSTR type, int id) {
  HINSTANCE instance = App().instance;
  HRSRC found = FindResourceExW(instance, type, MAKEINTRESOURCEW(id), App().resource_language);
  if (found == nullptr) {
    found = FindResourceExW(instance, type, MAKEINTRESOURCEW(id),
                            MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
  }
  HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
  return loaded != nullptr ? LockResource(loaded) : nullptr;
}

}  // namespace zodader::win32

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace zodader::win32;
  AppState& app = App();
  app.instance = instance;
  app.main_window = nullptr;
  app.dialog = nullptr;
  // Japanese on a Japanese user interface, English on any other.
  app.language = LanguageForUi(GetUserDefaultUILanguage());
  app.resource_language = app.language == Language::kJapanese
                              ? MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)
                              : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

  WNDCLASSW wc{};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The frame paints a face where the dialog does not cover it.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);

  app.arrow_cursor = LoadCursorW(nullptr, IDC_ARROW);
  app.wait_cursor = LoadCursorW(nullptr, IDC_WAIT);

  const void* menu_template = LoadLanguageResource(RT_MENU, IDR_MENU);
  HMENU menu = menu_template != nullptr ? LoadMenuIndirectW(menu_template) : nullptr;
  app.main_window =
      CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, kTitle,
                      WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                      CW_USEDEFAULT, 128, 128, nullptr, menu, instance, nullptr);
  if (app.main_window == nullptr) return 0;

  app.module_path = ModulePath();
  app.cpu = zodader::CpuFeaturesFrom(ReadCpuid());
  InitCommonControls();
  CoInitialize(nullptr);  // for the folder dialog; never uninitialised

  if (const void* dialog = LoadLanguageResource(RT_DIALOG, IDD_CONVERT)) {
    CreateDialogIndirectParamW(instance, static_cast<LPCDLGTEMPLATEW>(dialog), app.main_window,
                               ConversionDialogProc, 0);
  }
  if (app.dialog != nullptr) {
    RECT r{};
    GetWindowRect(app.dialog, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    FitFrame(app.main_window, w, h);
    MoveWindow(app.dialog, 0, 0, w, h, TRUE);
  }
  ShowWindow(app.main_window, SW_SHOW);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (app.dialog != nullptr && IsDialogMessageW(app.dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // A job that did not end within the wait on closing ends with the process;
  // the process ends before the runtime tears down the state it may still use.
  if (!WorkerDone()) ExitProcess(0);
  return 0;
}
