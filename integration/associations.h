#pragma once
// File associations: the program identifiers Kolvex, Kolvex.ZIP and Kolvex.REV, the class keys
// of the archive types, and the remembered earlier owners that release gives back.
#include "integration/integration_options.h"

bool RegisterProgramIds();  // false when the first write was refused with access denied
void ApplyArchiveTypes(const IntegrationOptions& options);
void ApplyExtension(const wchar_t* extension, bool associate, bool shellExtension, bool ownFormat, bool zip);
void RemoveProgramIds();
