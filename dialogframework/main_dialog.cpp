/*
 * Gives main windows their shared behaviour: the constructor loads the icon, and OnInitDialog
 * binds the controls, adds the about item and sets both icons. The system-command, paint and
 * drag-icon handlers run only when a derived class lists them in its message map. CAboutDlg's map
 * is empty, so the base's OK and Cancel handling ends it.
 */
#include "dialogframework/main_dialog.h"

#include <string>

#include "dialogframework/application.h"
#include "dialogframework/gdi.h"

namespace dfw {

MainDialog::MainDialog(const MainDialogResources& resources, HWND parent)
    : Dialog(resources.dialog, parent),
      m_hIcon(::LoadIconW(Application::InstanceHandle(), MAKEINTRESOURCEW(resources.icon))),
      resources_(resources) {}

BOOL MainDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  AddAboutItemToSystemMenu();
  Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  return TRUE;
}

void MainDialog::AddAboutItemToSystemMenu() {
  const HMENU systemMenu = ::GetSystemMenu(hwnd(), FALSE);
  if (systemMenu == nullptr) return;
  const wchar_t* text = nullptr;
  // Length 0 means the string is missing or empty: then no item at all.
  const int length = ::LoadStringW(Application::InstanceHandle(), resources_.aboutMenuText,
                                   reinterpret_cast<wchar_t*>(&text), 0);
  if (length <= 0) return;
  const std::wstring aboutText(text, static_cast<size_t>(length));
  ::AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(systemMenu, MF_STRING, resources_.aboutCommand, aboutText.c_str());
}

void MainDialog::OnSysCommand(UINT id, LPARAM /*lParam*/) {
  // Windows keeps its own bits in the low four bits of system commands, so they are masked off
  // before the compare. This is why aboutCommand must have them clear.
  if ((id & 0xFFF0) == resources_.aboutCommand) {
    CAboutDlg about(resources_.aboutBox, hwnd());
    about.DoModal();
  } else {
    Default();
  }
}

void MainDialog::OnPaint() {
  if (IsIconic()) {
    // Only while minimised is the icon painted here; otherwise Windows' default painting runs.
    PaintIconCentred(hwnd(), m_hIcon);
  } else {
    Default();
  }
}

HCURSOR MainDialog::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

CAboutDlg::CAboutDlg(UINT templateId, HWND parent) : DialogImpl(templateId, parent) {}

const MessageMap<CAboutDlg>& CAboutDlg::Messages() {
  // OK and the close box need nothing beyond the dialog's own handling.
  static const MessageMap<CAboutDlg> map{};
  return map;
}

}  // namespace dfw
