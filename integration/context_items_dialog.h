#pragma once
// The shell extension's context menu commands and the "SETUPCONTEXTITEMS" dialog that edits
// them. The shell extension, not this program, reads them.
#include <windows.h>

// Loads the items, shows them in the dialog owned by owner and, after OK, stores the record
// the dialog returns: in INI mode the file is written at once, as the shell extension reads it.
void EditContextMenuItems(HWND owner);
