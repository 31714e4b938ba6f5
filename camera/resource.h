// Resource identifiers of the module.
#pragma once

// Numbers the dialog page, its controls and its strings for the resources and the code that loads
// them.
#define IDD_SHAREDMEM_PAGE 100
#define IDC_WIDTH 200
#define IDC_HEIGHT 201
#define IDC_BLOCK_NAME 202

#define IDS_PAGE_TITLE 1
#define IDS_SET_WIDTH_FAILED 3
#define IDS_GET_WIDTH_FAILED 4
#define IDS_SET_HEIGHT_FAILED 5
#define IDS_GET_HEIGHT_FAILED 6
#define IDS_SET_NAME_FAILED 7
#define IDS_GET_NAME_FAILED 8
