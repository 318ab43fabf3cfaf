#pragma once
// A dialog template taken out of a module: checked whole against its size before the system
// sees it (its header, menu, class, caption and font, and every control with its class, text
// and creation data), and copied to a DWORD boundary, where the system reads templates.
#include <windows.h>

#include <vector>

#include "langkit/module_image.h"

class DialogTemplate {
 public:
  // Found: the template is whole and copied. Damaged: a part of it reaches beyond its end.
  Lookup Read(const ModuleImage& module, const wchar_t* name);
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<DWORD> words_;
};

// Whether the bytes hold a whole dialog template, classic or extended.
bool IsWholeDialogTemplate(const unsigned char* bytes, size_t size);
