#include "integration/shell_extension.h"

#include <shlobj.h>

#include <cwchar>

#include "core/file_system.h"
#include "core/path_string.h"
#include "settings/registry_settings.h"
#include "core/product_paths.h"

namespace {

struct ExtensionDll {
  const wchar_t* fileName;
  const wchar_t* classId;
  const wchar_t* handlerName;
  bool view32;  // its class entry lives in the 32-bit registry view
};

// Registered in this order, so the DropHandler keys end up naming the 64-bit class.
constexpr ExtensionDll kExtensionDlls[] = {
    {L"kvxext32.dll", L"{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}", L"Kolvex32", true},
    {L"kvxext.dll", L"{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}", L"Kolvex", false},
};

constexpr wchar_t kApprovedKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr wchar_t kRegisteredApplicationsKey[] = L"\\Software\\RegisteredApplications";
constexpr wchar_t kCapabilitiesKey[] = L"Capabilities";  // below HKLM\Software\Kolvex
constexpr wchar_t kFileAssociationsKey[] = L"Capabilities\\FileAssociations";
constexpr int kKeyCapacity = 1024;

// Keys named by the class identifier
constexpr const wchar_t* kClassHandlerFormats[] = {
    L"Kolvex\\shellex\\ContextMenuHandlers\\%ls",
    L"Kolvex\\shellex\\PropertySheetHandlers\\%ls",
    L"Kolvex.ZIP\\shellex\\ContextMenuHandlers\\%ls",
    L"Kolvex.ZIP\\shellex\\PropertySheetHandlers\\%ls",
    L"exefile\\shellex\\PropertySheetHandlers\\%ls",
};
constexpr const wchar_t* kDropHandlerKeys[] = {
    L"Kolvex\\shellex\\DropHandler",
    L"Kolvex.ZIP\\shellex\\DropHandler",
};
// Keys named by the handler name, holding the class identifier
constexpr const wchar_t* kNamedHandlerFormats[] = {
    L"*\\shellex\\ContextMenuHandlers\\%ls",
    L"Folder\\shellex\\ContextMenuHandlers\\%ls",
    L"Folder\\shellex\\DragDropHandlers\\%ls",
    L"Drive\\shellex\\DragDropHandlers\\%ls",
};
// Never written, but removed with the rest
constexpr const wchar_t* kOldNamedHandlerFormats[] = {
    L"Directory\\shellex\\ContextMenuHandlers\\%ls",
    L"Directory\\shellex\\DragDropHandlers\\%ls",
};

// HKEY_CLASSES_ROOT\<format with name>, for each of the formats: the default value set to text
template <size_t count>
void WriteHandlerKeys(const wchar_t* const (&formats)[count], const wchar_t* name, const wchar_t* text) {
  wchar_t key[kKeyCapacity];
  for (const wchar_t* format : formats) {
    swprintf(key, kKeyCapacity, format, name);
    WriteSettingText(HKEY_CLASSES_ROOT, key, L"", text);
  }
}

template <size_t count>
void DeleteHandlerKeys(const wchar_t* const (&formats)[count], const wchar_t* name) {
  wchar_t key[kKeyCapacity];
  for (const wchar_t* format : formats) {
    swprintf(key, kKeyCapacity, format, name);
    DeleteSettingKey(HKEY_CLASSES_ROOT, key);
  }
}

void Register(const wchar_t* dllName, const wchar_t* classId, const wchar_t* handlerName, bool view32) {
  wchar_t key[kKeyCapacity];
  wchar_t dllPath[kPathCapacity];
  // a missing DLL only goes without its class entry
  if (GetProductFilePath(dllName, dllPath, kPathCapacity) && PathExists(dllPath)) {
    SetRegistryView(view32 ? KEY_WOW64_32KEY : 0);
    swprintf(key, kKeyCapacity, L"CLSID\\%ls", classId);
    WriteSettingText(HKEY_CLASSES_ROOT, key, L"", L"Kolvex");
    swprintf(key, kKeyCapacity, L"CLSID\\%ls\\InProcServer32", classId);
    WriteSettingText(HKEY_CLASSES_ROOT, key, L"", dllPath);
    WriteSettingText(HKEY_CLASSES_ROOT, key, L"ThreadingModel", L"Apartment");
    SetRegistryView(0);
  }
  WriteHandlerKeys(kClassHandlerFormats, classId, L"");
  for (const wchar_t* dropKey : kDropHandlerKeys) WriteSettingText(HKEY_CLASSES_ROOT, dropKey, L"", classId);
  WriteHandlerKeys(kNamedHandlerFormats, handlerName, classId);
  WriteSettingText(HKEY_LOCAL_MACHINE, kApprovedKey, classId, L"Kolvex shell extension");
}

// The class entry, in the default view and, for the 32-bit DLL, in the view it was written to.
void DeleteClassKey(const wchar_t* key, bool view32) {
  DeleteSettingKey(HKEY_CLASSES_ROOT, key);
  if (view32) DeleteSettingKeyInView(HKEY_CLASSES_ROOT, key, KEY_WOW64_32KEY);
}

void Unregister(const wchar_t* classId, const wchar_t* handlerName, bool view32) {
  wchar_t key[kKeyCapacity];
  swprintf(key, kKeyCapacity, L"CLSID\\%ls\\InProcServer32", classId);
  DeleteClassKey(key, view32);
  swprintf(key, kKeyCapacity, L"CLSID\\%ls", classId);
  DeleteClassKey(key, view32);

  DeleteHandlerKeys(kClassHandlerFormats, classId);
  for (const wchar_t* dropKey : kDropHandlerKeys) DeleteSettingKey(HKEY_CLASSES_ROOT, dropKey);
  DeleteHandlerKeys(kNamedHandlerFormats, handlerName);
  DeleteHandlerKeys(kOldNamedHandlerFormats, handlerName);
  DeleteSettingValue(HKEY_LOCAL_MACHINE, kApprovedKey, classId);
}

}  // namespace

void RegisterShellExtension(bool remove, const IntegrationOptions& options) {
  for (const ExtensionDll& dll : kExtensionDlls) {
    RegisterExtensionDll(options.shellExtension, dll.fileName, dll.classId, dll.handlerName, dll.view32);
  }
  // Default Programs exists from Windows 6.0 on
  if (OsVersion() >= 0x600) {
    if (remove) {
      DeleteSettingValue(HKEY_LOCAL_MACHINE, kRegisteredApplicationsKey, L"Kolvex");
    } else {
      WriteSettingText(HKEY_LOCAL_MACHINE, kRegisteredApplicationsKey, L"Kolvex", L"Software\\Kolvex\\Capabilities");
      WriteSettingText(HKEY_LOCAL_MACHINE, kCapabilitiesKey, L"ApplicationDescription", L"Kolvex");
      // every type is offered, whether or not the user associated it
      for (int row = 0; row < kArchiveTypeCount; ++row) {
        ForEachArchiveExtension(row, [&](const wchar_t* extension) {
          WriteSettingText(HKEY_LOCAL_MACHINE, kFileAssociationsKey, extension,
                           row == kZipRow ? L"Kolvex.ZIP" : L"Kolvex");
        });
      }
    }
  }
  if (remove) DeleteSettingTree(HKEY_LOCAL_MACHINE, L"");  // HKLM\Software\Kolvex, exe64 and capabilities
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void RegisterExtensionDll(bool registerIt, const wchar_t* dllName, const wchar_t* classId,
                          const wchar_t* handlerName, bool view32) {
  if (registerIt) {
    Register(dllName, classId, handlerName, view32);
  } else {
    Unregister(classId, handlerName, view32);
  }
}
