// Control, command and text ids shared by the dialogs, menus and the code.
// Resource names (IDD_DIALOG, THDDLG, ORVANEICON, ...) stay strings and are
// deliberately not defined here.
#ifndef ORVANE_FRONTEND_RESOURCE_IDS_H
#define ORVANE_FRONTEND_RESOURCE_IDS_H

// main dialog
#define IDC_REF 1000
#define IDC_EXIT 1010
#define IDC_ROTATE 1020
#define IDM_HELP_PAGE 1030
#define IDM_ABOUT 1040
// posted at start to rotate the file of the command line in drop mode
#define IDM_RUN_START_FILE 1050
#define IDC_FILE_BOX 2000
#define IDC_LABEL 2010
#define IDC_FIRST_PAGE 2020
#define IDC_LAST_PAGE 2030
#define IDC_ANGLE_90 2040
#define IDC_ANGLE_180 2050
#define IDC_ANGLE_270 2060
// within the angle buttons' range of ids, which CheckRadioButton goes through
#define IDC_UPRIGHT 2065
#define IDC_DRAG_MODE 2070
#define IDC_PAGE_CHOICE 2080

// progress dialog
#define IDC_PHASE_LABEL 3000
#define IDC_FILE_NAME 3001
#define IDC_PERCENT 3002

// Texts: the English text has the id below, the Japanese one the id plus
// TEXT_JAPANESE; the two sets live in separate string-table blocks.
#define TEXT_JAPANESE 256

#define TXT_CANT_FIND_PDF 256
#define TXT_CANT_FIND_TOOL 257
#define TXT_ERROR 258
#define TXT_PAGE_RANGE_ALL 259
#define TXT_ONE_FILE_ONLY 260
#define TXT_NOT_PDF_FILE 261
#define TXT_HELP_NOT_FOUND 262
#define TXT_ABOUT_DESCRIPTION 263
#define TXT_BROWSE_TITLE 264
#define TXT_PHASE_READING 265
#define TXT_PHASE_ANALYZING 266
#define TXT_PHASE_CREATING 267
#define TXT_EMPTY_FILE_BOX 268
#define TXT_FIRST_AFTER_LAST 269
#define TXT_NOTHING_TURNED 270
#define TXT_REPLACE_QUESTION 271
#define TXT_ENCRYPTED_QUESTION 272
#define TXT_UPRIGHT_COUNTS 273
#define TXT_NOT_A_PDF 274
#define TXT_TOO_LARGE_FOR_32 275
#define TXT_BUILD_32 276
#define TXT_BUILD_64 277
// the page choices, in the order of PageChoice
#define TXT_PAGES_ALL 278

// Outcome texts, one row per status: single runs from TXT_SINGLE_BASE,
// drop runs from TXT_DROP_BASE, rows in the order of the ROW_ values.
#define ROW_COMPLETED 0
#define ROW_BAD_PARAMETER 1
#define ROW_NO_OPTION_FILE 2
#define ROW_NO_SOURCE 3
#define ROW_NO_FOLDER 4
#define ROW_BAD_ANGLE 5
#define ROW_ENCRYPTED 6
#define ROW_CANT_READ 7
#define ROW_CANT_WRITE 8
#define ROW_ERROR 9
#define ROW_NOT_PDF 10
#define ROW_NO_TOOL 11
#define ROW_BREAK 12
#define ROW_SIGNED 13
#define TXT_SINGLE_BASE 288
#define TXT_DROP_BASE 320

#endif
