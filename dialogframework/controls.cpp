/*
 * Thin wrappers that turn each control operation into one message sent through Window::Send. Each
 * casts the LRESULT back to the type that control returns.
 */
#include "dialogframework/controls.h"

namespace dfw {

HBITMAP StaticControl::SetBitmap(HBITMAP bitmap) {
  // STM_SETIMAGE returns the bitmap shown before, which the caller must still free.
  return reinterpret_cast<HBITMAP>(Send(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HICON StaticControl::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(Send(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
}

bool TabControl::InsertItem(int index, const std::wstring& text) {
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  // TCM_INSERTITEMW returns the new tab's index or -1. The const_cast is only because the item's
  // text field is not const.
  return Send(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) >= 0;
}

int TabControl::CurSel() const { return static_cast<int>(Send(TCM_GETCURSEL)); }

void TabControl::SetCurSel(int index) { Send(TCM_SETCURSEL, static_cast<WPARAM>(index)); }

// PBM_SETRANGE32 takes both ends as full ints, not the 16-bit halves of PBM_SETRANGE.
void ProgressBar::SetRange(int low, int high) { Send(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }

void ProgressBar::SetStep(int step) { Send(PBM_SETSTEP, static_cast<WPARAM>(step)); }

void ProgressBar::SetPos(int position) { Send(PBM_SETPOS, static_cast<WPARAM>(position)); }

int ComboBox::InsertString(int index, const std::wstring& text) {
  return static_cast<int>(Send(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())));
}

int ComboBox::Count() const { return static_cast<int>(Send(CB_GETCOUNT)); }

std::wstring ComboBox::ItemText(int index) const {
  // CB_GETLBTEXTLEN counts no terminator, so one more slot is allocated for CB_GETLBTEXT to write
  // it. The text is then cut to the copied count, or emptied on failure. Example: item "A4" gives
  // length 2, a buffer of 3, resized to 2.
  const LRESULT length = Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
  if (length == CB_ERR) return L"";
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT copied = Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied == CB_ERR ? 0 : static_cast<size_t>(copied));
  return text;
}

void ComboBox::SetCurSel(int index) { Send(CB_SETCURSEL, static_cast<WPARAM>(index)); }

int ComboBox::CurSel() const { return static_cast<int>(Send(CB_GETCURSEL)); }

void ComboBox::SetItemHeight(int index, int height) {
  // Index -1 sets the height of the selection field rather than of the list items.
  Send(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height);
}

}  // namespace dfw
