/*
 * Creates fonts and bitmaps into GdiObject handles, whose Reset frees any handle held before. It
 * also paints a minimised window's icon in the middle of its erased client area.
 */
#include "dialogframework/gdi.h"

#include "dialogframework/application.h"

namespace dfw {

bool Font::Create(int height, int width, int escapement, int orientation, int weight, bool italic, bool underline,
                  bool strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, const wchar_t* face) {
  Reset(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                      outPrecision, clipPrecision, quality, pitchAndFamily, face));
  // True only when creation gave a non-null handle; on failure any earlier handle has still been
  // freed.
  return static_cast<bool>(*this);
}

bool Bitmap::Load(UINT resourceId) {
  Reset(::LoadBitmapW(Application::InstanceHandle(), MAKEINTRESOURCEW(resourceId)));
  return static_cast<bool>(*this);
}

void PaintIconCentred(HWND hwnd, HICON icon) {
  const PaintDC dc(hwnd);
  ::SendMessageW(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.handle()), 0);
  const int iconWidth = ::GetSystemMetrics(SM_CXICON);
  const int iconHeight = ::GetSystemMetrics(SM_CYICON);
  RECT client{};
  ::GetClientRect(hwnd, &client);
  // The +1 rounds odd leftovers to the right. Example: a 41-pixel-wide client and a 32-pixel icon
  // give (41 - 32 + 1) / 2 = 5.
  const int x = (client.right - client.left - iconWidth + 1) / 2;
  const int y = (client.bottom - client.top - iconHeight + 1) / 2;
  ::DrawIcon(dc.handle(), x, y, icon);
}

}  // namespace dfw
