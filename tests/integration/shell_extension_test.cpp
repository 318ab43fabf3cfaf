// Registering and unregistering both shell extension DLLs, and the Default Programs entry.
#include "integration/shell_extension.h"

#include <gtest/gtest.h>

#include <string>

#include "integration_support.h"

namespace {

using namespace integ;

// The two class ids differ in a single digit, 5B17 for the 32-bit DLL and 5B18 for the 64-bit one,
// so take care when copying them.
const std::wstring kClsid32 = L"{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}";
const std::wstring kClsid64 = L"{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}";
const std::wstring kApproved = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// Every key registration writes for one DLL, apart from its class entry.
std::vector<std::pair<std::wstring, std::wstring>> HandlerKeys(const std::wstring& clsid, const std::wstring& name) {
  // Each pair is a key and its expected default value. Where the class id is already the key's
  // name the value is empty; where the key bears the handler's name the value holds the class id.
  // DropHandler is left out because both DLLs share that one key, so it cannot be checked per DLL.
  return {
      {L"Kolvex\\shellex\\ContextMenuHandlers\\" + clsid, L""},
      {L"Kolvex\\shellex\\PropertySheetHandlers\\" + clsid, L""},
      {L"Kolvex.ZIP\\shellex\\ContextMenuHandlers\\" + clsid, L""},
      {L"Kolvex.ZIP\\shellex\\PropertySheetHandlers\\" + clsid, L""},
      {L"exefile\\shellex\\PropertySheetHandlers\\" + clsid, L""},
      {L"*\\shellex\\ContextMenuHandlers\\" + name, clsid},
      {L"Folder\\shellex\\ContextMenuHandlers\\" + name, clsid},
      {L"Folder\\shellex\\DragDropHandlers\\" + name, clsid},
      {L"Drive\\shellex\\DragDropHandlers\\" + name, clsid},
  };
}

// TearDown lays the product files out again as well as resetting the registry, because a test here
// deletes the DLLs and later tests of this program expect the full set.
class ShellExtension : public testing::Test {
 protected:
  void SetUp() override {
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
  }
  void TearDown() override {
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
  }
  static IntegrationOptions With(bool shellExtension) {
    // The empty braces clear every other choice, so a test that uses this associates no archive
    // type and changes only the shell extension.
    IntegrationOptions options = {};
    options.shellExtension = shellExtension;
    return options;
  }
};

TEST_F(ShellExtension, ClassEntryOnlyForDllsThatArePresent) {
  struct Case {
    bool has32, has64;
  } const cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    // SetUp runs once per test, not per case. Without this reset the keys of the case before would
    // satisfy the checks, and without the new layout a DLL deleted for one case would still be
    // missing in the next.
    ResetIntegration();
    LayOutProduct(ProductFile(L""));
    if (!c.has32) DeleteFileW(ProductFile(L"kvxext32.dll").c_str());
    if (!c.has64) DeleteFileW(ProductFile(L"kvxext.dll").c_str());
    // The first argument is false for a setup and true for the removal of the product; the option
    // then says whether a setup wants the extension.
    RegisterShellExtension(false, With(true));
    // The trace names the case in every failure message up to the end of this pass of the loop.
    SCOPED_TRACE(testing::Message() << "32-bit DLL " << c.has32 << ", 64-bit DLL " << c.has64);

    // the 32-bit class lives in the 32-bit view only, the 64-bit one in the default view only
    EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid32, KEY_WOW64_32KEY), c.has32);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid32));
    EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid64), c.has64);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid64, KEY_WOW64_32KEY));
    if (c.has32) {
      // The 32-bit class is read with the 32-bit view flag throughout, as the default view does
      // not show it.
      const std::wstring server = L"CLSID\\" + kClsid32 + L"\\InProcServer32";
      EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid32, L"", KEY_WOW64_32KEY), L"Kolvex");
      EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, server, L"", KEY_WOW64_32KEY), ProductFile(L"kvxext32.dll"));
      EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, server, L"ThreadingModel", KEY_WOW64_32KEY), L"Apartment");
    }
    if (c.has64) {
      const std::wstring server = L"CLSID\\" + kClsid64 + L"\\InProcServer32";
      EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid64), L"Kolvex");
      EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, server), ProductFile(L"kvxext.dll"));
      EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, server, L"ThreadingModel"), L"Apartment");
    }
    // the handlers are written whether or not the DLL is there, under both names
    for (auto [clsid, name] : {std::pair{kClsid32, std::wstring(L"Kolvex32")}, std::pair{kClsid64, std::wstring(L"Kolvex")}}) {
      for (const auto& [key, value] : HandlerKeys(clsid, name)) {
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, key), value) << testing::PrintToString(key);
      }
      // The approved list is one key with a value per class id, so here the id is the value's name
      // and not part of the path.
      EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kApproved, clsid), L"Kolvex shell extension");
    }
    // the 64-bit DLL comes second, so the drop handlers name its class
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"Kolvex\\shellex\\DropHandler"), kClsid64);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"Kolvex.ZIP\\shellex\\DropHandler"), kClsid64);
  }
}

