#pragma once
// Ids shared by the resource script and the code. String ids and control ids are separate
// namespaces that happen to share numbers.

// String table
#define IDS_GROUP_HELP 5102            // program group item 2: the help file
#define IDS_GROUP_README 5103          // program group item 3: Kvx.txt
#define IDS_GROUP_ORDER 5104           // program group item 4: its shortcut name
#define IDS_GROUP_ORDER_FILE 5105      // program group item 4: its file in the product folder
#define IDS_CAPTION 5106               // the program's caption
#define IDS_WARNING_TITLE 5107         // the /warning message, first line
#define IDS_WARNING_FORMAT 5108        // the /warning message, with one %s: the program's path
#define IDS_UNINSTALL_QUESTION 5109
#define IDS_LIST_MISSING 5110          // one %s: the file list's name
#define IDS_TYPE_ARCHIVE 5111
#define IDS_TYPE_ZIP 5112
#define IDS_TYPE_REV 5113
#define IDS_WEB_ADDRESS 5114
#define IDS_SHORTCUT_DESCRIPTION 5115
#define IDS_RESTART_NOTICE 5116
#define IDS_NOTE_1 5120                // 5120 to 5125: the setup dialog's note
#define IDS_NOTE_2 5121
#define IDS_NOTE_3 5122
#define IDS_NOTE_4 5123
#define IDS_NOTE_5 5124
#define IDS_NOTE_6 5125
#define IDS_VERSION_WORD 5140          // "5.60 <word> 4"
#define IDS_VERSION_NOTE 5142          // "(<note>)"

// "SETUPDLG": archive type check boxes 5101 to 5118 (by row: see the archive type table)
#define IDC_TYPE_FIRST 5101
#define IDC_TYPE_LAST 5118
#define IDC_DESKTOP_LINK 5119
#define IDC_STARTMENU_LINK 5120
#define IDC_PROGRAM_GROUP 5121
#define IDC_SHELL_EXTENSION 5122
#define IDC_CASCADED_MENU 5123
#define IDC_MENU_ICONS 5124
#define IDC_TOGGLE_ALL 5125
#define IDC_NOTE 5126
#define IDC_CONTEXT_ITEMS 5127

// "DONEDLG"
#define IDC_DONE_FOLDER 5101
#define IDC_DONE_HELP 5102
#define IDC_DONE_LICENSE 5103
#define IDC_DONE_WEB 5105
#define IDC_DONE_HEADING 5106

// "SETUPCONTEXTITEMS": command check boxes 101 to 117, the mask field 118
#define IDC_ITEM_FIRST 101
#define IDC_ITEM_LAST 117
#define IDC_ALWAYS_ARC 118

#ifndef IDHELP
#define IDHELP 9
#endif
