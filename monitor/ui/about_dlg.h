/*
 * Declares the About dialog, which adds no message handlers of its own.
 */
#pragma once

#include "dialogframework/dialog.h"

class CAboutDlg : public dfw::DialogImpl<CAboutDlg> {
 public:
  explicit CAboutDlg(HWND parent);
  static const dfw::MessageMap<CAboutDlg>& Messages();
};
