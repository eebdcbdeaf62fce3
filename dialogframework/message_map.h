// A dialog class lists the messages it handles in one table, its message map:
//
//   const dfw::MessageMap<CMyDlg>& CMyDlg::Messages() {
//     static const dfw::MessageMap<CMyDlg> map{
//         dfw::OnPaint(&CMyDlg::OnPaint),
//         dfw::OnCommand(BN_CLICKED, IDC_GO, &CMyDlg::OnBnClickedGo),
//     };
//     return map;
//   }
//
// Entries are tried in order; a message no entry takes goes to the dialog's
// built-in handling (OK, Cancel) and then to Windows' default dialog handling.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace dfw {

struct Message {
  UINT id;
  WPARAM wParam;
  LPARAM lParam;
};

template <class D>
struct MessageEntry {
  using Handle = std::function<bool(D&, const Message&, LRESULT& result)>;

  MessageEntry(Handle h) : handle(std::move(h)) {}  // NOLINT: entries are built from lambdas
  // An entry whose handler a base class supplies (MainDialog::OnPaint…) serves the derived map.
  template <class B>
    requires(std::is_base_of_v<B, D> && !std::is_same_v<B, D>)
  MessageEntry(const MessageEntry<B>& base) : handle(base.handle) {}  // NOLINT: implicit on purpose

  // Returns true when the entry took the message, with its result in `result`.
  Handle handle;
};

template <class D>
class MessageMap {
 public:
  MessageMap(std::initializer_list<MessageEntry<D>> entries) : entries_(entries) {}

  bool Dispatch(D& dialog, const Message& message, LRESULT& result) const {
    for (const MessageEntry<D>& entry : entries_) {
      if (entry.handle(dialog, message, result)) return true;
    }
    return false;
  }

 private:
  std::vector<MessageEntry<D>> entries_;
};

// WM_COMMAND from control or menu item `id` with notification `code` (BN_CLICKED, CBN_SELCHANGE…).
template <class D>
MessageEntry<D> OnCommand(WORD code, WORD id, void (D::*handler)()) {
  return {[=](D& dialog, const Message& m, LRESULT& result) {
    if (m.id != WM_COMMAND || HIWORD(m.wParam) != code || LOWORD(m.wParam) != id) return false;
    (dialog.*handler)();
    result = 0;
    return true;
  }};
}

// WM_NOTIFY from control `id` with notification `code` (TCN_SELCHANGE…); the handler's value is the result.
template <class D>
MessageEntry<D> OnNotify(UINT code, UINT_PTR id, LRESULT (D::*handler)(const NMHDR&)) {
  return {[=](D& dialog, const Message& m, LRESULT& result) {
    if (m.id != WM_NOTIFY) return false;
    const auto* header = reinterpret_cast<const NMHDR*>(m.lParam);
    if (header == nullptr || header->code != code || header->idFrom != id) return false;
    result = (dialog.*handler)(*header);
    return true;
  }};
}

// WM_SYSCOMMAND: the command ID and the mouse position or accelerator.
template <class D>
MessageEntry<D> OnSysCommand(void (D::*handler)(UINT id, LPARAM lParam)) {
  return {[=](D& dialog, const Message& m, LRESULT& result) {
    if (m.id != WM_SYSCOMMAND) return false;
    (dialog.*handler)(static_cast<UINT>(m.wParam), m.lParam);
    result = 0;
    return true;
  }};
}

template <class D>
MessageEntry<D> OnPaint(void (D::*handler)()) {
  return {[=](D& dialog, const Message& m, LRESULT& result) {
    if (m.id != WM_PAINT) return false;
    (dialog.*handler)();
    result = 0;
    return true;
  }};
}

// WM_QUERYDRAGICON: the cursor shown while the minimised window is dragged.
template <class D>
MessageEntry<D> OnQueryDragIcon(HCURSOR (D::*handler)()) {
  return {[=](D& dialog, const Message& m, LRESULT& result) {
    if (m.id != WM_QUERYDRAGICON) return false;
    result = reinterpret_cast<LRESULT>((dialog.*handler)());
    return true;
  }};
}

// WM_CTLCOLORxxx: the device context, the control and its kind (CTLCOLOR_STATIC…);
// the handler returns the brush for the control's background.
template <class D>
MessageEntry<D> OnCtlColor(HBRUSH (D::*handler)(HDC dc, HWND control, UINT kind)) {
  return {[=](D& dialog, const Message& m, LRESULT& result) {
    if (m.id < WM_CTLCOLORMSGBOX || m.id > WM_CTLCOLORSTATIC) return false;
    const UINT kind = m.id - WM_CTLCOLORMSGBOX;
    result = reinterpret_cast<LRESULT>(
        (dialog.*handler)(reinterpret_cast<HDC>(m.wParam), reinterpret_cast<HWND>(m.lParam), kind));
    return true;
  }};
}

// WM_DEVICECHANGE: the event (DBT_DEVICEARRIVAL…) and its data.
template <class D>
MessageEntry<D> OnDeviceChange(BOOL (D::*handler)(UINT event, DWORD_PTR data)) {
  return {[=](D& dialog, const Message& m, LRESULT& result) {
    if (m.id != WM_DEVICECHANGE) return false;
    result = (dialog.*handler)(static_cast<UINT>(m.wParam), static_cast<DWORD_PTR>(m.lParam));
    return true;
  }};
}

}  // namespace dfw
