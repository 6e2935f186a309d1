// The Win32 program's process-wide state: handles, cursors and the platform facts
// taken at start-up.
#pragma once

#include <windows.h>

#include <string>

#include "app/win32/about_rules.h"
#include "app/win32/dialog_texts.h"

namespace zodader::win32 {

struct AppState {
  HINSTANCE instance = nullptr;
  HWND main_window = nullptr;
  HWND dialog = nullptr;  // the conversion dialog, once it exists
  HCURSOR arrow_cursor = nullptr;
  HCURSOR wait_cursor = nullptr;
  std::wstring module_path;  // the program's own file
  CpuFeatures cpu;
  // The language of every text, chosen at start-up from the user-interface
  // language, and the resource language that goes with it.
  Language language = Language::kJapanese;
  LANGID resource_language = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
  HWND focus = nullptr;  // the dialog's control that had the focus when the frame went inactive
};

// The one instance, used by the main thread; the worker touches only the
// dialog's controls, through messages.
AppState& App();

// A resource of the chosen language (the Japanese one when it has none).
const void* LoadLanguageResource(LPCWSTR type, int id);

// The conversion dialog (resource 101) and the About box (resource 105).
INT_PTR CALLBACK ConversionDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK AboutBoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// A text of the program in the chosen language.
std::wstring ShownText(TextId id);

// Closing while a job runs. BeginClosing answers false when no job runs (the
// window may go at once); else it asks the job to stop, closes the program's
// message boxes and lets the job end without showing any: the worker removes
// its temporaries as on a cancel. WorkerDone answers whether it has ended;
// WaitForWorker waits for that, serving the worker's requests, up to `ms`.
bool BeginClosing();
bool WorkerDone();
void WaitForWorker(DWORD ms);

}  // namespace zodader::win32
