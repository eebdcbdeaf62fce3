// Resource and control numbers of DriverSetup.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_DRIVERSETUP_DIALOG 102
#define IDB_BACKGROUND 128
#define IDB_LOGO 130
#define IDR_MAINFRAME 132

#define IDC_INSTALL 1000
#define IDC_MODEL_NAME 1001
#define IDC_BACKGROUND 1002
#define IDC_LOGO 1003

// System-menu command of the about item.
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
