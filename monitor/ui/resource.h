// Resource and control numbers of StatusWatch.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_STATUSWATCH_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_PRINTER_STATUS 129
#define IDD_PRINTER_LPSET 133

// Main window.
#define IDC_TAB 1000
#define IDC_SAVE 1011
#define IDC_RESTORE_DEFAULTS 1012

// Status page.
#define IDC_UPDATE_STATUS 1002
#define IDC_STATUS_REPORT 1004
#define IDC_FIRMWARE_GROUP 1015
#define IDC_PAPER_FEED_SENSOR 1031
#define IDC_DRUM_SENSOR 1032
#define IDC_PAPER_EXIT_SENSOR1 1033
#define IDC_PAPER_EXIT_SENSOR2 1034
#define IDC_DRUM_GAUGE 1040
#define IDC_DRUM_COUNTER 1041
#define IDC_DRUM_GROUP 1050

// Parameter page: its rows are made at run time. Row j's list is IDC_FIRST_PARAMETER_LIST + j;
// every label has the same number.
#define IDC_FIRST_PARAMETER_LIST 0x1101
#define IDC_PARAMETER_LABEL 0xFFFF

// System-menu command of the about item.
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
