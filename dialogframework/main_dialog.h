// What the programs' main windows share: the program's icon as the window's
// icons, painted while the window is minimised and shown while it is dragged,
// and an about item at the end of the system menu that opens the about box.
// Each main window still lists these handlers in its own message map:
//
//   dfw::OnSysCommand(&CMyDlg::OnSysCommand),
//   dfw::OnPaint(&CMyDlg::OnPaint),
//   dfw::OnQueryDragIcon(&CMyDlg::OnQueryDragIcon),
#pragma once

#include <windows.h>

#include "dialogframework/dialog.h"

namespace dfw {

// The resources a main window is made of, as the program's resource.h names them.
struct MainDialogResources {
  UINT dialog;          // the main window's template
  UINT icon;            // the program's icon
  UINT aboutMenuText;   // string: the about item's text; missing or empty, no item is added
  UINT aboutBox;        // the about box's template
  UINT aboutCommand;    // the about item's system-menu command (low 4 bits clear)
};

class MainDialog : public Dialog {
 public:
  explicit MainDialog(const MainDialogResources& resources, HWND parent = nullptr);

 protected:
  // The base set-up (controls bound), then the about item and both icons;
  // the program's own steps follow in its override.
  BOOL OnInitDialog() override;

  // The about item opens the about box; every other command is Windows'.
  void OnSysCommand(UINT id, LPARAM lParam);
  // Minimised: the icon centred on the erased client area; else as Windows paints.
  void OnPaint();
  // The cursor shown while the minimised window is dragged: the icon.
  HCURSOR OnQueryDragIcon();

  HICON m_hIcon;  // loaded when the window object is made

 private:
  void AddAboutItemToSystemMenu();

  MainDialogResources resources_;
};

// The about box: the template shows it all (icon, name and version, OK);
// OK and the close box end it.
class CAboutDlg : public DialogImpl<CAboutDlg> {
 public:
  CAboutDlg(UINT templateId, HWND parent);
  static const MessageMap<CAboutDlg>& Messages();
};

}  // namespace dfw
