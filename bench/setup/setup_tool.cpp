// setup_tool: the setup benchmark's bookkeeping around each timed run.
//   setup_tool snapshot <roots> <out>             registry and files below the roots (the
//                                                 sandbox's roots list), shortcuts with what they hold
//   setup_tool plan <before> <after> <plan>       what one real setup made, read back from the
//                                                 system, as the floor's plan; the change goes
//                                                 to <plan>.diff
//   setup_tool reset <plan>                       takes away what the plan names
//   setup_tool check <roots> <before> <expected>  exit 0 when the change since <before> is
//                                                 exactly <expected> ("-": no change)
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <set>
#include <sstream>

#include "bench/setup/plan.h"
#include "tests/support/sandbox.h"

namespace {

std::wstring Expand(const std::wstring& text) {
  wchar_t expanded[2048];
  DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded, 2048);
  return length > 0 && length <= 2048 ? std::wstring(expanded) : text;
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* end) {
  size_t length = wcslen(end);
  return text.size() >= length && _wcsicmp(text.c_str() + text.size() - length, end) == 0;
}

bool ReadLink(const std::wstring& path, benchplan::Link& out) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return false;
  }
  IPersistFile* file = nullptr;
  bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Load(path.c_str(), STGM_READ));
  if (ok) {
    wchar_t text[4][MAX_PATH * 2] = {};
    wchar_t icon[MAX_PATH * 2] = {};
    link->GetPath(text[0], MAX_PATH * 2, nullptr, SLGP_RAWPATH);
    link->GetArguments(text[1], MAX_PATH * 2);
    link->GetWorkingDirectory(text[2], MAX_PATH * 2);
    link->GetDescription(text[3], MAX_PATH * 2);
    link->GetIconLocation(icon, MAX_PATH * 2, &out.iconIndex);
    out.path = path;
    out.target = text[0];
    out.arguments = text[1];
    out.workingFolder = text[2];
    out.description = text[3];
    out.iconPath = icon;
  }
  if (file) file->Release();
  link->Release();
  return ok;
}

// The registry below the roots, and a line per file and folder below the folder roots; a
// shortcut also gets a line with what it holds.
std::wstring Snapshot(const std::wstring& rootsFile) {
  std::wstring roots;
  if (!kvxtest::ReadTextFile(rootsFile, roots)) return L"(cannot read " + rootsFile + L")\n";
  std::vector<std::wstring> registry, folders;
  std::wistringstream lines(roots);
  std::wstring line;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == L'\r' || line.back() == L' ')) line.pop_back();
    if (line.rfind(L"registry ", 0) == 0) registry.push_back(line.substr(9));
    if (line.rfind(L"folder ", 0) == 0) folders.push_back(Expand(line.substr(7)));
  }
  std::wstring snapshot = kvxtest::SnapshotRegistry(registry);
  for (const std::wstring& folder : folders) {
    for (const std::wstring& entry : kvxtest::ListTree(folder)) {
      std::wstring path = folder + L"\\" + entry;
      snapshot += L"file " + path + L"\n";
      benchplan::Link link;
      if (EndsWithNoCase(path, L".lnk") && ReadLink(path, link)) {
        snapshot += L"link " + path + L" = " + link.target + L" | " + link.arguments + L" | " + link.workingFolder +
                    L" | " + link.description + L" | " + link.iconPath + L"," + std::to_wstring(link.iconIndex) + L"\n";
      }
    }
  }
  return snapshot;
}

// "name" with the snapshot's escapes, or @ for the default value; false when malformed.
bool ParseValueName(const std::wstring& text, size_t& at, std::wstring& name) {
  name.clear();
  if (text.compare(at, 1, L"@") == 0) {
    ++at;
    return true;
  }
  if (text.compare(at, 1, L"\"") != 0) return false;
  for (++at; at < text.size(); ++at) {
    wchar_t c = text[at];
    if (c == L'"') {
      ++at;
      return true;
    }
    if (c == L'\\' && at + 1 < text.size()) {
      c = text[++at];
      if (c == L'x' && at + 2 < text.size()) {
        c = static_cast<wchar_t>(wcstoul(text.substr(at + 1, 2).c_str(), nullptr, 16));
        at += 2;
      }
    }
    name += c;
  }
  return false;
}

