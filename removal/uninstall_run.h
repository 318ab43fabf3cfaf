#pragma once
// Uninstall mode: confirmation, removal of the integration, the passes over Uninstall.lst,
// and the batch file that deletes the program and its folder after it has ended.

struct UninstallRequest {
  bool silent;  // no question and no notice
  bool msi;     // the MSI removes the files and owns the installed-programs entry
};

void RunUninstall(const UninstallRequest& request);
