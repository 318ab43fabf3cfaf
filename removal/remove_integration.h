#pragma once
// Takes back everything that setup wove into the system.
void RemoveIntegration();
