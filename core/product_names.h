#pragma once
// The product's fixed names: the files of the installation, the registry keys and the
// identifiers that the installer, the shell extension, other programs and earlier versions
// rely on. Each is spelled here once; changing one breaks an installed system.

// The pieces the names are made of (literals, so that they join at compile time).
#define KVX_NAME L"Kolvex"
#define KVX_PRODUCT_KEY L"Software\\" KVX_NAME
#define KVX_ARCHIVER_FILE KVX_NAME L".exe"

// Files in the installation folder
constexpr wchar_t kArchiverFileName[] = KVX_ARCHIVER_FILE;
constexpr wchar_t kHelpFileName[] = KVX_NAME L".chm";
constexpr wchar_t kReadmeFileName[] = L"Kvx.txt";
constexpr wchar_t kLicenseFileName[] = L"license.txt";
constexpr wchar_t kListFileName[] = L"Uninstall.lst";  // the installation's file list
constexpr wchar_t kSettingsFileName[] = KVX_NAME L".ini";  // INI mode
constexpr wchar_t kLanguageLibraryName[] = L"kvxlng.dll";
constexpr wchar_t kLanguageFileName[] = L"uninstall.lng";
constexpr wchar_t kKvxTemplateFileName[] = L"kvxnew.dat";  // the New menu's empty archives
constexpr wchar_t kZipTemplateFileName[] = L"zipnew.dat";
constexpr wchar_t kHelpIndexFileName[] = L"kolvex.gid";    // written by the help engine
constexpr wchar_t kHelpSearchFileName[] = L"kolvex.fts";
constexpr wchar_t kShellExtensionFileName[] = L"kvxext.dll";      // for 64-bit hosts
constexpr wchar_t kShellExtension32FileName[] = L"kvxext32.dll";  // for 32-bit hosts

// The removal batch file and the prefix of the private folder that holds it
constexpr wchar_t kBatchFileName[] = L"Uninstall_Kvx.Bat";
constexpr wchar_t kBatchStartMarkName[] = L"Uninstall_Kvx.Run";  // beside it once its interpreter is started
constexpr wchar_t kBatchFolderPrefix[] = L"Kvx";

// Program identifiers in HKEY_CLASSES_ROOT
constexpr wchar_t kArchiveProgramId[] = KVX_NAME;
constexpr wchar_t kZipProgramId[] = KVX_NAME L".ZIP";
constexpr wchar_t kRevProgramId[] = KVX_NAME L".REV";
constexpr wchar_t kRevExtension[] = L".rev";

// The shell extension's classes and handler names
constexpr wchar_t kShellExtensionClassId[] = L"{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}";
constexpr wchar_t kShellExtension32ClassId[] = L"{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}";
constexpr wchar_t kShellExtensionHandlerName[] = KVX_NAME;
constexpr wchar_t kShellExtension32HandlerName[] = KVX_NAME L"32";
constexpr wchar_t kShellExtensionDescription[] = KVX_NAME L" shell extension";

// Registry keys. The product key lies below HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; the
// keys with a leading backslash are absolute below their hive.
constexpr wchar_t kProductKey[] = KVX_PRODUCT_KEY;
constexpr wchar_t kLanguageFolderKey[] = KVX_PRODUCT_KEY L"\\General";  // HKCU, value LanguageFolder
constexpr wchar_t kCapabilitiesKey[] = KVX_PRODUCT_KEY L"\\Capabilities";  // HKLM, Default Programs
constexpr wchar_t kRegisteredApplicationName[] = KVX_NAME;
constexpr wchar_t kAppPathsKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" KVX_ARCHIVER_FILE;
constexpr wchar_t kUninstallEntryKey[] =
    L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" KVX_NAME L" archiver";

// Shortcuts and folders
constexpr wchar_t kShortcutFileName[] = KVX_NAME L".lnk";  // desktop and start menu
constexpr wchar_t kProgramGroupName[] = KVX_NAME;
constexpr wchar_t kArchiverShortcutName[] = KVX_NAME;      // the group's first item
constexpr wchar_t kDataFolderName[] = KVX_NAME;            // below the application data folder

// The product as the list of installed programs shows it
constexpr wchar_t kProductDisplayName[] = KVX_NAME;
constexpr wchar_t kPublisher[] = L"Orbelan GmbH";
constexpr int kVersionMajor = 5;
constexpr int kVersionMinor = 60;
constexpr int kVersionBuild = 4;

// The installer's environment variables: the switches it passes, and the path of its archive
constexpr wchar_t kInstallerSwitchesVariable[] = L"sfxcmd";
constexpr wchar_t kInstallerArchiveVariable[] = L"sfxname";

// The program icon in the resources
constexpr wchar_t kIconResourceName[] = L"KVXICON";

#undef KVX_ARCHIVER_FILE
#undef KVX_PRODUCT_KEY
#undef KVX_NAME
