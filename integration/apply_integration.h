#pragma once
#include "integration/integration_options.h"

// Carries the options out on the system; false when a step was refused access and the rest skipped.
bool ApplyIntegration(const IntegrationOptions& options, wchar_t* groupPath, int groupPathCapacity);
