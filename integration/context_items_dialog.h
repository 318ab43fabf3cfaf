#pragma once
// The shell extension's context menu commands and the "SETUPCONTEXTITEMS" dialog that edits
// them. The shell extension, not this program, reads them.
#include <windows.h>

constexpr int kMenuCommandCount = 17;
constexpr int kAlwaysArcCapacity = 1024;

struct ContextMenuItems {
  bool on[kMenuCommandCount];          // by command, in the order of the command table
  wchar_t alwaysArc[kAlwaysArcCapacity];  // file masks always treated as archives
};

// Software\Kolvex\Setup\MenuItems of HKEY_CURRENT_USER (or the INI file).
void LoadContextMenuItems(ContextMenuItems& items);
// Stores the items, and in INI mode writes the file at once: the shell extension reads them now.
void SaveContextMenuItems(const ContextMenuItems& items);

// Shows the items; 1 after OK (the record then holds the user's choice), 0 after Cancel.
INT_PTR ShowContextItemsDialog(HWND owner, ContextMenuItems& items);
// Loads, shows and, after OK, stores the items.
void EditContextMenuItems(HWND owner);
