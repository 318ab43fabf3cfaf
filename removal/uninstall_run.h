#pragma once
// Uninstall mode: confirmation, removal of the integration, the passes over Uninstall.lst,
// and the batch file that deletes the program and its folder after it has ended.

struct UninstallRequest {
  bool silent;  // no question and no notice
  bool msi;     // the MSI removes the files and owns the installed-programs entry
};

enum class UninstallOutcome {
  Removed,               // everything went (what is in use, at the latest with the batch file)
  RemovedRestartNeeded,  // some files are left to the next restart
  Declined,              // the user answered No: nothing changed
  ListMissing,           // Uninstall.lst missing or unreadable: nothing removed
  ProgramLeft,           // removed, but the program and the list could be neither deleted nor left to the restart
};

UninstallOutcome RunUninstall(const UninstallRequest& request);
