// The Win32 program's process-wide state: handles, cursors and the platform facts
// taken at start-up.
#pragma once

#include <windows.h>

#include <string>

#include "app/win32/about_rules.h"

namespace zodader::win32 {

struct AppState {
  HINSTANCE instance = nullptr;
  HWND main_window = nullptr;
  HWND dialog = nullptr;  // the conversion dialog, once it exists
  HCURSOR arrow_cursor = nullptr;
  HCURSOR wait_cursor = nullptr;
  std::wstring module_path;  // the program's own file
  CpuFeatures cpu;
};

// The one instance, used by the main thread; the worker touches only the
// dialog's controls, through messages.
AppState& App();

// The conversion dialog (resource 101) and the About box (resource 105).
INT_PTR CALLBACK ConversionDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK AboutBoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// When a job is running: asks it to stop, so that it writes no database, and
// answers true. The window is gone by then; the process ends with the job.
bool CancelRunningJob();

}  // namespace zodader::win32
