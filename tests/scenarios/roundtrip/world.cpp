/*
 * Draws a complete test world from a seed and then puts it on the machine: other programs'
 * registry entries and files, the product's installation, and the setups and the uninstall to run
 * over it. MakeWorld only fills a World in memory and touches nothing; PlantWorld and
 * LayOutProduct write it out, TakeOver changes it between runs, and both Describe functions turn
 * it into text for a trace. The choices come from generators started with the seed, so a changed,
 * added or reordered draw gives existing seeds other worlds. LayOutProduct has to lay out the
 * installation before it adds the odd entries, since these are put into the list found there.
 */
#include "tests/scenarios/roundtrip/world.h"

#include <shlobj.h>

#include <sstream>

#include "tests/scenarios/installation.h"
#include "tests/scenarios/uninstall/host_link.h"

namespace roundtrip {

namespace {

// Names a world gives other programs: never the product's own.
const std::vector<std::wstring> kVendors = {L"OtherApp", L"Packer", L"ArcTool"};

// Installation folders: blanks, "&", "%" (alone and around a defined variable's name), a
// letter of the OEM code page and letters that only the short form can give to cmd.
const std::vector<std::wstring> kFolders = {
    L"C:\\Program Files\\Kolvex",
    L"C:\\Program Files\\Kolvex & Co",
    L"C:\\kvxtest\\100% K\u00F6lvex \u4E2D\u6587",
    L"C:\\kvxtest\\Archive %PATH% tools",
    L"C:\\kvxtest\\\u041A\u043E\u043B\u0432\u0435\u043A\u0441 50%",
    L"C:\\kvxtest\\a&b %% c",
};

// A settings file's text on one line, its line ends as "|".
std::wstring Printable(const std::string& text) {
  // "a=1\r\nb=0\r\n" becomes "a=1|b=0|": each "\r" turns into the bar and each "\n" is dropped, so
  // a lone "\n" leaves no trace.
  std::wstring line;
  for (char c : text) {
    if (c == '\n') continue;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
    // U+00E9, not U+FFE9.
    line += c == '\r' ? L'|' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  return line;
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
  return text;
}

// A new-file entry of another program: the values below <extension>\ShellNew.
struct ShellNewForm {
  const wchar_t* label;
  std::vector<Planting> values;  // key names relative to the ShellNew key; empty: an empty key
};

// The key stays unset here; PlantShellNew takes only name, data and type from the result and
// supplies the full key itself.
Planting Value(const std::wstring& name, const std::wstring& data, DWORD type = REG_SZ) {
  Planting p;
  p.name = name;
  p.data = data;
  p.type = type;
  return p;
}

// Every form a new-file entry takes: a template file, an empty file, data, a command, and
// combinations; a text in NullFile and a FileName that holds a variable.
std::vector<ShellNewForm> ShellNewForms(const std::wstring& extension) {
  // The REG_BINARY data is written as a wide string, one character per byte, because WriteValue
  // narrows it that way: the four characters under "Data" end up as four bytes.
  return {{L"empty key", {}},
          {L"NullFile", {Value(L"NullFile", L"")}},
          {L"FileName", {Value(L"FileName", L"C:\\windows\\ShellNew\\other" + extension)}},
          {L"Data", {Value(L"Data", L"PK\x05\x06", REG_BINARY)}},
          {L"Command", {Value(L"Command", L"\"C:\\Other\\other.exe\" /new \"%1\"")}},
          {L"FileName and NullFile",
           {Value(L"FileName", L"C:\\windows\\ShellNew\\other" + extension), Value(L"NullFile", L"")}},
          {L"NullFile and Data", {Value(L"NullFile", L""), Value(L"Data", L"x", REG_BINARY)}},
          {L"a NullFile of ten characters", {Value(L"NullFile", L"0123456789")}},
          {L"NullFile with a text", {Value(L"NullFile", L"x")}},
          {L"FileName of REG_EXPAND_SZ", {Value(L"FileName", L"%SystemRoot%\\ShellNew\\other.arc", REG_EXPAND_SZ)}}};
}

// Fills one World step by step from a single random stream, with each step taking its draws where
// the one before stopped. The steps append to the lists in world_, so a maker is good for one call
// of Make; a second call would add to the first world.
class WorldMaker {
 public:
  // The seed is kept in the world as well, since ChooseWhoKeepsTheMemory derives its second stream
  // from it and Describe prints it.
  explicit WorldMaker(uint32_t seed) : random_(seed) { world_.seed = seed; }

  World Make() {
    // The folder comes first because PlantFiles and ChooseRuns build paths from it. Likewise
    // ChooseWhoKeepsTheMemory has to come last: it reads the store and changes setups that
    // ChooseRuns has added.
    world_.folder = random_.Pick(kFolders);
    ChooseStore();
    for (const std::wstring& extension : ArchiveExtensions()) {
      // Each extension is drawn on its own, so with 28 of them a world has about 11 that another
      // program has touched.
      if (random_.Percent(40)) PlantExtension(extension);
    }
    if (random_.Percent(30)) PlantExtension(L".rev");  // taken by Kolvex.REV
    if (random_.Percent(30)) {
      // old-style volume names of another program: one that the own format takes, one it never does
      Add(L"HKCR\\.k0" + std::to_wstring(random_.Below(10)), L"", L"OldSplit.Volume");
      // This gives .k30 to .k99 and the line before .k00 to .k09, so the two never name the same
      // key.
      Add(L"HKCR\\.k" + std::to_wstring(30 + random_.Below(70)), L"", L"OldSplit.Volume");
    }
    PlantHandlers();
    PlantSettingsOfOthers();
    PlantFiles();
    ChooseRuns();
    ChooseWhoKeepsTheMemory();
    return world_;
  }

 private:
  // Only records the value; WriteValue writes it later, in the order of recording. An empty name
  // means the key's default value, and a view of 0 the process's own registry view.
  void Add(const std::wstring& key, const std::wstring& name, const std::wstring& data, DWORD type = REG_SZ,
           REGSAM view = 0) {
    Planting p;
    p.key = key;
    p.name = name;
    p.data = data;
    p.type = type;
    p.view = view;
    world_.plantings.push_back(p);
  }
  // For a key that must exist without any value. That differs from Add with empty data, which
  // leaves a default value that is present but empty.
  void AddKey(const std::wstring& key) {
    Planting p;
    p.key = key;
    p.keyOnly = true;
    world_.plantings.push_back(p);
  }

  void ChooseStore() {
    // Out of 100 rolls, 0 to 19 give Ini and 20 to 29 IniWithoutRegistry; the other 70 leave the
    // store as World sets it.
    uint32_t roll = random_.Below(100);
    if (roll < 20) {
      world_.store = Store::Ini;
    } else if (roll < 30) {
      world_.store = Store::IniWithoutRegistry;
    }
    // the settings file beside the installer takes setup over into INI mode half-way
    world_.installerSettingsFile = random_.Percent(25);
  }

  // Of 100 rolls 15 give a bare key, 15 an empty default value and 70 a program id. What follows
  // the id is drawn independently, so a bare key can still get a content type, an icon or a
  // ShellNew key.
  void PlantExtension(const std::wstring& extension) {
    const std::wstring key = L"HKCR\\" + extension;
    uint32_t roll = random_.Below(100);
    if (roll < 15) {
      AddKey(key);  // a class key without a default value
    } else if (roll < 30) {
      Add(key, L"", L"");  // with an empty one
    } else {
      // For ".7z" this gives an id such as "Packer.7z".
      const std::wstring id = random_.Pick(kVendors) + extension;
      Add(key, L"", id);
      // In the other 40 percent the extension names an id for which this method plants no class,
      // as a badly removed program would leave it.
      if (random_.Percent(60)) {
        Add(L"HKCR\\" + id, L"", L"Archive of " + Upper(extension.substr(1)));
        Add(L"HKCR\\" + id + L"\\shell\\open\\command", L"", L"\"C:\\Other\\other.exe\" \"%1\"");
        if (random_.Percent(50)) Add(L"HKCR\\" + id + L"\\DefaultIcon", L"", L"C:\\Other\\other.exe,3");
      }
    }
    if (random_.Percent(35)) {
      Add(key, L"Content Type", L"application/x-" + extension.substr(1));
      Add(key, L"PerceivedType", L"compressed");
      // In OpenWithProgids the id is the name of the value and the data is empty, hence REG_NONE
      // with no bytes.
      Add(key + L"\\OpenWithProgids", random_.Pick(kVendors) + L".Viewer", L"", REG_NONE);
    }
    if (random_.Percent(15)) Add(key + L"\\DefaultIcon", L"", L"C:\\Other\\types.dll,7");
    if (random_.Percent(45)) PlantShellNew(extension);
  }

  void PlantShellNew(const std::wstring& extension) {
    // The list needs a name of its own: form may refer to an element in it, and a temporary would
    // be gone before the loop below reads it.
    const std::vector<ShellNewForm> forms = ShellNewForms(extension);
    const ShellNewForm& form = random_.Pick(forms);
    const std::wstring key = L"HKCR\\" + extension + L"\\ShellNew";
    // The form without values would leave no planting at all, so the loop below is not enough to
    // create its key.
    if (form.values.empty()) AddKey(key);
    for (const Planting& value : form.values) Add(key, value.name, value.data, value.type);
  }

  void PlantHandlers() {
    // The same class id serves as the handlers' data, as the value name under Approved and as the
    // key below CLSID. The rows are drawn one by one, so a handler may be planted without its
    // class, or the class without a handler.
    const wchar_t kTool[] = L"{0A1B2C3D-1111-4222-8333-444455556666}";
    struct Handler {
      const wchar_t* key;
      const wchar_t* name;
      const wchar_t* data;
    } handlers[] = {
        {L"HKCR\\*\\shellex\\ContextMenuHandlers\\OtherTool", L"", kTool},
        {L"HKCR\\Folder\\shellex\\ContextMenuHandlers\\OtherTool", L"", kTool},
        {L"HKCR\\Folder\\shellex\\DragDropHandlers\\OtherDrop", L"", kTool},
        {L"HKCR\\Drive\\shellex\\DragDropHandlers\\OtherDrop", L"", kTool},
        {L"HKCR\\Directory\\shellex\\ContextMenuHandlers\\OtherTool", L"", kTool},
        {L"HKCR\\Directory\\shellex\\DragDropHandlers\\OtherDrop", L"", kTool},
        {L"HKCR\\exefile\\shellex\\PropertySheetHandlers\\{0A1B2C3D-7777-4888-9999-AAAABBBBCCCC}", L"", L""},
        {L"HKCR\\CLSID\\{0A1B2C3D-1111-4222-8333-444455556666}\\InProcServer32", L"", L"C:\\Other\\otherext.dll"},
        {L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", kTool,
         L"Other shell extension"},
        {L"HKLM\\Software\\RegisteredApplications", L"OtherApp", L"Software\\OtherApp\\Capabilities"},
        {L"HKLM\\Software\\OtherApp\\Capabilities\\FileAssociations", L".7z", L"OtherApp.7z"},
        {L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Other.exe", L"", L"C:\\Other\\other.exe"},
        {L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherApp", L"UninstallString",
         L"\"C:\\Other\\uninstall.exe\""},
    };
    for (const Handler& h : handlers) {
      if (random_.Percent(35)) Add(h.key, h.name, h.data);
    }
    // The class of the exefile property sheet handler above, registered in the 32-bit view only
    // and drawn separately from that handler.
    if (random_.Percent(35)) {
      Add(L"HKCR\\CLSID\\{0A1B2C3D-7777-4888-9999-AAAABBBBCCCC}\\InProcServer32", L"", L"C:\\Other\\other32.dll",
          REG_SZ, KEY_WOW64_32KEY);
    }
  }

  // Keys beside the product's, some with names that begin like its own.
  void PlantSettingsOfOthers() {
    if (random_.Percent(40)) Add(L"HKCU\\Software\\KolvexViewer", L"Window", L"maximized");
    if (random_.Percent(40)) Add(L"HKLM\\Software\\Kolvex Tools", L"Path", L"C:\\Tools");
    // Goes to the 32-bit view, so on 64-bit Windows it lies apart from the HKLM\Software keys
    // planted above.
    if (random_.Percent(40)) Add(L"HKLM\\Software\\OtherVendor", L"Version", L"3.1", REG_SZ, KEY_WOW64_32KEY);
    if (random_.Percent(40)) Add(L"HKCU\\Software\\OtherVendor\\OtherApp", L"Recent", L"C:\\a.7z");
  }

  // Collects paths only; PlantWorld creates the folders and writes the files.
  void PlantFiles() {
    const int folders[] = {CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_STARTMENU,
                           CSIDL_COMMON_STARTMENU};
    for (int csidl : folders) {
      if (random_.Percent(40)) world_.files.push_back(scenario::SpecialFolder(csidl) + L"\\Other.lnk");
    }
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
      if (random_.Percent(40)) world_.files.push_back(scenario::SpecialFolder(csidl) + L"\\Other Tools\\Other.lnk");
      // The folder name starts with the product's name, so code that compares only the beginning
      // of a path would take this link for the product's own.
      if (random_.Percent(30)) world_.files.push_back(scenario::SpecialFolder(csidl) + L"\\Kolvex Tools\\Tools.lnk");
    }
    // A sibling of the installation folder, not a part of it: "C:\Program Files\Kolvex" gives
    // "C:\Program Files\Kolvex Tools\keep.txt".
    if (random_.Percent(40)) world_.files.push_back(world_.folder + L" Tools\\keep.txt");
    if (random_.Percent(30)) world_.files.push_back(L"C:\\Program Files\\Other\\other.exe");
  }

  void ChooseRuns() {
    // One to three setups.
    int count = 1 + static_cast<int>(random_.Below(3));
    for (int i = 0; i < count; ++i) world_.setups.push_back(ChooseSetup());
    // There is one more entry than there are setups: takeovers[i] comes before setup i, and the
    // last one between the last setup and the uninstall. Entry 0 stays empty because the loop
    // starts at 1. With two setups, entry 1 lies between them and entry 2 after the second.
    world_.takeovers.assign(world_.setups.size() + 1, L"");
    for (size_t i = 1; i < world_.takeovers.size(); ++i) {
      if (random_.Percent(15)) world_.takeovers[i] = random_.Pick(ArchiveExtensions());
    }
    world_.silentUninstall = random_.Percent(50);
    // "%TEMP%" is stored as it stands and is expanded by ExpandFolder only when the uninstall
    // starts.
    world_.uninstallCurrentFolder =
        random_.Pick(std::vector<std::wstring>{world_.folder, L"C:\\", L"C:\\kvxtest\\elsewhere", L"%TEMP%"});
  }

  // Drawn from a stream of their own, so that the worlds of earlier seeds stay as they were:
  // the installer's settings file arriving at a later setup (the installation moves into it),
  // what that file says, a settings file that is never written back, and the uninstall by
  // another account.
  void ChooseWhoKeepsTheMemory() {
    Random extra(world_.seed ^ 0x6D656D6Fu);
    if (world_.installerSettingsFile) {
      if (extra.Percent(60)) {
        world_.installerSettings = "Global\\Integration=" + std::string(extra.Percent(65) ? "1" : "0") +
                                   "\r\nGlobal\\SaveSettings=" + (extra.Percent(70) ? "1" : "0") + "\r\n";
      }
      if (world_.setups.size() > 1 && extra.Percent(60)) {
        // At least the first setup runs without the file and at least the last one with it: with
        // three setups, from is 1 or 2. The test for more than one setup also keeps Below from
        // being called with 0.
        const size_t from = 1 + extra.Below(static_cast<uint32_t>(world_.setups.size() - 1));
        for (size_t i = 0; i < from; ++i) world_.setups[i].installerCarriesSettings = false;
      }
    }
    // Matters only for a store in a settings file; LayOutProduct returns before it reads this
    // value when the store is the registry.
    if (world_.store != Store::Registry) world_.saveSettings = extra.Percent(70);
    world_.anotherAccountUninstalls = extra.Percent(30);
  }

  SetupRun ChooseSetup() {
    SetupRun run;
    uint32_t roll = random_.Below(100);
    // 45 of 100 setups are silent, 40 are confirmed in the dialog and 15 cancelled.
    run.way = roll < 45 ? SetupWay::Silent : roll < 85 ? SetupWay::Dialog : SetupWay::Cancelled;
    // Without this draw initText stays empty, and RunSetup then passes no -init at all. The same
    // happens when the draw succeeds but no part below is chosen.
    if (random_.Percent(70)) {
      if (random_.Percent(70)) {
        run.initText = L"A";
        // 0 to 18 digits, so a bare "A" is possible. With three digits and two of the letters
        // below, the text may read "A101D1S0".
        uint32_t digits = random_.Below(19);
        for (uint32_t d = 0; d < digits; ++d) run.initText += random_.Percent(60) ? L'1' : L'0';
      }
      for (wchar_t letter : std::wstring(L"DMPSCI")) {
        if (random_.Percent(40)) {
          run.initText += letter;
          run.initText += random_.Percent(50) ? L'1' : L'0';
        }
      }
    }
    if (run.way != SetupWay::Silent) {
      // The ids stand for clicks, not for wanted states: SetupDialogs inverts whatever state each
      // box shows. With 24 ids at 20 percent, about five are clicked.
      for (int id = 5101; id <= 5124; ++id) {
        if (random_.Percent(20)) run.toggledBoxes.push_back(id);
      }
      // Drawn for cancelled setups too, although SetupDialogs returns before any completion dialog
      // then; making the draw depend on the way would shift the draws that follow.
      run.closeBoxEndsCompletion = random_.Percent(30);
    }
    return run;
  }

  Random random_;
  World world_;
};

// Another program's files that the odd list's links point to.
constexpr wchar_t kVictim[] = L"C:\\kvxtest\\Other Program\\victim.txt";
// PlantWorld puts kept.txt in here, and the list reaches that file through the link "linked
// folder".
constexpr wchar_t kVictimSubfolder[] = L"C:\\kvxtest\\Other Program\\victim folder";

// Uses a stream of its own, so its draws leave those of WorldMaker alone. 65 of 100 worlds keep
// the plain list; in the rest the six flags are drawn independently, so all of them can still come
// out false.
OddList ChooseOddList(uint32_t seed) {
  Random random(seed ^ 0x6F646421u);
  OddList odd;
  if (!random.Percent(35)) return odd;
  odd.programShort = random.Percent(50);
  odd.listShort = random.Percent(50);
  odd.filesShort = random.Percent(50);
  odd.fileLink = random.Percent(50);
  odd.relativeLink = random.Percent(50);
  odd.folderLink = random.Percent(50);
  return odd;
}

// The file or folder has to exist already, because Windows looks the short name up on disk. When
// the call fails, the long name is used instead.
std::string ShortNameOf(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH];
  DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  // If the buffer is too small, the call returns the size it needs, which is at least MAX_PATH, so
  // that case also falls back to the long path.
  std::wstring name = length > 0 && length < MAX_PATH ? std::wstring(shortPath) : path;
  // Keeps the last part of the path only. Without a backslash, rfind gives npos, and npos + 1
  // wraps to 0, which keeps the whole text.
  name = name.substr(name.rfind(L'\\') + 1);
  return std::string(name.begin(), name.end());  // short names are ASCII
}

// The victim as a link in the folder names it relatively: up to the drive, then down.
std::wstring RelativeToVictim(const std::wstring& folder) {
  // One "..\" for each backslash in the folder: "C:\Program Files\Kolvex" has two, so the result
  // is "..\..\kvxtest\Other Program\victim.txt". A backslash at the end of the folder would add a
  // step too many.
  std::wstring up;
  for (size_t at = folder.find(L'\\'); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) up += L"..\\";
  // Cuts off "C:\", so the victim and the installation folder must be on the same drive.
  return up + std::wstring(kVictim).substr(3);
}

// The odd entries, put into the list that the installer laid out (before its own two lines).
void AddOddEntries(const World& world) {
  // Collects the new lines in entries and writes the list once at the end. The files and links are
  // made along the way, since a short name can be asked only for something that exists.
  const OddList& odd = world.odd;
  const std::wstring& folder = world.folder;
  std::string entries;
  if (odd.filesShort) {
    kvxtest::WriteFileBytes(folder + L"\\Kolvex Documentation.txt", "placeholder\r\n");
    kvxtest::WriteFileBytes(folder + L"\\Kolvex Documents\\Read me first.txt", "placeholder\r\n");
    const std::string documents = ShortNameOf(folder + L"\\Kolvex Documents");
    // The file is listed before its folder, as a folder can be removed only once it is empty.
    entries += documents + "\\" + ShortNameOf(folder + L"\\Kolvex Documents\\Read me first.txt") + "\r\n" + documents +
               "\r\n" + ShortNameOf(folder + L"\\Kolvex Documentation.txt") + "\r\n";
  }
  // A link that could not be made gets no line in the list.
  if (odd.fileLink && scenario::MakeHostLink(folder, L"linked.txt", kVictim)) entries += "linked.txt\r\n";
  if (odd.relativeLink && scenario::MakeHostLink(folder, L"relative link.txt", RelativeToVictim(folder)))
    entries += "relative link.txt\r\n";
  // The first line names a file that really lies in the other program's folder, reached through
  // the link; the second names the link itself.
  if (odd.folderLink && scenario::MakeHostLink(folder, L"linked folder", kVictimSubfolder))
    entries += "linked folder\\kept.txt\r\nlinked folder\r\n";
  // The program's and the list's own lines are always written anew, by short or long name, because
  // the old pair is cut off below.
  entries += (odd.programShort ? ShortNameOf(folder + L"\\Uninstall.exe") : std::string("Uninstall.exe")) + "\r\n";
  entries += (odd.listShort ? ShortNameOf(folder + L"\\Uninstall.lst") : std::string("Uninstall.lst")) + "\r\n";
  const std::wstring list = folder + L"\\Uninstall.lst";
  std::string text;
  kvxtest::ReadFileBytes(list, text);
  const size_t own = text.find("Uninstall.exe\r\nUninstall.lst\r\n");
  // Keeps what stands before the old pair and drops the pair with everything after it. If the pair
  // is not found, own is npos, the whole text stays and the entries go to its end.
  kvxtest::WriteFileBytes(list, text.substr(0, own) + entries);
}

// Takes one of three ways: a key without values, raw bytes, or text through WriteRegistryText.
// False means that the key path could not be split or that the registry refused the write.
bool WriteValue(const Planting& p) {
  HKEY root;
  std::wstring path;
  if (!kvxtest::SplitKeyPath(p.key, root, path)) return false;
  if (p.keyOnly) return CreateKeyOnly(root, path, p.view);
  if (p.type == REG_BINARY || p.type == REG_NONE) {
    HKEY key;
    // Opens the key if it is there and creates it otherwise, so several plantings can share a key
    // in any order.
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | p.view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return false;
    std::string bytes(p.data.begin(), p.data.end());
    // The size is the exact number of characters in data, with no terminating zero; for the empty
    // REG_NONE values it is 0.
    LONG status = RegSetValueExW(key, p.name.c_str(), 0, p.type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }
  return kvxtest::WriteRegistryText(root, path, p.name, p.data, p.view, p.type);
}

// Expects a full path with a drive letter. The search starts behind "C:\", so "C:\Program
// Files\Other\other.exe" gives "C:\Program Files" and then "C:\Program Files\Other"; the last part
// is taken for the file and not created.
void MakeParents(const std::wstring& path) {
  size_t at = path.find(L'\\', 3);
  while (at != std::wstring::npos) {
    // Fails for folders that exist, which is the usual case and does no harm. A folder that really
    // cannot be made shows up when the caller writes the file.
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    at = path.find(L'\\', at + 1);
  }
}

}  // namespace

// The order counts: WorldMaker draws for each extension in turn, so an insertion or a swap changes
// the worlds of existing seeds. The list is built once and lives until the program ends, so
// callers may keep the reference.
const std::vector<std::wstring>& ArchiveExtensions() {
  static const std::vector<std::wstring> extensions = {
      L".kvx", L".zip", L".cab", L".arj", L".lz",  L".tlz", L".lzh",  L".lha", L".ace", L".7z",
      L".tar", L".gz",  L".tgz", L".uue", L".xxe", L".uu",  L".bz2",  L".tbz2", L".bz", L".tbz",
      L".jar", L".iso", L".z",   L".taz", L".xz",  L".txz", L".zipx", L".001"};
  return extensions;
}

bool IsTemplateExtension(const std::wstring& extension) { return extension == L".kvx" || extension == L".zip"; }

World MakeWorld(uint32_t seed) {
  World world = WorldMaker(seed).Make();
  world.odd = ChooseOddList(seed);
  return world;
}

// A key that exists is only opened, and its values stay as they are. Missing parent keys are
// created along with it.
bool CreateKeyOnly(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | view, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Stops at the first planting or listed file that fails and names it in failure; what was written
// before stays. On success failure is left untouched.
bool PlantWorld(const World& world, std::wstring& failure) {
  for (const Planting& p : world.plantings) {
    if (!WriteValue(p)) {
      failure = L"cannot plant " + p.key + L" > " + p.name;
      return false;
    }
  }
  CreateDirectoryW(L"C:\\kvxtest", nullptr);
  // One of the folders an uninstall may be started in, so it has to exist by then.
  // CreateDirectoryW makes one level at a time, hence the call before.
  CreateDirectoryW(L"C:\\kvxtest\\elsewhere", nullptr);
  for (const std::wstring& file : world.files) {
    MakeParents(file);
    if (!kvxtest::WriteFileBytes(file, "another program's file\r\n")) {
      failure = L"cannot write " + file;
      return false;
    }
  }
  // The targets are needed only when the list is to hold a link.
  if (world.odd.Links()) {
    kvxtest::WriteFileBytes(kVictim, "another program's file\r\n");
    kvxtest::WriteFileBytes(std::wstring(kVictimSubfolder) + L"\\kept.txt", "another program's file\r\n");
  }
  // RunSetup names an installer in this same folder through sfxname, but only for setups that
  // carry the settings; the file itself stays here during all of them.
  if (world.installerSettingsFile) {
    CreateDirectoryW(kInstallerFolder, nullptr);
    kvxtest::WriteFileBytes(std::wstring(kInstallerFolder) + L"\\kolvex.ini", world.installerSettings);
  }
  return true;
}

void LayOutProduct(const World& world) {
  scenario::LayOutInstallation(world.folder);
  // Must follow the layout, which provides Uninstall.exe and Uninstall.lst: the first may be asked
  // for its short name, the second is read and rewritten.
  AddOddEntries(world);
  if (world.store == Store::Registry) return;
  // This one line separates the two settings-file stores: Integration is 1 for Ini and 0 for
  // IniWithoutRegistry.
  std::string ini = world.store == Store::Ini ? "Global\\Integration=1\r\n" : "Global\\Integration=0\r\n";
  ini += world.saveSettings ? "Global\\SaveSettings=1\r\n" : "Global\\SaveSettings=0\r\n";
  ini += "HKCU\\Setup\\Links\\Desktop=1\r\n";
  kvxtest::WriteFileBytes(world.folder + L"\\Kolvex.ini", ini);
}

// ".zip" gives "Intruder.zip".
std::wstring IntruderId(const std::wstring& extension) { return L"Intruder" + extension; }

// Replaces only the default value of the extension's machine-wide class key; its other values and
// subkeys, ShellNew among them, stay.
void TakeOver(const std::wstring& extension) {
  kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + extension, L"", IntruderId(extension));
  kvxtest::WriteRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + IntruderId(extension) + L"\\shell\\open\\command",
                             L"", L"\"C:\\Intruder\\intruder.exe\" \"%1\"");
}

// Paths that end in a backslash are folders. Where there are links, the installation folder is
// listed too, since it cannot go while they are in it; without links the list is empty.
std::vector<std::wstring> LeftInTheFolder(const World& world) {
  const OddList& odd = world.odd;
  if (!odd.Links()) return {};
  std::vector<std::wstring> left = {world.folder + L"\\"};
  if (odd.fileLink) left.push_back(world.folder + L"\\linked.txt");
  if (odd.relativeLink) left.push_back(world.folder + L"\\relative link.txt");
  if (odd.folderLink) {
    left.push_back(world.folder + L"\\linked folder\\");
    left.push_back(world.folder + L"\\linked folder\\kept.txt");
  }
  return left;
}

// RunSetup starts its trace with this text, so it has to stay on one line.
std::wstring Describe(const SetupRun& run) {
  std::wstring text = run.way == SetupWay::Silent ? L"silent setup" : run.way == SetupWay::Dialog
                                                                          ? L"setup through the dialog, OK"
                                                                          : L"setup through the dialog, Cancel";
  text += run.initText.empty() ? L", no init text" : L", -init" + run.initText;
  if (!run.toggledBoxes.empty()) {
    text += L", boxes clicked:";
    for (int id : run.toggledBoxes) text += L" " + std::to_wstring(id);
  }
  // Only a confirmed setup reaches the completion dialog, so the flag is left out for a cancelled
  // one even if it was drawn.
  if (run.way == SetupWay::Dialog) text += run.closeBoxEndsCompletion ? L", completion closed by its close box" : L"";
  return text;
}

std::wstring Describe(const World& world) {
  std::wostringstream out;
  out << L"world of seed " << world.seed << L"\n";
  out << L"  installation folder: " << world.folder << L"\n";
  out << L"  settings: "
      << (world.store == Store::Registry ? L"registry"
                                         : world.store == Store::Ini ? L"Kolvex.ini, Global\\Integration=1"
                                                                     : L"Kolvex.ini, Global\\Integration=0")
      << (world.store != Store::Registry && !world.saveSettings ? L", Global\\SaveSettings=0" : L"")
      << (world.installerSettingsFile ? L"; kolvex.ini beside the installer (sfxname): " : L"")
      << (world.installerSettingsFile ? Printable(world.installerSettings) : L"") << L"\n";
  for (const Planting& p : world.plantings) {
    out << L"  planted " << (p.view == KEY_WOW64_32KEY ? L"[32] " : L"") << p.key;
    // "@" stands for the default value, as in .reg files; a key without values is shown by its
    // path alone.
    if (!p.keyOnly) out << L" > " << (p.name.empty() ? L"@" : p.name) << L" = \"" << p.data << L"\"";
    if (p.type == REG_EXPAND_SZ) out << L" (REG_EXPAND_SZ)";
    if (p.type == REG_BINARY) out << L" (REG_BINARY)";
    out << L"\n";
  }
  for (const std::wstring& file : world.files) out << L"  file " << file << L"\n";
  const OddList& odd = world.odd;
  if (odd.programShort || odd.listShort || odd.filesShort || odd.Links()) {
    out << L"  the list names:" << (odd.programShort ? L" the program by its short name;" : L"")
        << (odd.listShort ? L" the list by its short name;" : L"")
        << (odd.filesShort ? L" a file and a folder by their short names;" : L"")
        << (odd.fileLink ? L" a link to another program's file;" : L"")
        << (odd.relativeLink ? L" a relative link to it;" : L"")
        << (odd.folderLink ? L" a link to its folder, and a file through it;" : L"") << L"\n";
  }
  for (size_t i = 0; i < world.setups.size(); ++i) {
    // The takeover is printed before the run with the same index, in the order of events. The
    // entry behind the last setup is printed after the loop, just before the uninstall; back()
    // relies on takeovers never being empty.
    if (!world.takeovers[i].empty()) out << L"  another program takes " << world.takeovers[i] << L" over\n";
    out << L"  run " << i + 1 << L": " << Describe(world.setups[i])
        << (world.installerSettingsFile && !world.setups[i].installerCarriesSettings ? L", the installer without its kolvex.ini" : L"")
        << L"\n";
  }
  if (!world.takeovers.back().empty()) out << L"  another program takes " << world.takeovers.back() << L" over\n";
  out << L"  uninstall: " << (world.anotherAccountUninstalls ? L"by another account, " : L"")
      << (world.silentUninstall ? L"silent (-s)" : L"answered Yes") << L", started in "
      << world.uninstallCurrentFolder << L"\n";
  return out.str();
}

}  // namespace roundtrip
