#pragma once
// The integration's steps, one table: setup applies them in order, the removal releases them in
// reverse, so no step can be added without the step that takes it back.
#include "integration/integration_options.h"

// Carries the options out on the system; false when a step was refused access and the rest skipped.
bool ApplyIntegration(const IntegrationOptions& options, wchar_t* groupPath, int groupPathCapacity);

// Takes every step back, the last applied first; what setup remembered (the product keys) goes
// after everything it gives back. An MSI installation keeps its App Paths and installed-programs
// keys (keepProgramRegistration): the MSI owns them.
void ReleaseIntegration(bool keepProgramRegistration);
