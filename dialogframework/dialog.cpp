/*
 * Routes Windows' dialog messages to the C++ object. DialogProc stores the object pointer, passed
 * as the creation parameter, in DWLP_USER on WM_INITDIALOG and reads it back for later messages.
 * HandleMessage tries OnInitDialog, then the class's message map, then built-in OK and Cancel, and
 * unlinks the object on WM_NCDESTROY. Reply decides how a mapped handler's result goes back.
 */
#include "dialogframework/dialog.h"

#include "dialogframework/application.h"

namespace dfw {
namespace {

// These messages hand their result straight back from the dialog procedure;
// every other result goes through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
  switch (message) {
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_VKEYTOITEM:
      return true;
    default:
      // The WM_CTLCOLOR messages form one contiguous range, from MSGBOX through STATIC, and return
      // their brush directly.
      return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
  }
}

}  // namespace

Dialog::~Dialog() {
  // A modeless page still open when its object goes must not call back into it.
  if (!modal_ && IsValid()) {
    ::SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    ::DestroyWindow(hwnd_);
  }
}

INT_PTR Dialog::DoModal() {
  modal_ = true;
  // Reset so a dialog object run modally a second time does not still report that it is ending.
  ending_ = false;
  return ::DialogBoxParamW(Application::InstanceHandle(), MAKEINTRESOURCEW(template_id_), parent_, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

bool Dialog::Create(HWND parent) {
  modal_ = false;
  parent_ = parent;
  return ::CreateDialogParamW(Application::InstanceHandle(), MAKEINTRESOURCEW(template_id_), parent, DialogProc,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

void Dialog::EndDialog(INT_PTR result) {
  if (modal_) {
    ending_ = true;
    ::EndDialog(hwnd_, result);
  } else {
    // A modeless page is only hidden; its window stays until the object's destructor destroys it.
    Show(SW_HIDE);
  }
}

BOOL Dialog::OnInitDialog() {
  DoDataExchange();
  return TRUE;
}

void Dialog::OnOK() { EndDialog(IDOK); }

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::BindControl(int id, Window& control) const { control.Attach(Item(id)); }

LRESULT Dialog::Default() {
  // Outside any handler there is no message to pass on, so the result is 0.
  if (current_ == nullptr) return 0;
  return ::DefWindowProcW(hwnd_, current_->id, current_->wParam, current_->lParam);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* dialog = nullptr;
  if (message == WM_INITDIALOG) {
    // For WM_INITDIALOG, lParam is the this pointer handed to DialogBoxParamW or
    // CreateDialogParamW.
    dialog = reinterpret_cast<Dialog*>(lParam);
    dialog->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
  } else {
    dialog = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Messages before WM_INITDIALOG (WM_SETFONT…) get Windows' default handling.
  if (dialog == nullptr) return FALSE;
  return dialog->HandleMessage({message, wParam, lParam});
}

INT_PTR Dialog::HandleMessage(const Message& message) {
  // A handler that opens a message box re-enters here. Restoring outer at the end keeps Default()
  // aimed at the outer message once the nested one is done.
  const Message* outer = current_;  // handlers may run nested messages (message boxes)
  current_ = &message;
  INT_PTR reply = FALSE;
  LRESULT result = 0;
  if (message.id == WM_INITDIALOG) {
    reply = OnInitDialog();
  } else if (DispatchMessageMap(message, result)) {
    reply = Reply(message.id, result);
  } else if (HandleBuiltInCommand(message)) {
    reply = TRUE;
  } else if (message.id == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    hwnd_ = nullptr;
  }
  current_ = outer;
  return reply;
}

bool Dialog::HandleBuiltInCommand(const Message& message) {
  // BN_CLICKED is 0, so the IDOK and IDCANCEL commands the dialog manager sends for Enter and Esc
  // also pass this test.
  if (message.id != WM_COMMAND || HIWORD(message.wParam) != BN_CLICKED) return false;
  switch (LOWORD(message.wParam)) {
    case IDOK: OnOK(); return true;
    case IDCANCEL: OnCancel(); return true;
    default: return false;
  }
}

INT_PTR Dialog::Reply(UINT message, LRESULT result) {
  if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
  ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace dfw
