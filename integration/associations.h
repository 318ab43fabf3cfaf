#pragma once
// File associations: the program identifiers Kolvex, Kolvex.ZIP and Kolvex.REV, the class keys
// of the archive types, and the remembered earlier owners that release gives back.
#include "integration/integration_options.h"

bool RegisterProgramIds();  // false when the first write was refused with access denied
void ApplyArchiveTypes(const IntegrationOptions& options);

// How one extension of an archive type's group is treated.
enum class ArchiveFormat { Other, Own, Zip };  // the product's own format, ZIP, or any other
struct ExtensionChoice {
  bool associate;        // taken over by the product, or given back to its earlier owner
  bool shellExtension;   // the own format and ZIP then get the New menu's empty archive
  ArchiveFormat format;  // the own format also owns the old volume names .k00 to .k99
};
void ApplyExtension(const wchar_t* extension, const ExtensionChoice& choice);
void RemoveProgramIds();
