#include "about_dlg.h"

#include "resource.h"

CAboutDlg::CAboutDlg(HWND parent) : DialogImpl(IDD_ABOUTBOX, parent) {}

const dfw::MessageMap<CAboutDlg>& CAboutDlg::Messages() {
  // OK and the close box need nothing beyond the dialog's own handling.
  static const dfw::MessageMap<CAboutDlg> map{};
  return map;
}
