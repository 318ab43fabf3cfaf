#pragma once
// The shell's New menu entries of the archive types: empty archive templates for the own
// format and ZIP, and the saved earlier entry of each extension.

void RememberNewFileEntry(const wchar_t* extension);
void InstallNewArchiveTemplate(const wchar_t* extension, bool ownFormat);
void RestoreNewFileEntry(const wchar_t* extension, bool classKeyExisted);
