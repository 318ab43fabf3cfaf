// Setup and uninstall as a round trip over seeded random worlds: after the uninstall the
// machine is as it was before setup, apart from what the removal leaves on purpose, also when
// a run is killed at a random moment or a key that setup writes refuses the write.
//
// One seed a run, in a fresh prefix: --seed=N (default 1) picks the world. A failing seed
// prints how to replay it.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "tests/scenarios/installation.h"
#include "tests/scenarios/roundtrip/judge.h"
#include "tests/scenarios/roundtrip/runs.h"
#include "tests/scenarios/roundtrip/world.h"

using namespace roundtrip;

namespace {

uint32_t seed = 1;

constexpr wchar_t kAppPaths[] = L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kolvex.exe";

std::string Utf8(const std::wstring& text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(length > 0 ? length : 0, '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
  return bytes;
}

std::wstring TestName() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  return std::wstring(name.begin(), name.end());
}

// What the soak collects: one line a failing seed, then the whole account.
void Report(const World& world, const std::wstring& runs, const Judgement& judgement) {
  std::wstring account = L"ROUNDTRIP FAIL seed=" + std::to_wstring(world.seed) + L" test=" + TestName() +
                         L" cause=" + Causes(judgement.unexplained) + L"\n";
  account += Describe(world) + L"runs:\n" + runs;
  account += L"difference (- expected, + after the uninstall), beyond what the removal leaves on purpose:\n" +
             judgement.unexplained;
  account += L"left on purpose:\n" + judgement.allowed;
  account += L"replay alone: tests/support/wine-run build/tests/scenarios/roundtrip/roundtrip_scenarios.exe --gtest_filter=" +
             TestName() + L" --seed=" + std::to_wstring(world.seed) + L"\n";
  fputs(Utf8(account).c_str(), stdout);
  fflush(stdout);
}

// A world planted, its snapshot taken, and the product's files laid out by "the installer".
class RoundTrip : public ::testing::Test {
 protected:
  // prepare: more of the world, planted after the world and before its snapshot
  void Begin(const std::function<void()>& prepare = nullptr) {
    world_ = MakeWorld(seed);
    std::wstring failure;
    ASSERT_TRUE(PlantWorld(world_, failure)) << failure;
    if (prepare) prepare();
    reference_ = SnapshotWorld();
    LayOutProduct(world_);
  }

  // A run's outcome, added to the account; a run that broke its own promise fails the test.
  void Note(const RunResult& result) {
    fputs(Utf8(L"run: " + result.trace + L"\n").c_str(), stdout);
    runs_ += L"  " + result.trace + L"\n";
    EXPECT_TRUE(result.ok) << Utf8(result.trace);
  }

  // A step of the test's own between the runs, in the account like the runs.
  void Step(const std::wstring& what) {
    fputs(Utf8(L"step: " + what + L"\n").c_str(), stdout);
    runs_ += L"  " + what + L"\n";
  }

  void TakeOverBefore(size_t run) {
    const std::wstring& extension = world_.takeovers[run];
    if (extension.empty()) return;
    TakeOver(extension);
    ExpectTakeover(reference_, extension);
    Step(IntruderId(extension) + L" takes " + extension + L" over");
  }

  void Setups(size_t count, const std::function<void(size_t)>& afterRun = nullptr) {
    for (size_t i = 0; i < count; ++i) {
      TakeOverBefore(i);
      Note(RunSetup(world_, world_.setups[i]));
      if (afterRun) afterRun(i);
    }
  }

  void Uninstall() {
    TakeOverBefore(world_.setups.size());
    ChangeAccountForTheUninstall();
    Note(RunUninstall(world_, world_.silentUninstall, world_.uninstallCurrentFolder));
  }

  // Another account sees nothing of the installing account's own product key; that key, the
  // account's own settings, stays with the installing account, where no other account reaches.
  void ChangeAccountForTheUninstall() {
    if (!world_.anotherAccountUninstalls || changedAccount_) return;
    changedAccount_ = true;
    kvxtest::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Kolvex");
    Step(L"another account removes the product: the installing account's product key is not there");
  }
  bool changedAccount_ = false;

