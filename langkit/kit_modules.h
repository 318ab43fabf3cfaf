#pragma once
// The modules the kit reads: where the program takes its dialogs from (Uninstall.exe, or a
// language library kvxlng.dll) and where it takes its messages from (with a language file,
// always Uninstall.exe itself). Both are read as files and never loaded, so a damaged or foreign
// module can only be refused, never run or read beyond its end.
#include <string>

#include "langkit/module_image.h"

struct KitModules {
  ModuleImage dialogs;
  ModuleImage strings;
  std::wstring dialogPath;
  std::wstring stringPath;
  bool library = false;       // the dialogs come from a language library
  bool libraryRtl = false;    // that library marks the language right to left
};

// A full path for a name given on the command line; the name itself when it cannot be had.
std::wstring FullPath(const std::wstring& name);

// module is Uninstall.exe or a language library; program names Uninstall.exe when module is a
// library (empty: Uninstall.exe beside the library). False with a sentence in error.
bool OpenKitModules(const std::wstring& module, const std::wstring& program, KitModules& modules,
                    std::wstring& error);
