#pragma once
// Registration of the two shell extension DLLs and of the Default Programs capabilities.
#include "integration/integration_options.h"

void RegisterShellExtension(bool remove, const IntegrationOptions& options);
