// Wrappers of the common controls the dialogs use. They are bound to a
// template's control (Dialog::BindControl) or made at run time (CreateChild).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "dialogframework/window.h"

namespace dfw {

class StaticControl : public Window {
 public:
  using Window::Window;
  // The control shows the bitmap but does not own it; returns the one it showed before.
  HBITMAP SetBitmap(HBITMAP bitmap);
  HICON SetIcon(HICON icon);
};

class Button : public Window {
 public:
  using Window::Window;
};

class Edit : public Window {
 public:
  using Window::Window;
};

class TabControl : public Window {
 public:
  using Window::Window;
  bool InsertItem(int index, const std::wstring& text);
  int CurSel() const;
  void SetCurSel(int index);
};

class ProgressBar : public Window {
 public:
  using Window::Window;
  void SetRange(int low, int high);
  void SetStep(int step);
  void SetPos(int position);
};

class ComboBox : public Window {
 public:
  using Window::Window;
  // Returns the position the text went to, or a negative value on failure.
  int InsertString(int index, const std::wstring& text);
  int Count() const;
  std::wstring ItemText(int index) const;
  // -1 selects nothing.
  void SetCurSel(int index);
  int CurSel() const;
  void SetItemHeight(int index, int height);
};

}  // namespace dfw
