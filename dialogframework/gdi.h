// GDI objects that free what they hold, and painting helpers.
#pragma once

#include <windows.h>

namespace dfw {

template <class Handle>
class GdiObject {
 public:
  GdiObject() = default;
  ~GdiObject() { Reset(); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  GdiObject(GdiObject&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }

  Handle handle() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 protected:
  void Reset(Handle handle = nullptr) {
    if (handle_ != nullptr) ::DeleteObject(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = nullptr;
};

class Font : public GdiObject<HFONT> {
 public:
  // The arguments of CreateFontW, in its order.
  bool Create(int height, int width, int escapement, int orientation, int weight, bool italic, bool underline,
              bool strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
              BYTE pitchAndFamily, const wchar_t* face);
};

class Bitmap : public GdiObject<HBITMAP> {
 public:
  // A bitmap resource of the program, made compatible with the display.
  bool Load(UINT resourceId);
};

// BeginPaint / EndPaint for one WM_PAINT.
class PaintDC {
 public:
  explicit PaintDC(HWND hwnd) : hwnd_(hwnd), dc_(::BeginPaint(hwnd, &paint_)) {}
  ~PaintDC() { ::EndPaint(hwnd_, &paint_); }
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;
  HDC handle() const { return dc_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// A window's device context, for reading the display's capabilities.
class WindowDC {
 public:
  explicit WindowDC(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
  ~WindowDC() { ::ReleaseDC(hwnd_, dc_); }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC handle() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// Paints a minimised window as Windows dialogs do: its icon, centred on the
// erased client area. Call from the window's WM_PAINT handler.
void PaintIconCentred(HWND hwnd, HICON icon);

}  // namespace dfw
