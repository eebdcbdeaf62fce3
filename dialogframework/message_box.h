// Message boxes as the programs show them.
#pragma once

#include <windows.h>

#include <string>

namespace dfw {

// A modal box owned by the application's main window and captioned with the
// application's name. When no icon is asked for, the exclamation icon is used.
int AppMessageBox(const std::wstring& text, UINT type = MB_OK);

// A modal box with its own owner and caption.
int MessageBoxFor(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

}  // namespace dfw
