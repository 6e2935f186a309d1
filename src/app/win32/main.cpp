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

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDM_EXIT:
          DestroyWindow(window);
          break;
        case IDM_HOMEPAGE: {
          const std::wstring url = HomePageAddress();
          if (!url.empty()) ShellExecuteW(nullptr, nullptr, url.c_str(), nullptr, nullptr, 0);
          break;
        }
        case IDM_ABOUT:
          DialogBoxParamW(App().instance, MAKEINTRESOURCEW(IDD_ABOUT), window, AboutBoxProc, 0);
          break;
        default:
          break;
      }
      return 0;
    case WM_DESTROY:
      if (App().dialog != nullptr) DestroyWindow(App().dialog);
      App().dialog = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace
}  // namespace zodader::win32

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace zodader::win32;
  AppState& app = App();
  app.instance = instance;
  app.main_window = nullptr;
  app.dialog = nullptr;

  WNDCLASSW wc{};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);

  app.arrow_cursor = LoadCursorW(nullptr, IDC_ARROW);
  app.wait_cursor = LoadCursorW(nullptr, IDC_WAIT);

  HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MENU));
  app.main_window =
      CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, kTitle,
                      WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                      CW_USEDEFAULT, 128, 128, nullptr, menu, instance, nullptr);
  if (app.main_window == nullptr) return 0;

  app.module_path = ModulePath();
  app.cpu = zodader::CpuFeaturesFrom(ReadCpuid());
  InitCommonControls();
  CoInitialize(nullptr);  // for the folder dialog; never uninitialised

  CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_CONVERT), app.main_window, ConversionDialogProc,
                     0);
  if (app.dialog != nullptr) {
    RECT r{};
    GetWindowRect(app.dialog, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    SetWindowPos(app.main_window, nullptr, 0, 0, w + 2 * GetSystemMetrics(SM_CXDLGFRAME),
                 h + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYMENU) +
                     GetSystemMetrics(SM_CYCAPTION),
                 SWP_NOZORDER | SWP_NOMOVE);
    MoveWindow(app.dialog, 0, 0, w, h, TRUE);
  }
  ShowWindow(app.main_window, SW_SHOW);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (app.dialog != nullptr && IsDialogMessageW(app.dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // A job still running ends with the process, without writing its database:
  // it is told to stop, and the process ends before the runtime tears down the
  // state the worker may still be using.
  if (CancelRunningJob()) ExitProcess(0);
  return 0;
}
