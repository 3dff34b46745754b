// The class library's own ids: commands, window ids, status-bar indicators,
// strings and prompts. The strings and prompts are resources of the library
// itself (afxres.rsrc), found at the end of the resource chain.
#pragma once

#include "platform/win/kernel/resource.h"

// Commands
#define ID_FILE_PAGE_SETUP 0xE105
#define ID_FILE_PRINT 0xE107
#define ID_EDIT_COPY 0xE122

// Window ids
#define AFX_IDW_PANE_FIRST 0xE900
// A property sheet's tab strip.
#define AFX_IDC_TAB_CONTROL 0x3020

// Status-bar indicators (their strings are the panes' texts)
#define ID_INDICATOR_CAPS 0xE701
#define ID_INDICATOR_NUM 0xE702
#define ID_INDICATOR_SCRL 0xE703

// Strings
#define AFX_IDS_HIDE 0xF011
#define AFX_IDS_PRINTONPORT 0xF044

// Prompts
#define AFX_IDP_FAILED_TO_OPEN_DOC 0xF101
#define AFX_IDP_FAILED_TO_CREATE_DOC 0xF104
#define AFX_IDP_FAILED_TO_START_PRINT 0xF106
#define AFX_IDP_COMMAND_FAILURE 0xF109
// Prompts of the dialog data checks ("%1" is the limit).
#define AFX_IDP_PARSE_INT 0xF110
#define AFX_IDP_PARSE_REAL 0xF113
#define AFX_IDP_PARSE_STRING_SIZE 0xF115
#define AFX_IDP_PARSE_DATETIME 0xF119