TEST_F(ShellExtension, UnregisteringRemovesEveryKeyWritten) {
  // an older version's handler keys, which registration no longer writes
  for (const wchar_t* name : {L"Kolvex", L"Kolvex32"}) {
    const std::wstring shellex = L"Directory\\shellex\\";
    // Both handler names get the same class id, since only the presence of these keys matters to
    // the checks below.
    WriteRegistryText(HKEY_CLASSES_ROOT, shellex + L"ContextMenuHandlers\\" + name, L"", kClsid64);
    WriteRegistryText(HKEY_CLASSES_ROOT, shellex + L"DragDropHandlers\\" + name, L"", kClsid64);
  }
  // A foreign entry in the shared approved list: unregistering must delete its own values one by
  // one and never the whole key.
  WriteRegistryText(HKEY_LOCAL_MACHINE, kApproved, L"{00000000-0000-0000-0000-000000000001}", L"someone else");
  RegisterShellExtension(false, With(true));
  // This is a setup with the extension switched off, not a removal of the product, so the first
  // argument stays false.
  RegisterShellExtension(false, With(false));

  // Each class was written to one view only, but both classes are looked for in both views, so
  // that a leftover in the wrong one shows too.
  for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY)}) {
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid32, view)) << view;
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid64, view)) << view;
  }
  for (auto [clsid, name] : {std::pair{kClsid32, std::wstring(L"Kolvex32")}, std::pair{kClsid64, std::wstring(L"Kolvex")}}) {
    for (const auto& key : HandlerKeys(clsid, name)) {
      // Only the path matters here; the expected value in the second half of the pair is not used.
      EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key.first)) << testing::PrintToString(key.first);
    }
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Directory\\shellex\\ContextMenuHandlers\\" + name));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Directory\\shellex\\DragDropHandlers\\" + name));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kApproved, clsid));
  }
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Kolvex\\shellex\\DropHandler"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Kolvex.ZIP\\shellex\\DropHandler"));
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kApproved, L"{00000000-0000-0000-0000-000000000001}"), L"someone else");
  // a setup without the shell extension still offers the product to Default Programs
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"Kolvex"));
}

TEST_F(ShellExtension, CapabilitiesListEveryExtensionOfEveryRow) {
  RegisterShellExtension(false, With(false));  // nothing associated, no extension
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"Kolvex"), L"Software\\Kolvex\\Capabilities");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, L"Software\\Kolvex\\Capabilities", L"ApplicationDescription"), L"Kolvex");
  const std::wstring associations = L"Software\\Kolvex\\Capabilities\\FileAssociations";
  std::vector<std::wstring> names = ValueNames(HKEY_LOCAL_MACHINE, associations);
  // The loop below finds missing or wrong entries but cannot see surplus ones; the equal count
  // rules those out.
  EXPECT_EQ(names.size(), AllArchiveExtensions().size());
  for (const std::wstring& extension : AllArchiveExtensions()) {
    // Only .zip has a program id of its own; every other extension shares the general one.
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, associations, extension), extension == L".zip" ? L"Kolvex.ZIP" : L"Kolvex")
        << testing::PrintToString(extension);
  }
}

// The capabilities go; the product key of the machine holds what setup remembered, which the
// removal still reads: it goes at the end of the removal.
TEST_F(ShellExtension, RemovalTakesTheCapabilitiesAndLeavesWhatSetupRemembered) {
  // The remembered type lies below the same product key as the capabilities, so a removal that
  // deleted the whole product key would lose it and fail the check below.
  WriteRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Kolvex\\Setup\\.7z", L"Type", L"OtherApp.7z");
  RegisterShellExtension(false, With(true));
  // Here the first argument is true, for the removal. Unlike a setup without the extension, which
  // keeps the product in RegisteredApplications, this must take that value away too.
  RegisterShellExtension(true, IntegrationOptions{});
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Kolvex\\Capabilities"));
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, L"Software\\Kolvex\\Setup\\.7z", L"Type"), L"OtherApp.7z");
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"Kolvex"));
  // One class entry and one handler stand for the rest, which the test of unregistering goes
  // through key by key.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid32, KEY_WOW64_32KEY));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"*\\shellex\\ContextMenuHandlers\\Kolvex"));
}

}  // namespace
