#pragma once

#define IDD_PROBE 200
// No such template: a dialog that cannot be made.
#define IDD_PROBE_MISSING 299
#define IDC_PROBE_TAB 1000
#define IDC_PROBE_PROGRESS 1001
#define IDC_PROBE_COMBO 1002
#define IDC_PROBE_EDIT 1003
#define IDC_PROBE_BUTTON 1004
#define IDC_PROBE_STATE 1005
