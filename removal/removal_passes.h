#pragma once
// Deleting what the installation's list names, pass after pass until a pass settles nothing:
// a folder listed before its files goes in a later pass. Files that cannot go now are renamed
// and go at the next restart. Each entry is opened and told by what it is, and deleted through
// the handle it was told by.
class InstallList;

struct RemovalPassResult {
  bool restartNeeded;  // some file could only be scheduled for deletion at the next restart
};

// folder: the installation folder with its trailing backslash; programPath and listPath: this
// program's full path and the folder's Uninstall.lst. Both stay for the batch file, which
// deletes them once the program has ended, whatever name an entry gives them (a short name,
// another case). Entries outside the folder, links and entries through a link, and entries too
// long for a path are never touched, nor is what a link points to.
RemovalPassResult RemoveListedEntries(InstallList& list, const wchar_t* folder, const wchar_t* programPath,
                                      const wchar_t* listPath);

// Files of ours that no list needs to name, directly in the installation folder (folder as
// above): each goes when it is a file of that folder itself and can go now. None is left to the
// restart, and a link of such a name is left with what it points to.
void RemoveUnlistedFiles(const wchar_t* folder, const wchar_t* const* names, int count);
