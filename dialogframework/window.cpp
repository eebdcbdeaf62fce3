/*
 * Each Window operation maps onto one Win32 call on hwnd_, and none checks the handle first, so a
 * null or destroyed window yields whatever Windows returns. Rectangles given as edges (left, top,
 * right, bottom) become the x, y, width and height that MoveWindow and CreateWindowExW take.
 */
#include "dialogframework/window.h"

#include "dialogframework/application.h"

namespace dfw {

std::wstring Window::Text() const {
  const int length = ::GetWindowTextLengthW(hwnd_);
  // One extra character leaves room for the terminating null that GetWindowTextW writes. The
  // string is then cut to the count actually copied, so a failed copy (0) or text that shrank
  // between the two calls still gives the right length.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(hwnd_, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

void Window::SetText(const std::wstring& text) { ::SetWindowTextW(hwnd_, text.c_str()); }

void Window::Enable(bool enable) { ::EnableWindow(hwnd_, enable ? TRUE : FALSE); }

bool Window::IsEnabled() const { return ::IsWindowEnabled(hwnd_) != FALSE; }

void Window::Show(int showCommand) { ::ShowWindow(hwnd_, showCommand); }

bool Window::IsIconic() const { return ::IsIconic(hwnd_) != FALSE; }

RECT Window::ClientRect() const {
  RECT rect{};
  ::GetClientRect(hwnd_, &rect);
  return rect;
}

RECT Window::WindowRect() const {
  RECT rect{};
  ::GetWindowRect(hwnd_, &rect);
  return rect;
}

void Window::Move(int x, int y, int width, int height, bool repaint) {
  ::MoveWindow(hwnd_, x, y, width, height, repaint ? TRUE : FALSE);
}

void Window::Move(const RECT& rect, bool repaint) {
  // Edges become a size: left 10 and right 110 give a width of 100.
  Move(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

void Window::SetPosition(int x, int y) {
  ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::Resize(int width, int height) {
  ::SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::SetFont(HFONT font, bool redraw) {
  Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(redraw ? TRUE : FALSE, 0));
}

HFONT Window::Font() const { return reinterpret_cast<HFONT>(Send(WM_GETFONT)); }

HWND Window::Item(int id) const { return ::GetDlgItem(hwnd_, id); }

LRESULT Window::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageW(hwnd_, message, wParam, lParam);
}

bool Window::CreateChild(const wchar_t* className, const std::wstring& text, DWORD style, const RECT& rect,
                         HWND parent, int id, DWORD exStyle) {
  // WS_CHILD is always added, so no style a caller passes can make this a top-level window. The
  // control id travels in the menu parameter, as Windows expects for child windows.
  hwnd_ = ::CreateWindowExW(exStyle, className, text.c_str(), style | WS_CHILD, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            Application::InstanceHandle(), nullptr);
  return hwnd_ != nullptr;
}

}  // namespace dfw
