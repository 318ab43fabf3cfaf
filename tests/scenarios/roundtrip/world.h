#pragma once
// A seeded random world for the round trip: what other programs hold before the product
// comes (class keys, new-file entries, handlers, shortcuts, settings), where the product is
// installed and how its settings are stored, and the runs a user makes: one to three setups,
// other programs taking types over in between, and the uninstall.
#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace roundtrip {

// The raw numbers of std::mt19937 are the same on every compiler (its distributions are not),
// so a seed replays the same world everywhere.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  uint32_t Below(uint32_t count) { return count == 0 ? 0 : static_cast<uint32_t>(engine_() % count); }
  bool Percent(uint32_t percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(static_cast<uint32_t>(items.size()))]; }

 private:
  std::mt19937 engine_;
};

// One registry entry planted before setup: a value, or (keyOnly) a key without values.
struct Planting {
  std::wstring key;  // "HKCR\...", "HKLM\...", "HKCU\..."
  std::wstring name;  // empty: the default value
  DWORD type = REG_SZ;
  std::wstring data;
  bool keyOnly = false;
  REGSAM view = 0;
};

enum class Store { Registry, Ini, IniWithoutRegistry };
enum class SetupWay { Silent, Dialog, Cancelled };

struct SetupRun {
  SetupWay way = SetupWay::Silent;
  bool installerCarriesSettings = true;  // "sfxname" when the world's installer has its kolvex.ini
  std::wstring initText;        // without "-init"; empty: no switch
  std::vector<int> toggledBoxes;  // setup dialog boxes clicked before OK or Cancel
  bool closeBoxEndsCompletion = false;
};

// What else the installer's list may hold, drawn apart from the rest of the world so that a seed
// keeps its other choices: the program, the list and a product file and folder named by their
// short names, and links to another program's file (absolute or relative) and folder, listed
// and listed through. The links stay in the installation folder, with it; what they point to
// must stay whole.
struct OddList {
  bool programShort = false;
  bool listShort = false;
  bool filesShort = false;
  bool fileLink = false;
  bool relativeLink = false;
  bool folderLink = false;
  bool Links() const { return fileLink || relativeLink || folderLink; }
};

struct World {
  uint32_t seed = 0;
  std::wstring folder;  // the installation folder
  Store store = Store::Registry;
  bool installerSettingsFile = false;  // kolvex.ini beside the installer archive ("sfxname")
  std::string installerSettings = "[Global]\r\nSaveSettings=1\r\n";  // what that file holds
  bool saveSettings = true;  // Global\SaveSettings of a settings file beside the program
  // another account removes the product: the installing account's product key is not there
  bool anotherAccountUninstalls = false;
  std::vector<Planting> plantings;
  std::vector<std::wstring> files;  // other programs' files, full paths
  std::vector<SetupRun> setups;
  // takeovers[i]: the extension another program takes over before setup i (i >= 1) or, at
  // index setups.size(), before the uninstall; empty for none
  std::vector<std::wstring> takeovers;
  bool silentUninstall = true;
  std::wstring uninstallCurrentFolder;
  OddList odd;
};

constexpr wchar_t kInstallerFolder[] = L"C:\\kvxtest\\installer";

// The 28 extensions of the archive types, in table order.
const std::vector<std::wstring>& ArchiveExtensions();
bool IsTemplateExtension(const std::wstring& extension);  // .kvx and .zip get the New menu's templates

World MakeWorld(uint32_t seed);
// Writes the plantings and files and makes the folders the runs use. False with a reason.
bool PlantWorld(const World& world, std::wstring& failure);
// The installer's part: the program's files in the folder, and the settings file of INI mode.
void LayOutProduct(const World& world);
// The other program's takeover: HKCR\<extension> names its program id, which it registers.
void TakeOver(const std::wstring& extension);
std::wstring IntruderId(const std::wstring& extension);

// What of the world stays in the installation folder after the uninstall: the links it planted
// there, what a folder link shows below it, and the folder itself (full paths, folders with a
// trailing backslash). Empty without links.
std::vector<std::wstring> LeftInTheFolder(const World& world);

std::wstring Describe(const World& world);
std::wstring Describe(const SetupRun& run);

bool CreateKeyOnly(HKEY root, const std::wstring& path, REGSAM view = 0);

}  // namespace roundtrip