bool ReadValue(HKEY root, const std::wstring& subKey, REGSAM view, const std::wstring& name, benchplan::Value& value) {
  HKEY key;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  const wchar_t* valueName = name.empty() ? nullptr : name.c_str();
  LONG status = RegQueryValueExW(key, valueName, nullptr, &value.type, nullptr, &size);
  value.data.resize(size);
  if (status == ERROR_SUCCESS && size > 0) {
    status = RegQueryValueExW(key, valueName, nullptr, &value.type, value.data.data(), &size);
  }
  RegCloseKey(key);
  value.name = name;
  return status == ERROR_SUCCESS;
}

// One "+ " line of the registry part: a key, or a value read back from the registry.
bool PlanRegistryLine(const std::wstring& line, benchplan::Plan& plan) {
  REGSAM view = KEY_WOW64_64KEY;
  std::wstring rest = line;
  if (rest.rfind(L"[32] ", 0) == 0) {
    view = KEY_WOW64_32KEY;
    rest = rest.substr(5);
  }
  size_t arrow = rest.find(L" > ");
  std::wstring path = rest.substr(0, arrow);
  bool isValue = arrow != std::wstring::npos;
  if (plan.keys.empty() || plan.keys.back().path != path || plan.keys.back().view != view) {
    benchplan::Key key;
    key.view = view;
    key.path = path;
    key.created = !isValue;  // a value line first: the key was there before
    plan.keys.push_back(key);
  }
  if (!isValue) return true;
  size_t at = arrow + 3;
  std::wstring name;
  HKEY root;
  std::wstring subKey;
  benchplan::Value value;
  if (!ParseValueName(rest, at, name) || !kvxtest::SplitKeyPath(path, root, subKey) ||
      !ReadValue(root, subKey, view, name, value)) {
    return false;
  }
  plan.keys.back().values.push_back(value);
  return true;
}

bool PlanFileLine(const std::wstring& path, benchplan::Plan& plan) {
  if (!path.empty() && path.back() == L'\\') {
    plan.folders.push_back(path.substr(0, path.size() - 1));
    return true;
  }
  if (EndsWithNoCase(path, L".lnk")) {
    benchplan::Link link;
    if (!ReadLink(path, link)) return false;
    plan.links.push_back(link);
    return true;
  }
  std::string bytes;
  if (!kvxtest::ReadFileBytes(path, bytes)) return false;
  plan.files.push_back({path, std::vector<BYTE>(bytes.begin(), bytes.end())});
  return true;
}

int MakePlan(const std::wstring& beforeFile, const std::wstring& afterFile, const std::wstring& planFile) {
  std::wstring before, after;
  if (!kvxtest::ReadTextFile(beforeFile, before) || !kvxtest::ReadTextFile(afterFile, after)) return 2;
  std::wstring diff = kvxtest::DiffSnapshots(before, after);
  benchplan::Plan plan;
  int refused = 0;
  for (const std::wstring& line : kvxtest::SnapshotLines(diff)) {
    bool ok = true;
    if (line.rfind(L"- ", 0) == 0) {
      ok = false;  // setup changed or removed what was there: the floor makes additions only
    } else if (line.rfind(L"+ link ", 0) == 0) {
      continue;  // the shortcut's own line says it all
    } else if (line.rfind(L"+ file ", 0) == 0) {
      ok = PlanFileLine(line.substr(7), plan);
    } else {
      ok = PlanRegistryLine(line.substr(2), plan);
    }
    if (!ok) {
      fprintf(stderr, "setup_tool: cannot make this again: %ls\n", line.c_str());
      ++refused;
    }
  }
  if (refused > 0) return 1;
  std::sort(plan.folders.begin(), plan.folders.end());  // parents first
  if (!benchplan::WritePlan(planFile, plan) || !kvxtest::WriteTextFile(planFile + L".diff", diff)) return 2;
  return 0;
}

std::wstring Parent(const std::wstring& path) {
  size_t at = path.rfind(L'\\');
  return at == std::wstring::npos ? L"" : path.substr(0, at);
}

