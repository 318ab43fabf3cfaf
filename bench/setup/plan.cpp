/*
 * Turns a Plan into tab-separated text and back, so that one program can record a setup and
 * another can repeat it. Writing goes from the structs through Line, which escapes and joins the
 * fields, to a single UTF-8 conversion and write. Reading runs the other way: the whole file is
 * decoded, cut into lines, split and unescaped by Fields, and handed to ReadRecord, which checks
 * the field count and appends to the Plan. The order of lines carries meaning, because a value
 * belongs to the key read last before it.
 */
#include "bench/setup/plan.h"

#include <cwchar>

namespace benchplan {

namespace {

// The backslash has to be doubled as well: the path C:\new is stored as C:\\new, as otherwise its
// \n would come back as a line end.
std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\\') {
      out += L"\\\\";
    } else if (c == L'\t') {
      out += L"\\t";
    } else if (c == L'\n') {
      out += L"\\n";
    } else if (c == L'\r') {
      out += L"\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Works in one pass from the left, so \\n gives a backslash and an n, not a line end. Any other
// escaped character stands for itself, and a lone backslash at the end is kept.
std::wstring Unescape(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    wchar_t c = text[++i];
    out += c == L't' ? L'\t' : c == L'n' ? L'\n' : c == L'r' ? L'\r' : c;
  }
  return out;
}

std::wstring Hex(const std::vector<BYTE>& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out;
  for (BYTE b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Empty text is valid and gives no bytes. An odd length is refused, and so is a pair like 1g,
// where wcstoul stops after the first digit and end falls short of pair + 2.
bool FromHex(const std::wstring& text, std::vector<BYTE>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    wchar_t pair[3] = {text[i], text[i + 1], 0};
    wchar_t* end = nullptr;
    unsigned long b = wcstoul(pair, &end, 16);
    if (end != pair + 2) return false;
    bytes.push_back(static_cast<BYTE>(b));
  }
  return true;
}

// Splits before unescaping, since a raw tab can then be nothing but a separator. Empty fields are
// kept, also at the end of the line, so the counts in ReadRecord hold. The result has at least one
// field, which lets ReadRecord use f[0] unchecked.
std::vector<std::wstring> Fields(const std::wstring& line) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find(L'\t', start);
    fields.push_back(Unescape(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start)));
    if (tab == std::wstring::npos) return fields;
    start = tab + 1;
  }
}

// The first field must not be empty, because an empty line is the sign that no tab is due yet;
// callers pass the record letter there. Later empty fields keep their tabs: a default value of
// type 1 without data becomes V, two tabs, 1 and a tab.
std::wstring Line(std::initializer_list<std::wstring> fields) {
  std::wstring line;
  for (const std::wstring& field : fields) line += (line.empty() ? L"" : L"\t") + Escape(field);
  return line + L"\n";
}

bool ReadUtf8(const std::wstring& path, std::wstring& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof(buffer), &read, nullptr) != FALSE) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  if (!ok) return false;
  // Converted in one piece after reading, because a character of several bytes may lie across two
  // blocks. An empty file gives empty text and success.
  int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  text.assign(length > 0 ? length : 0, L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
  return true;
}

// The sizes compared include the record letter. An unknown letter or a wrong count returns false,
// which makes ReadPlan give up.
bool ReadRecord(const std::vector<std::wstring>& f, Plan& plan) {
  const std::wstring& kind = f[0];
  if (kind == L"K" && f.size() == 4) {
    Key key;
    key.view = f[1] == L"32" ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    key.path = f[2];
    key.created = f[3] == L"1";
    plan.keys.push_back(key);
    return true;
  }
  // A value line does not name its key, so one that comes before any key is refused.
  if (kind == L"V" && f.size() == 4 && !plan.keys.empty()) {
    Value value;
    value.name = f[1];
    value.type = static_cast<DWORD>(wcstoul(f[2].c_str(), nullptr, 10));
    if (!FromHex(f[3], value.data)) return false;
    plan.keys.back().values.push_back(value);
    return true;
  }
  if (kind == L"D" && f.size() == 2) {
    plan.folders.push_back(f[1]);
    return true;
  }
  if (kind == L"F" && f.size() == 3) {
    File file;
    file.path = f[1];
    if (!FromHex(f[2], file.bytes)) return false;
    plan.files.push_back(file);
    return true;
  }
  if (kind == L"L" && f.size() == 8) {
    // Filled by position: the fields must stay in the order in which Link declares its members and
    // WritePlan writes them.
    Link link = {f[1], f[2], f[3], f[4], f[5], f[6], _wtoi(f[7].c_str())};
    plan.links.push_back(link);
    return true;
  }
  return false;
}

}  // namespace

// Appends to the plan without clearing it, so callers pass an empty one. On failure the records
// read before the bad line stay in it. The last line may lack its line end.
bool ReadPlan(const std::wstring& path, Plan& plan) {
  std::wstring text;
  if (!ReadUtf8(path, text)) return false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (!ReadRecord(Fields(line), plan)) return false;
  }
  return true;
}

bool WritePlan(const std::wstring& path, const Plan& plan) {
  std::wstring text;
  for (const Key& key : plan.keys) {
    text += Line({L"K", key.view == KEY_WOW64_32KEY ? L"32" : L"64", key.path, key.created ? L"1" : L"0"});
    for (const Value& value : key.values) text += Line({L"V", value.name, std::to_wstring(value.type), Hex(value.data)});
  }
  // Folders keep the caller's order, and parents must come first because setup_floor creates them
  // one by one in file order.
  for (const std::wstring& folder : plan.folders) text += Line({L"D", folder});
  for (const File& file : plan.files) text += Line({L"F", file.path, Hex(file.bytes)});
  for (const Link& l : plan.links) {
    text += Line({L"L", l.path, l.target, l.arguments, l.workingFolder, l.description, l.iconPath,
                  std::to_wstring(l.iconIndex)});
  }
  int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(length > 0 ? length : 0, '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  // CloseHandle stands first so that the file is closed even when the write failed.
  return CloseHandle(file) && ok;
}

}  // namespace benchplan
