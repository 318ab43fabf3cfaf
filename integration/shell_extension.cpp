#include "integration/shell_extension.h"

#include "integration/shell_notify.h"
#include <shlobj.h>

#include <cwchar>

#include "core/file_system.h"
#include "core/path_string.h"
#include "core/product_names.h"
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
    {kShellExtension32FileName, kShellExtension32ClassId, kShellExtension32HandlerName, true},
    {kShellExtensionFileName, kShellExtensionClassId, kShellExtensionHandlerName, false},
};

constexpr wchar_t kApprovedKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr wchar_t kRegisteredApplicationsKey[] = L"\\Software\\RegisteredApplications";
constexpr wchar_t kCapabilitiesSetting[] = L"Capabilities";  // below HKLM\Software\Kolvex
constexpr wchar_t kFileAssociationsSetting[] = L"Capabilities\\FileAssociations";
constexpr int kKeyCapacity = 1024;

// A handler key: HKEY_CLASSES_ROOT\<owner>\shellex\<kind>, followed by a name when the
// kind's handlers are named (by the class identifier or by the handler name).
struct HandlerKey {
  const wchar_t* owner;
  const wchar_t* kind;
};

// Keys named by the class identifier
constexpr HandlerKey kClassHandlerKeys[] = {
    {kArchiveProgramId, L"ContextMenuHandlers"}, {kArchiveProgramId, L"PropertySheetHandlers"},
    {kZipProgramId, L"ContextMenuHandlers"},     {kZipProgramId, L"PropertySheetHandlers"},
    {L"exefile", L"PropertySheetHandlers"},
};
// Keys that hold the class identifier as their default value
constexpr HandlerKey kDropHandlerKeys[] = {
    {kArchiveProgramId, L"DropHandler"},
    {kZipProgramId, L"DropHandler"},
};
// Keys named by the handler name, holding the class identifier
constexpr HandlerKey kNamedHandlerKeys[] = {
    {L"*", L"ContextMenuHandlers"},
    {L"Folder", L"ContextMenuHandlers"},
    {L"Folder", L"DragDropHandlers"},
    {L"Drive", L"DragDropHandlers"},
};
// Never written, but removed with the rest
constexpr HandlerKey kOldNamedHandlerKeys[] = {
    {L"Directory", L"ContextMenuHandlers"},
    {L"Directory", L"DragDropHandlers"},
};

// <owner>\shellex\<kind>[\<name>]
void BuildHandlerKey(const HandlerKey& handler, const wchar_t* name, wchar_t* key) {
  if (name) {
    swprintf(key, kKeyCapacity, L"%ls\\shellex\\%ls\\%ls", handler.owner, handler.kind, name);
  } else {
    swprintf(key, kKeyCapacity, L"%ls\\shellex\\%ls", handler.owner, handler.kind);
  }
}

// For each of the handler keys (named by name, or unnamed when name is null): the default value set to text
template <size_t count>
void WriteHandlerKeys(const HandlerKey (&handlers)[count], const wchar_t* name, const wchar_t* text) {
  wchar_t key[kKeyCapacity];
  for (const HandlerKey& handler : handlers) {
    BuildHandlerKey(handler, name, key);
    WriteSettingText(HKEY_CLASSES_ROOT, key, L"", text);
  }
}

template <size_t count>
void DeleteHandlerKeys(const HandlerKey (&handlers)[count], const wchar_t* name) {
  wchar_t key[kKeyCapacity];
  for (const HandlerKey& handler : handlers) {
    BuildHandlerKey(handler, name, key);
    DeleteSettingKey(HKEY_CLASSES_ROOT, key);
  }
}

void Register(const wchar_t* dllName, const wchar_t* classId, const wchar_t* handlerName, bool view32) {
  wchar_t key[kKeyCapacity];
  wchar_t dllPath[kPathCapacity];
  // a missing DLL only goes without its class entry
  if (GetProductFilePath(dllName, dllPath, kPathCapacity) && PathExists(dllPath)) {
    ScopedRegistryView view(view32 ? KEY_WOW64_32KEY : 0);
    swprintf(key, kKeyCapacity, L"CLSID\\%ls", classId);
    WriteSettingText(HKEY_CLASSES_ROOT, key, L"", kProductDisplayName);
    swprintf(key, kKeyCapacity, L"CLSID\\%ls\\InProcServer32", classId);
    WriteSettingText(HKEY_CLASSES_ROOT, key, L"", dllPath);
    WriteSettingText(HKEY_CLASSES_ROOT, key, L"ThreadingModel", L"Apartment");
  }
  WriteHandlerKeys(kClassHandlerKeys, classId, L"");
  WriteHandlerKeys(kDropHandlerKeys, nullptr, classId);
  WriteHandlerKeys(kNamedHandlerKeys, handlerName, classId);
  WriteSettingText(HKEY_LOCAL_MACHINE, kApprovedKey, classId, kShellExtensionDescription);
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

  DeleteHandlerKeys(kClassHandlerKeys, classId);
  DeleteHandlerKeys(kDropHandlerKeys, nullptr);
  DeleteHandlerKeys(kNamedHandlerKeys, handlerName);
  DeleteHandlerKeys(kOldNamedHandlerKeys, handlerName);
  DeleteSettingValue(HKEY_LOCAL_MACHINE, kApprovedKey, classId);
}

}  // namespace

void RegisterShellExtension(bool remove, const IntegrationOptions& options) {
  for (const ExtensionDll& dll : kExtensionDlls) {
    if (options.shellExtension) {
      Register(dll.fileName, dll.classId, dll.handlerName, dll.view32);
    } else {
      Unregister(dll.classId, dll.handlerName, dll.view32);
    }
  }
  // Default Programs exists from Windows 6.0 on
  if (OsVersion() >= 0x600) {
    if (remove) {
      DeleteSettingValue(HKEY_LOCAL_MACHINE, kRegisteredApplicationsKey, kRegisteredApplicationName);
    } else {
      WriteSettingText(HKEY_LOCAL_MACHINE, kRegisteredApplicationsKey, kRegisteredApplicationName, kCapabilitiesKey);
      WriteSettingText(HKEY_LOCAL_MACHINE, kCapabilitiesSetting, L"ApplicationDescription", kProductDisplayName);
      // every type is offered, whether or not the user associated it
      for (int row = 0; row < kArchiveTypeCount; ++row) {
        ForEachArchiveExtension(row, [&](const wchar_t* extension) {
          WriteSettingText(HKEY_LOCAL_MACHINE, kFileAssociationsSetting, extension,
                           row == kZipRow ? kZipProgramId : kArchiveProgramId);
        });
      }
    }
  }
  // HKLM\Software\Kolvex\Capabilities; the product key itself holds what setup remembered, which
  // the removal still reads: it goes last (RemoveIntegration)
  if (remove) DeleteSettingTree(HKEY_LOCAL_MACHINE, kCapabilitiesSetting);
  NotifyAssociationsChanged(SHCNF_IDLIST);
}
