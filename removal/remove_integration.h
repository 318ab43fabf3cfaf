#pragma once
// Takes back everything that setup wove into the system. An MSI installation keeps its
// installed-programs and App Paths keys: the MSI owns them.
void RemoveIntegration(bool keepProgramRegistration);
