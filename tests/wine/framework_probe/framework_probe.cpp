// A dialog that uses every part of the dialog framework the Windows programs
// rely on, so the end-to-end tests can check them in a real window: each
// handler writes what it saw into the state line.
#include <cwchar>

#include "dialogframework/dialog_application.h"
#include "dialogframework/controls.h"
#include "dialogframework/dialog.h"
#include "dialogframework/gdi.h"
#include "probe_ids.h"

namespace {

class ProbeDialog : public dfw::DialogImpl<ProbeDialog> {
 public:
  ProbeDialog() : DialogImpl(IDD_PROBE) {}

  static const dfw::MessageMap<ProbeDialog>& Messages() {
    static const dfw::MessageMap<ProbeDialog> map{
        dfw::OnCommand(BN_CLICKED, IDC_PROBE_BUTTON, &ProbeDialog::OnButton),
        dfw::OnNotify(TCN_SELCHANGE, IDC_PROBE_TAB, &ProbeDialog::OnTabSelChange),
        dfw::OnDeviceChange(&ProbeDialog::OnDeviceChange),
    };
    return map;
  }

 protected:
  void DoDataExchange() override {
    BindControl(IDC_PROBE_TAB, tab_);
    BindControl(IDC_PROBE_PROGRESS, progress_);
    BindControl(IDC_PROBE_COMBO, combo_);
    BindControl(IDC_PROBE_EDIT, edit_);
    BindControl(IDC_PROBE_BUTTON, button_);
    BindControl(IDC_PROBE_STATE, state_);
  }

  BOOL OnInitDialog() override {
    DialogImpl::OnInitDialog();
    tab_.InsertItem(0, L"第一页");
    tab_.InsertItem(1, L"第二页");
    tab_.SetCurSel(0);
    progress_.SetRange(0, 40);
    progress_.SetStep(1);
    progress_.SetPos(25);
    // Filled from the top down, each item at position 0, as the parameter lists are.
    for (const wchar_t* item : {L"丙", L"乙", L"甲"}) combo_.InsertString(0, item);
    combo_.SetCurSel(1);
    edit_.SetText(L"你好");
    font_.Create(20, 0, 0, 0, FW_BOLD, false, false, false, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                 DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH, L"宋体");
    state_.SetFont(font_.handle());
    state_.SetText(L"ready");
    return TRUE;
  }

 private:
  void OnButton() {
    button_.Enable(false);
    edit_.SetText(edit_.Text() + L"\r\nclicked");
    button_.Enable(true);
  }

  LRESULT OnTabSelChange(const NMHDR& /*header*/) {
    state_.SetText(L"tab " + std::to_wstring(tab_.CurSel()));
    return 0;
  }

  BOOL OnDeviceChange(UINT event, DWORD_PTR /*data*/) {
    state_.SetText(L"device " + std::to_wstring(event));
    return TRUE;
  }

  dfw::TabControl tab_;
  dfw::ProgressBar progress_;
  dfw::ComboBox combo_;
  dfw::Edit edit_;
  dfw::Button button_;
  dfw::StaticControl state_;
  dfw::Font font_;
};

// A dialog on a template the program does not have: it cannot be made.
class MissingDialog : public dfw::DialogImpl<MissingDialog> {
 public:
  MissingDialog() : DialogImpl(IDD_PROBE_MISSING) {}
  static const dfw::MessageMap<MissingDialog>& Messages() {
    static const dfw::MessageMap<MissingDialog> map{};
    return map;
  }
};

bool HasArgument(const wchar_t* argument) { return std::wcsstr(::GetCommandLineW(), argument) != nullptr; }

// The ways a program can end, as its command line asks: after the probe dialog (exit code 0);
// "message-loop": InitInstance asks for a message loop, which WM_QUIT ends with code 7;
// "no-window": the main dialog cannot be made (exit code 1).
class ProbeApp : public dfw::DialogApplication {
 public:
  bool InitInstance() override {
    DialogApplication::InitInstance();
    if (HasArgument(L"message-loop")) {
      ::PostQuitMessage(7);
      return true;
    }
    if (HasArgument(L"no-window")) {
      MissingDialog dialog;
      RunMainDialog(dialog);
      return false;
    }
    ProbeDialog dialog;
    RunMainDialog(dialog);
    return false;
  }
};

ProbeApp theApp;

}  // namespace
