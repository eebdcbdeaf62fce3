#include "dialogframework/gdi.h"

#include "dialogframework/application.h"

namespace dfw {

bool Font::Create(int height, int width, int escapement, int orientation, int weight, bool italic, bool underline,
                  bool strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, const wchar_t* face) {
  Reset(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                      outPrecision, clipPrecision, quality, pitchAndFamily, face));
  return static_cast<bool>(*this);
}

bool Bitmap::Load(UINT resourceId) {
  Reset(::LoadBitmapW(Application::InstanceHandle(), MAKEINTRESOURCEW(resourceId)));
  return static_cast<bool>(*this);
}

}  // namespace dfw
