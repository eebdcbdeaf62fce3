// Dialogs built on templates of the program's resources: modal ones (the
// main windows, about boxes) and child ones (tab pages).
#pragma once

#include <windows.h>

#include "dialogframework/message_map.h"
#include "dialogframework/window.h"

namespace dfw {

class Dialog : public Window {
 public:
  explicit Dialog(UINT templateId, HWND parent = nullptr) : template_id_(templateId), parent_(parent) {}
  ~Dialog() override;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally; returns the value it was ended with, or -1 when
  // it could not be created.
  INT_PTR DoModal();
  // Creates the dialog as a modeless child of `parent` (a tab page).
  bool Create(HWND parent);
  void EndDialog(INT_PTR result);
  // EndDialog was called: the modal dialog closes once the handler returns.
  bool IsEnding() const { return ending_; }

 protected:
  // The base binds the controls (DoDataExchange); returns TRUE to let
  // Windows put the focus on the first tab stop.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange() {}
  // The dialog's OK and Cancel commands; the base ends a modal dialog with IDOK / IDCANCEL.
  virtual void OnOK();
  virtual void OnCancel();

  // The dialog class's message map; see DialogImpl.
  virtual bool DispatchMessageMap(const Message& message, LRESULT& result) = 0;

  // Binds control `id` of this dialog to a wrapper object.
  void BindControl(int id, Window& control) const;
  // Windows' default handling of the message being handled now.
  LRESULT Default();

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(const Message& message);
  bool HandleBuiltInCommand(const Message& message);
  INT_PTR Reply(UINT message, LRESULT result);

  UINT template_id_;
  HWND parent_;
  bool modal_ = false;
  bool ending_ = false;
  const Message* current_ = nullptr;
};

// Gives dialog class D its message map: D defines
//   static const dfw::MessageMap<D>& Messages();
// Base is Dialog, or a kind of dialog with handlers of its own for D's map (MainDialog).
template <class D, class Base = Dialog>
class DialogImpl : public Base {
 public:
  using Base::Base;

 protected:
  bool DispatchMessageMap(const Message& message, LRESULT& result) final {
    return D::Messages().Dispatch(static_cast<D&>(*this), message, result);
  }
};

}  // namespace dfw