// Takes away what the plan names: values added to existing keys, the top keys of what was
// created, files, shortcuts, and folders deepest first. Missing things are no failure.
int Reset(const std::wstring& planFile) {
  benchplan::Plan plan;
  if (!benchplan::ReadPlan(planFile, plan)) return 2;
  std::set<std::pair<REGSAM, std::wstring>> created;
  for (const benchplan::Key& key : plan.keys) {
    if (key.created) created.insert({key.view, key.path});
  }
  int failed = 0;
  for (const benchplan::Key& key : plan.keys) {
    HKEY root, opened;
    std::wstring subKey;
    if (!kvxtest::SplitKeyPath(key.created ? Parent(key.path) : key.path, root, subKey)) return 2;
    if (key.created && created.count({key.view, Parent(key.path)})) continue;  // goes with its parent
    LONG status = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_ALL_ACCESS | key.view, &opened);
    if (status == ERROR_FILE_NOT_FOUND) continue;
    if (status != ERROR_SUCCESS) {
      ++failed;
      continue;
    }
    if (key.created) {
      status = RegDeleteTreeW(opened, key.path.substr(key.path.rfind(L'\\') + 1).c_str());
      failed += status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : 1;
    } else {
      for (const benchplan::Value& value : key.values) {
        status = RegDeleteValueW(opened, value.name.empty() ? nullptr : value.name.c_str());
        failed += status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : 1;
      }
    }
    RegCloseKey(opened);
  }
  auto gone = [](BOOL done) { return done || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND; };
  for (const benchplan::File& file : plan.files) failed += gone(DeleteFileW(file.path.c_str())) ? 0 : 1;
  for (const benchplan::Link& link : plan.links) failed += gone(DeleteFileW(link.path.c_str())) ? 0 : 1;
  for (auto folder = plan.folders.rbegin(); folder != plan.folders.rend(); ++folder) {
    failed += gone(RemoveDirectoryW(folder->c_str())) ? 0 : 1;
  }
  if (failed > 0) fprintf(stderr, "setup_tool: %d things of the plan could not be taken away\n", failed);
  return failed > 0 ? 1 : 0;
}

// The installed-programs entry's EstimatedSize counts the program file too, whose size differs
// from build to build: two builds' changes are compared without its number.
std::wstring WithoutProgramSize(std::wstring text) {
  const std::wstring marker = L"> \"EstimatedSize\" = REG_DWORD ";
  for (size_t at = text.find(marker); at != std::wstring::npos; at = text.find(marker, at + 1)) {
    const size_t start = at + marker.size();
    text.replace(start, text.find(L'\n', start) - start, L"(size)");
  }
  return text;
}

int Check(const std::wstring& rootsFile, const std::wstring& beforeFile, const std::wstring& expectedFile) {
  std::wstring before, expected;
  if (!kvxtest::ReadTextFile(beforeFile, before)) return 2;
  if (expectedFile != L"-" && !kvxtest::ReadTextFile(expectedFile, expected)) return 2;
  expected = WithoutProgramSize(expected);
  std::wstring change = WithoutProgramSize(kvxtest::DiffSnapshots(before, Snapshot(rootsFile)));
  if (change == expected) return 0;
  // the lines of the two changes that differ, marked as in a diff of the diffs (the first 40)
  std::wstring differ = kvxtest::DiffSnapshots(expected, change);
  size_t cut = 0;
  for (int lines = 0; lines < 40 && cut != std::wstring::npos; ++lines) cut = differ.find(L'\n', cut + 1);
  if (cut != std::wstring::npos) differ = differ.substr(0, cut + 1) + L"...\n";
  fprintf(stderr, "setup_tool: the change is not the expected one (- expected only, + found only):\n%ls", differ.c_str());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  std::wstring mode = argc > 1 ? argv[1] : L"";
  int result = 2;
  if (mode == L"snapshot" && argc == 4) {
    result = kvxtest::WriteTextFile(argv[3], Snapshot(argv[2])) ? 0 : 2;
  } else if (mode == L"plan" && argc == 5) {
    result = MakePlan(argv[2], argv[3], argv[4]);
  } else if (mode == L"reset" && argc == 3) {
    result = Reset(argv[2]);
  } else if (mode == L"check" && argc == 5) {
    result = Check(argv[2], argv[3], argv[4]);
  } else {
    fprintf(stderr, "usage: setup_tool snapshot <roots> <out> | plan <before> <after> <plan> | reset <plan> |"
                    " check <roots> <before> <expected or ->\n");
  }
  CoUninitialize();
  return result;
}
