#pragma once
// Takes back everything that setup wove into the system. An MSI installation keeps its
// installed-programs and App Paths keys: the MSI owns them. In INI mode, what setups in
// registry mode left in the registry before the installation moved into its settings file is
// taken back first (TakeBackRegistryInstallation).
void RemoveIntegration(bool keepProgramRegistration);

// An installation that has moved into its settings file (an installer's kolvex.ini, or a file
// put beside the program) after setups in registry mode wove it in: what those setups left in
// the registry is taken back with what they remembered there, whatever the file says of the
// registry, so that no earlier owner is lost and no product key stays. Nothing in registry
// mode, or while the registry holds nothing of the product.
void TakeBackRegistryInstallation(bool keepProgramRegistration);

// Setup, once the installation has moved into its settings file: this account's settings in
// the registry come along into the file (where it has none of its own; what setup remembered
// stays behind, it is given back instead), then TakeBackRegistryInstallation. The setup that
// follows remembers in the file what it takes over, where the uninstall will read it.
void MoveRegistryInstallationIntoFile(bool keepProgramRegistration);
