#pragma once
// What one setup wrote, as the setup benchmark's floor program makes it again: registry keys
// and values, folders, plain files and shortcuts. Kept as a UTF-8 text file, one record a
// line, tab-separated (tabs, line ends and backslashes in fields escaped):
//   K <view 64|32> <key path> <created 1|0>    a key (0: it existed, only values were added)
//   V <name> <type> <data in hex>              a value of the key above ("" is the default)
//   D <path>                                   a folder
//   F <path> <bytes in hex>                    a file
//   L <path> <target> <arguments> <working folder> <description> <icon> <icon index>
#include <windows.h>

#include <string>
#include <vector>

namespace benchplan {

struct Value {
  std::wstring name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Key {
  REGSAM view = KEY_WOW64_64KEY;
  std::wstring path;  // "HKLM\Software\..."
  bool created = true;
  std::vector<Value> values;
};

struct File {
  std::wstring path;
  std::vector<BYTE> bytes;
};

struct Link {
  std::wstring path, target, arguments, workingFolder, description, iconPath;
  int iconIndex = 0;
};

struct Plan {
  std::vector<Key> keys;
  std::vector<std::wstring> folders;
  std::vector<File> files;
  std::vector<Link> links;
};

bool ReadPlan(const std::wstring& path, Plan& plan);
bool WritePlan(const std::wstring& path, const Plan& plan);

}  // namespace benchplan
