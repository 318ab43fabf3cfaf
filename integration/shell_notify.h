#pragma once
// Telling the shell that file associations changed, so that it shows the new icons and owners.
#include <windows.h>

// SHCNE_ASSOCCHANGED with the given flags, once something in the registry changed since the
// last notice of this run: a notice costs the shell's time, and with nothing changed it would
// tell nothing.
void NotifyAssociationsChanged(UINT flags);
