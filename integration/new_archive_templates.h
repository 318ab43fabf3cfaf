#pragma once
// The shell's New menu entries of the archive types: empty archive templates for the own
// format and ZIP, and the earlier entry of each extension, saved whole and given back as it was.

// Saves the extension's present new-file entry under Setup\<extension>: every value of its
// ShellNew key with its type, whether that key existed, and the short form that earlier
// versions read (ShellNew: the FileName, "*" for a NullFile, or empty). False when a write of
// it was refused.
bool RememberNewFileEntry(const wchar_t* extension);
void InstallNewArchiveTemplate(const wchar_t* extension, bool ownFormat);
void RestoreNewFileEntry(const wchar_t* extension, bool classKeyExisted);
// For an extension that another program owns now: a FileName that still names one of the
// product's template files goes, and the earlier entry that the template replaced comes back
// when the new owner put no entry of its own there. classKeyExisted: as remembered when the
// product took the extension over.
void ReleaseTemplateLeftover(const wchar_t* extension, bool classKeyExisted);