  void Verdict() {
    Judgement judgement = Judge(reference_, SnapshotWorld(), LeftInTheFolder(world_));
    if (judgement.unexplained.empty()) return;
    Report(world_, runs_, judgement);
    ADD_FAILURE() << "the world after the uninstall is not the world before setup (account above)";
  }

  World world_;
  std::wstring reference_;
  std::wstring runs_;
};

// The random round trip: one to three setups, other programs taking types over in between,
// and the uninstall.
TEST_F(RoundTrip, RandomWorld) {
  ASSERT_NO_FATAL_FAILURE(Begin());
  Setups(world_.setups.size());
  Uninstall();
  Verdict();
}

// A killed run, then the uninstall again (a killed setup: sometimes a setup first): the same
// world as an undisturbed round trip.
TEST_F(RoundTrip, KilledAtAnyMoment) {
  ASSERT_NO_FATAL_FAILURE(Begin());
  Random random(seed ^ 0x6B696C6Cu);
  std::vector<size_t> victims;  // the confirmed setups and, as setups.size(), the uninstall
  for (size_t i = 0; i < world_.setups.size(); ++i) {
    if (world_.setups[i].way != SetupWay::Cancelled) victims.push_back(i);
  }
  victims.push_back(world_.setups.size());
  const size_t victim = random.Pick(victims);
  if (victim < world_.setups.size()) {
    Setups(victim);
    TakeOverBefore(victim);
    const SetupRun& run = world_.setups[victim];
    Note(RunSetup(world_, run, static_cast<int>(random.Below(run.way == SetupWay::Silent ? 250 : 150))));
    if (random.Percent(50)) {
      SetupRun again = run;
      again.way = SetupWay::Silent;
      Note(RunSetup(world_, again));
    }
    Uninstall();
  } else {
    Setups(world_.setups.size());
    TakeOverBefore(victim);
    ChangeAccountForTheUninstall();
    RunResult killed = RunUninstall(world_, world_.silentUninstall, world_.uninstallCurrentFolder,
                                    static_cast<int>(random.Below(world_.silentUninstall ? 120 : 60)));
    Note(killed);
    Note(RunUninstallAgain(world_));
  }
  Verdict();
}

// A key that setup writes, made read-only before setup and unlocked before the uninstall.
struct LockTarget {
  std::wstring key;
  REGSAM view = 0;
  const wchar_t* role = nullptr;  // what a refusal there stops, or null for a write that setup passes over
};

std::vector<LockTarget> LockTargets(Random& random) {
  const std::vector<std::wstring>& types = ArchiveExtensions();
  wchar_t volume[8];
  swprintf(volume, 8, L".k%02u", random.Below(30));
  std::vector<LockTarget> targets = {
      {kAppPaths, 0, L"first machine write"},
      {L"HKLM\\Software\\Kolvex", 0, nullptr},
      {L"HKLM\\Software\\Kolvex\\Capabilities\\FileAssociations", 0, nullptr},
      {L"HKLM\\Software\\RegisteredApplications", 0, nullptr},
      {L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", 0, nullptr},
      {L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kolvex archiver", 0, nullptr},
      {L"HKCR\\CLSID\\{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}", KEY_WOW64_32KEY, nullptr},
      {L"HKCR\\CLSID\\{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}\\InProcServer32", 0, nullptr},
      {L"HKCR\\Kolvex\\shellex\\ContextMenuHandlers\\{6A2F0C31-5B18-4E0D-9C1A-37D85F2E0B94}", 0, nullptr},
      {L"HKCR\\*\\shellex\\ContextMenuHandlers\\Kolvex32", 0, nullptr},
      {L"HKCR\\Folder\\shellex\\DragDropHandlers\\Kolvex", 0, nullptr},
      {L"HKCR\\Drive\\shellex\\DragDropHandlers\\Kolvex", 0, nullptr},
      {L"HKCR\\exefile\\shellex\\PropertySheetHandlers\\{6A2F0C31-5B17-4E0D-9C1A-37D85F2E0B94}", 0, nullptr},
      {L"HKCR\\Kolvex.ZIP\\shellex\\DropHandler", 0, nullptr},
      {L"HKCR\\" + random.Pick(types), 0, nullptr},
      {L"HKCR\\.zip\\ShellNew", 0, nullptr},
      {L"HKCR\\.kvx\\ShellNew", 0, nullptr},
      {std::wstring(L"HKCR\\") + volume, 0, nullptr},
      {L"HKCR\\Kolvex", 0, L"first class write"},
      {L"HKCR\\Kolvex\\shell\\open\\command", 0, nullptr},
      {L"HKCR\\Kolvex.ZIP\\DefaultIcon", 0, nullptr},
      {L"HKCR\\.rev", 0, nullptr},
      {L"HKCR\\Kolvex.REV", 0, nullptr},
  };
  // the remembered owner of a type, refused: the type stays its owner's
  targets.push_back({L"HKLM\\Software\\Kolvex\\Setup\\" + random.Pick(types), 0, nullptr});
  return targets;
}

bool KeyIsEmpty(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  DWORD subKeys = 0, values = 0;
  LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && subKeys == 0 && values == 0;
}

// The keys along a path, the path's own last.
std::vector<std::wstring> KeyChain(const std::wstring& path) {
  std::vector<std::wstring> chain;
  for (size_t at = path.find(L'\\');; at = path.find(L'\\', at + 1)) {
    chain.push_back(at == std::wstring::npos ? path : path.substr(0, at));
    if (at == std::wstring::npos) break;
  }
  return chain;
}

// A key named by the product: its own program ids, class ids, product key and entries.
bool IsProductName(const std::wstring& key) {
  std::wstring name = key.substr(key.rfind(L'\\') + 1);
  return name.rfind(L"Kolvex", 0) == 0 || name.rfind(L"{6A2F0C31-", 0) == 0 || name == L".rev";
}

// A refused first write stops setup: at App Paths before anything else is written, at the
// program identifier before the shortcuts.
void ExpectStopped(const LockTarget& target, const std::wstring& folder) {
  const std::wstring group = L"\\Kolvex";
  const std::wstring shortcuts[] = {scenario::SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Kolvex.lnk",
                                    scenario::SpecialFolder(CSIDL_COMMON_STARTMENU) + L"\\Kolvex.lnk",
                                    scenario::SpecialFolder(CSIDL_PROGRAMS) + group,
                                    scenario::SpecialFolder(CSIDL_COMMON_PROGRAMS) + group};
  for (const std::wstring& shortcut : shortcuts) EXPECT_FALSE(scenario::FileExists(shortcut)) << Utf8(shortcut);
  const std::wstring appPaths = std::wstring(kAppPaths).substr(5);
  if (std::wstring(target.role) == L"first machine write") {
    EXPECT_EQ(kvxtest::kNoText, scenario::ReadText(HKEY_LOCAL_MACHINE, appPaths, L""));
    EXPECT_FALSE(scenario::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Kolvex"));
    EXPECT_FALSE(scenario::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kolvex"));
  } else {
    EXPECT_EQ(folder + L"\\Kolvex.exe", scenario::ReadText(HKEY_LOCAL_MACHINE, appPaths, L""));
  }
}

// A refused write at one of the keys setup writes: the uninstall, after the lock is lifted,
// takes everything back.
TEST_F(RoundTrip, RefusedWriteInTheMiddle) {
  Random random(seed ^ 0x6C6F636Bu);
  LockTarget target;
  HKEY root = nullptr;
  std::wstring path;
  // A machine where a key is locked has the parents of that key: those of other programs and
  // the system belong to the world; the product's own, and the locked key, are the test's.
  std::vector<std::pair<std::wstring, bool>> made;  // keys of the test, and whether each existed
  ASSERT_NO_FATAL_FAILURE(Begin([&] {
    std::vector<LockTarget> targets = LockTargets(random);
    target = targets[random.Below(static_cast<uint32_t>(targets.size()))];
    ASSERT_TRUE(kvxtest::SplitKeyPath(target.key, root, path));
    bool ours = false;
    for (const std::wstring& link : KeyChain(path)) {
      ours = ours || link == path || IsProductName(link);
      bool existed = scenario::KeyExists(root, link, target.view);
      if (ours) {
        made.push_back({link, existed});
      } else if (!existed) {
        ASSERT_TRUE(CreateKeyOnly(root, link, target.view));
      }
    }
  }));
  ASSERT_TRUE(kvxtest::CreateReadOnlyKey(root, path, target.view));
  Step(target.key + (target.view ? L" (32-bit view)" : L"") + L" made read-only");

  bool checked = false;
  Setups(world_.setups.size(), [&](size_t run) {
    bool confirmed = world_.setups[run].way != SetupWay::Cancelled;
    if (!confirmed || checked || target.role == nullptr || world_.store == Store::IniWithoutRegistry) return;
    checked = true;
    SCOPED_TRACE(Utf8(L"refused: " + target.key));
    ExpectStopped(target, world_.folder);
  });
  kvxtest::UnlockKey(root, path, target.view);  // may be gone: the program may delete what it cannot write
  Step(L"unlocked");
  Uninstall();

  // The locked key and its parents that the lock made are the test's: they go when empty.
  for (auto link = made.rbegin(); link != made.rend(); ++link) {
    if (!link->second && KeyIsEmpty(root, link->first, target.view))
      RegDeleteKeyExW(root, link->first.c_str(), target.view, 0);
  }
  Verdict();
}

// The installer carries kolvex.ini beside its archive; a setup that takes it over and a later
// uninstall give every type back and leave no product key.
TEST_F(RoundTrip, InstallerSettingsFileGivesEveryTypeBack) {
  world_.folder = scenario::kInstallFolder;
  world_.uninstallCurrentFolder = world_.folder;
  world_.installerSettingsFile = true;
  world_.plantings = {{L"HKCR\\.7z", L"", REG_SZ, L"OtherApp.7z"},
                      {L"HKCR\\OtherApp.7z\\shell\\open\\command", L"", REG_SZ, L"\"C:\\Other\\other.exe\" \"%1\""},
                      {L"HKCR\\.zip", L"", REG_SZ, L"Packer.zip"},
                      {L"HKCR\\.zip\\ShellNew", L"NullFile", REG_SZ, L""}};
  SetupRun silent;
  world_.setups = {silent, silent};  // the second runs in INI mode: the file is there by then
  world_.takeovers.assign(3, L"");
  std::wstring failure;
  ASSERT_TRUE(PlantWorld(world_, failure)) << failure;
  reference_ = SnapshotWorld();
  LayOutProduct(world_);
  Setups(world_.setups.size());
  EXPECT_TRUE(scenario::FileExists(world_.folder + L"\\kolvex.ini")) << "the settings file was not taken over";
  Uninstall();
  Verdict();
}

// A cancelled setup takes nothing over, not even the installer's settings file.
TEST_F(RoundTrip, CancelledSetupCopiesNoInstallerSettingsFile) {
  world_.folder = scenario::kInstallFolder;
  world_.installerSettingsFile = true;
  std::wstring failure;
  ASSERT_TRUE(PlantWorld(world_, failure)) << failure;
  LayOutProduct(world_);
  const std::wstring installed = SnapshotWorld();
  SetupRun cancelled;
  cancelled.way = SetupWay::Cancelled;
  cancelled.toggledBoxes = {5119};
  Note(RunSetup(world_, cancelled));
  EXPECT_EQ(L"", kvxtest::DiffSnapshots(installed, SnapshotWorld()));
}

// Kills at chosen points rather than after a random delay: the points where a kill loses
// what an undisturbed run gives back today. Each waits for the program to pass a mark that
// the registry or the file system shows, and kills it at once.
void KillWhen(const World& world, const std::function<bool()>& reached, std::wstring& runs, bool setup) {
  kvxtest::JobProcess process;
  if (setup) {
    ASSERT_TRUE(scenario::StartSetup(process, L"-setup -noexplorer", {{L"sfxcmd", L"-s"}}, world.folder));
  } else {
    ASSERT_TRUE(process.Start(L"\"" + world.folder + L"\\Uninstall.exe\" -s", world.folder, {{L"sfxcmd", L""}}));
  }
  DWORD start = GetTickCount();
  while (!reached() && GetTickCount() - start < 30000) {
  }
  HANDLE handle = OpenProcess(PROCESS_TERMINATE, FALSE, process.ProcessId());
  ASSERT_NE(nullptr, handle);
  TerminateProcess(handle, 1);
  CloseHandle(handle);
  ASSERT_TRUE(process.Wait(30000));
  const std::wstring line = std::wstring(setup ? L"silent setup" : L"silent uninstall") + L" killed at the mark";
  fputs(Utf8(L"run: " + line + L"\n").c_str(), stdout);
  runs += L"  " + line + L"\n";
}

std::wstring ClassDefault(const wchar_t* extension) {
  const std::wstring owner = scenario::ReadText(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + extension, L"");
  return owner == kvxtest::kNoText ? L"" : owner;
}

// A small world of its own: .kvx and .7z owned by other programs, .kvx with a new-file entry.
class FixedWorld : public RoundTrip {
 protected:
  void Plant(Store store, bool kvxOwned = true) {
    world_.folder = scenario::kInstallFolder;
    world_.uninstallCurrentFolder = world_.folder;
    world_.store = store;
    world_.plantings = {{L"HKCR\\.7z", L"", REG_SZ, L"OtherApp.7z"}};
    if (kvxOwned) {
      world_.plantings.insert(world_.plantings.begin(), {{L"HKCR\\.kvx", L"", REG_SZ, L"OtherApp.kvx"},
                                                         {L"HKCR\\.kvx\\ShellNew", L"NullFile", REG_SZ, L""}});
    }
    world_.takeovers.assign(2, L"");
    std::wstring failure;
    ASSERT_TRUE(PlantWorld(world_, failure)) << failure;
    reference_ = SnapshotWorld();
    LayOutProduct(world_);
  }

  // A silent setup killed as soon as the class key names the product, then the uninstall.
  void SetupKilledWhenTaken(Store store, const wchar_t* classKey) {
    ASSERT_NO_FATAL_FAILURE(Plant(store));
    ASSERT_NO_FATAL_FAILURE(KillWhen(world_, [&] { return ClassDefault(classKey) == L"Kolvex"; }, runs_, true));
    Note(RunUninstall(world_, true, world_.folder));
    Verdict();
  }

  // A setup, then an uninstall killed as soon as the class key names .kvx's earlier owner.
  void UninstallKilledWhenGivenBack(const wchar_t* classKey) {
    ASSERT_NO_FATAL_FAILURE(Plant(Store::Registry));
    Note(RunSetup(world_, SetupRun()));
    ASSERT_NO_FATAL_FAILURE(KillWhen(world_, [&] { return ClassDefault(classKey) == L"OtherApp.kvx"; }, runs_, false));
    Note(RunUninstallAgain(world_));
    Verdict();
  }
};

// The uninstall killed as soon as .kvx names its earlier owner again, or as soon as the first
// volume name does: .kvx is given back last, so that either way the next uninstall still sees
// it as the product's and gives back what remains.
TEST_F(FixedWorld, UninstallKilledRightAfterAClassKeyIsGivenBack) { UninstallKilledWhenGivenBack(L".kvx"); }

TEST_F(FixedWorld, UninstallKilledRightAfterAVolumeNameIsGivenBack) { UninstallKilledWhenGivenBack(L".k00"); }

// A setup in INI mode killed after it took .7z over, or as soon as it took its first type over
// (.kvx): what it remembered must be in the file by then, not only in the store.
TEST_F(FixedWorld, IniModeSetupKilledAfterItTookATypeOver) { SetupKilledWhenTaken(Store::Ini, L".7z"); }

TEST_F(FixedWorld, IniModeSetupKilledAtItsFirstTakeover) { SetupKilledWhenTaken(Store::Ini, L".kvx"); }

// The uninstall killed once its passes reached the last listed file, which the list names after
// itself, before the batch file runs: the list is still there, so the next uninstall finishes
// the work and the program and its folder go.
TEST_F(FixedWorld, UninstallKilledAfterItsPassesBeforeTheBatchFile) {
  ASSERT_NO_FATAL_FAILURE(Plant(Store::Registry));
  const std::wstring list = world_.folder + L"\\Uninstall.lst";
  const std::wstring lastListed = world_.folder + L"\\license.txt";
  std::string entries;
  ASSERT_TRUE(kvxtest::ReadFileBytes(list, entries));
  entries.erase(entries.find("Uninstall.lst\r\n"), 15);
  ASSERT_TRUE(kvxtest::WriteFileBytes(list, "Uninstall.lst\r\n" + entries));
  Note(RunSetup(world_, SetupRun()));
  ASSERT_NO_FATAL_FAILURE(KillWhen(world_, [&] { return !scenario::FileExists(lastListed); }, runs_, false));
  EXPECT_TRUE(scenario::FileExists(list));
  Note(RunUninstallAgain(world_));
  Verdict();
}

// A volume name that a setup made and was ended before naming: it holds no value, and the
// product remembered it as missing. The next setup keeps that memory, so the uninstall takes the
// key away (with no earlier owner of .kvx to give it to).
TEST_F(FixedWorld, SetupAfterOneEndedBeforeNamingAVolumeName) {
  ASSERT_NO_FATAL_FAILURE(Plant(Store::Registry, false));
  Note(RunSetup(world_, SetupRun()));
  HKEY volume = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.k16", 0, KEY_SET_VALUE, &volume));
  const LONG deleted = RegDeleteValueW(volume, nullptr);
  RegCloseKey(volume);
  ASSERT_EQ(ERROR_SUCCESS, deleted);
  Note(RunSetup(world_, SetupRun()));
  Note(RunUninstall(world_, true, world_.folder));
  Verdict();
}

// Refused class keys of .kvx and .zip: setup leaves both types alone, without a template or
// volume names that the uninstall, not seeing the types as the product's, would leave behind.
TEST_F(FixedWorld, RefusedClassKeyLeavesNeitherTemplateNorVolumeNames) {
  ASSERT_NO_FATAL_FAILURE(Plant(Store::Registry));
  for (const wchar_t* key : {L"Software\\Classes\\.kvx", L"Software\\Classes\\.zip"}) {
    ASSERT_TRUE(kvxtest::CreateReadOnlyKey(HKEY_LOCAL_MACHINE, key));
  }
  Note(RunSetup(world_, SetupRun()));
  EXPECT_FALSE(scenario::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.k00"));
  EXPECT_EQ(kvxtest::kNoText, scenario::ReadText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.kvx\\ShellNew", L"FileName"));
  EXPECT_FALSE(scenario::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.zip\\ShellNew"));
  for (const wchar_t* key : {L"Software\\Classes\\.kvx", L"Software\\Classes\\.zip"}) {
    kvxtest::UnlockKey(HKEY_LOCAL_MACHINE, key);
  }
  Note(RunUninstall(world_, true, world_.folder));
  Verdict();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seed=", 7) == 0) seed = static_cast<uint32_t>(std::strtoul(argv[i] + 7, nullptr, 10));
  }
  return RUN_ALL_TESTS();
}
