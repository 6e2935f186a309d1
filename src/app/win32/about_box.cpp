// The About box: the version text from the program's own version resource and
// the processor features found at start-up.
#include <windows.h>

#include <optional>
#include <span>
#include <string>

#include "app/win32/about_rules.h"
#include "app/win32/app_state.h"
#include "resource.h"

namespace zodader::win32 {
namespace {

std::optional<std::string> VersionText(HINSTANCE instance) {
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(IDV_VERSION), RT_VERSION);
  if (found == nullptr) return std::nullopt;
  HGLOBAL loaded = LoadResource(instance, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return std::nullopt;
  const DWORD size = SizeofResource(instance, found);
  return VersionTextFromBlock(std::span(static_cast<const uint8_t*>(data), size));
}

}  // namespace

INT_PTR CALLBACK AboutBoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // Without a readable version block the template's text stays.
      if (const auto text = VersionText(App().instance)) {
        const std::wstring wide(text->begin(), text->end());  // ASCII
        SetDlgItemTextW(dialog, IDC_VERSION, wide.c_str());
      }
      const CpuFeatures& cpu = App().cpu;
      if (cpu.mmx) CheckDlgButton(dialog, IDC_MMX, BST_CHECKED);
      if (cpu.amd_3dnow) CheckDlgButton(dialog, IDC_3DNOW, BST_CHECKED);
      if (cpu.sse) CheckDlgButton(dialog, IDC_SSE, BST_CHECKED);
      return TRUE;
    }
    case WM_COMMAND:
      if (wparam == IDOK || wparam == IDCANCEL) {
        EndDialog(dialog, static_cast<INT_PTR>(wparam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace zodader::win32
