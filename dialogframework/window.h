// A window handle with the few operations the dialogs use. It never owns
// the window: dialogs and their controls are destroyed by Windows.
#pragma once

#include <windows.h>

#include <string>

namespace dfw {

class Window {
 public:
  Window() = default;
  explicit Window(HWND hwnd) : hwnd_(hwnd) {}
  virtual ~Window() = default;

  HWND hwnd() const { return hwnd_; }
  void Attach(HWND hwnd) { hwnd_ = hwnd; }
  bool IsValid() const { return hwnd_ != nullptr && ::IsWindow(hwnd_); }

  std::wstring Text() const;
  void SetText(const std::wstring& text);
  void Enable(bool enable);
  bool IsEnabled() const;
  void Show(int showCommand);
  bool IsIconic() const;

  RECT ClientRect() const;
  RECT WindowRect() const;
  void Move(int x, int y, int width, int height, bool repaint = true);
  void Move(const RECT& rect, bool repaint = true);
  // Moves without touching the size or the place in the z order.
  void SetPosition(int x, int y);
  void Resize(int width, int height);

  void SetFont(HFONT font, bool redraw = true);
  HFONT Font() const;
  HWND Item(int id) const;
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

  // A child control made at run time (not from a template).
  bool CreateChild(const wchar_t* className, const std::wstring& text, DWORD style, const RECT& rect,
                   HWND parent, int id, DWORD exStyle = 0);

 protected:
  HWND hwnd_ = nullptr;
};

}  // namespace dfw
