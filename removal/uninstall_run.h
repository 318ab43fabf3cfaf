#pragma once
// Uninstall mode: confirmation, removal of the integration, the passes over Uninstall.lst,
// and the batch file that deletes the program and its folder after it has ended.
void RunUninstall();
