// The installer window: background picture, logo, model name and the one
// install button.
#pragma once

#include "dialogframework/controls.h"
#include "dialogframework/main_dialog.h"
#include "dialogframework/gdi.h"
#include "install_sequence.h"

class CDriverSetupDlg : public dfw::DialogImpl<CDriverSetupDlg, dfw::MainDialog>,
                        private vx::installer::InstallerWindow {
 public:
  explicit CDriverSetupDlg(HWND parent = nullptr);
  static const dfw::MessageMap<CDriverSetupDlg>& Messages();

 protected:
  void DoDataExchange() override;
  BOOL OnInitDialog() override;

  void OnBnClickedInstall();
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);

 private:
  // What the install sequence needs from the window.
  void DisableInstallButton() override;
  void CloseAsOk() override;

  void CentreOnScreen();
  void PlaceInstallButton();
  void ShowPictures();
  void ShowModelName();

  dfw::StaticControl m_background;
  dfw::StaticControl m_logo;
  // The pictures and the font live as long as the window that shows them.
  dfw::Bitmap m_backgroundPicture;
  dfw::Bitmap m_logoPicture;
  dfw::Font m_modelNameFont;
};
