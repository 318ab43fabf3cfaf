#pragma once
// Deleting what the installation's list names, pass after pass until a pass removes nothing:
// a folder listed before its files goes in a later pass. Files that cannot go now are renamed
// and go at the next restart.
class InstallList;

struct RemovalPassResult {
  bool restartNeeded;  // some file could only be scheduled for deletion at the next restart
};

// folder: the installation folder with its trailing backslash; programPath and listPath: this
// program's full path and the folder's Uninstall.lst. Both stay for the batch file, which deletes
// them once the program has ended; a listed file of either name elsewhere that cannot go now
// is left, not scheduled. Entries outside the folder, through a link or naming a link, or too
// long for a path are never touched.
RemovalPassResult RemoveListedEntries(InstallList& list, const wchar_t* folder, const wchar_t* programPath,
                                      const wchar_t* listPath);
