#pragma once
// The account this run belongs to.
#include "core/handles.h"

// The running user's SID in string form ("S-1-5-21-..."), in memory of the system's.
bool CurrentUserSid(UniqueLocalMemory& sidText);

// True when the run belongs to the system account (LocalSystem), as under a deployment tool or
// an installer's deferred actions: its profile is nobody's to look at.
bool RunsAsLocalSystem();
