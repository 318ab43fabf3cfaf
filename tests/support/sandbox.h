#pragma once
// What test programs share inside their Wine sandbox, all in one include; every test program
// runs in a fresh prefix of its own. A test may include only the parts it uses:
#include "tests/support/dialogs.h"   // message boxes and dialogs of other processes
#include "tests/support/files.h"     // scratch folders, whole files, trees
#include "tests/support/prefix.h"    // fixture and build paths, the program under test
#include "tests/support/process.h"   // Job processes, the program under test started, relaunch
#include "tests/support/registry.h"  // registry reads, writes, deletes and read-only keys
#include "tests/support/snapshot.h"  // registry snapshots and their diff
