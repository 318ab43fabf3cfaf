# Rows that wixl cannot write, added to the built package by packaging/msi/build with msibuild,
# one query a line. Custom action types: 34 runs an executable in the folder that Source names
# (the installation folder, as setup expects), +1024 deferred (it runs in the installation
# script, with the files in place), +2048 not impersonated (as the system account on Windows,
# with the rights HKLM and Program Files need whoever started msiexec), +256 rollback (runs only
# when the installation fails after it was scheduled). 51 sets a property. Every action but the
# rollbacks has its exit code checked: a failing setup or removal fails the installation.

# Setup on install, repair and upgrade; -init with the presets an administrator gave in KVX_INIT.
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('KvxSetup', 3106, 'INSTALLDIR', '"[INSTALLDIR]Uninstall.exe" -setup -msi -s "-init[KVX_INIT]"')
# Scheduled right before setup on a first installation: should anything after it fail, the
# integration goes again (on a failed repair it stays, as it was before).
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('KvxSetupRollback', 3362, 'INSTALLDIR', '"[INSTALLDIR]Uninstall.exe" -msi -s')
# Removal, also of an older version during a major upgrade: the integration goes back to the
# programs that had it, before the files go.
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('KvxRemove', 3106, 'INSTALLDIR', '"[INSTALLDIR]Uninstall.exe" -msi -s')
# Should a removal fail after the integration went, the restored files are woven in again.
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('KvxRemoveRollback', 3362, 'INSTALLDIR', '"[INSTALLDIR]Uninstall.exe" -setup -msi -s')
# The installed-programs entry names the folder.
INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('KvxInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')

INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('KvxInstallLocation', 1001)
INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveRegistryValues', 2600)
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('KvxRemoveRollback', 'REMOVE="ALL"', 3398)
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('KvxRemove', 'REMOVE="ALL"', 3399)
INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteRegistryValues', 5000)
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('KvxSetupRollback', 'NOT Installed AND NOT REMOVE="ALL"', 6498)
INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('KvxSetup', 'NOT REMOVE="ALL"', 6499)

# What the package owns in the registry. Setup writes App Paths in both views; the package
# removes the keys (name "*": made on install, removed with everything in them on removal).
INSERT INTO Registry (Registry, Root, `Key`, Name, Component_) VALUES ('KvxAppPaths', 2, 'Software\Microsoft\Windows\CurrentVersion\App Paths\Kolvex.exe', '*', 'Archiver')
INSERT INTO Registry (Registry, Root, `Key`, Name, Component_) VALUES ('KvxAppPaths32', 2, 'Software\Microsoft\Windows\CurrentVersion\App Paths\Kolvex.exe', '*', 'AppPaths32')
# Windows Installer writes the installed-programs entry itself, without a quiet removal.
INSERT INTO Registry (Registry, Root, `Key`, Name, Value, Component_) VALUES ('KvxQuietUninstall', 2, 'Software\Microsoft\Windows\CurrentVersion\Uninstall\[ProductCode]', 'QuietUninstallString', 'MsiExec.exe /X[ProductCode] /qn', 'Program')
