// Resource and control ids shared by zodader.rc and the Win32 front end.
#pragma once

// Resources.
#define IDV_VERSION 1
#define IDD_CONVERT 101
#define IDI_APP 102
#define IDR_MENU 104
#define IDD_ABOUT 105

// Menu commands.
#define IDM_ABOUT 103
#define IDM_EXIT 40002
#define IDM_HOMEPAGE 40023

// Strings.
#define IDS_HOME_PAGE 1

// Conversion dialog.
#define IDC_START 1
#define IDC_GAME_FOLDER 1001
#define IDC_OUTPUT_FOLDER 1002
#define IDC_PROGRESS 1003
#define IDC_BROWSE_GAME 1004
#define IDC_BROWSE_OUTPUT 1005
#define IDC_DISPLAY_MODE 1006
#define IDC_SCOPE 1007
#define IDC_PERCENT 1008
#define IDC_STATUS 1010

// About box.
#define IDC_VERSION 1000
#define IDC_MMX 1001
#define IDC_3DNOW 1002
#define IDC_SSE 1003
