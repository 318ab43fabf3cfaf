/*
 * Turns registry trees into sorted text, with a line for each key and value it reads, and compares
 * two such texts. SnapshotRegistry resolves each root path, opens it in one or two registry views
 * and hands the open key to SnapshotKey, which walks down recursively and appends to one shared
 * vector of lines. A key that cannot be opened or measured becomes a line with its error code,
 * except for a missing root. DiffSnapshots works on the texts alone, so either side may be a
 * stored or handwritten snapshot.
 */
#include "tests/support/snapshot.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "core/handles.h"
#include "tests/support/registry.h"

namespace kvxtest {

namespace {

// The 32-bit view differs only below HKLM\Software.
bool HasTwoViews(HKEY root, const std::wstring& subKey) {
  const std::wstring software = L"Software\\";
  // The added backslash makes the prefix test end at a whole key name: "Software" and
  // "software\Foo" match, "SoftwareX" does not.
  const std::wstring path = subKey + L"\\";
  return root == HKEY_LOCAL_MACHINE && path.size() >= software.size() &&
         CompareStringOrdinal(path.c_str(), static_cast<int>(software.size()), software.c_str(),
                              static_cast<int>(software.size()), TRUE) == CSTR_EQUAL;
}

// " 00 7f ff": each byte after a blank, nothing for no data.
std::wstring Hex(const BYTE* data, DWORD size) {
  std::wstring text;
  // Room for a blank, two hex digits and the terminator.
  wchar_t piece[4];
  for (DWORD i = 0; i < size; ++i) {
    swprintf(piece, ARRAYSIZE(piece), L" %02x", data[i]);
    text += piece;
  }
  return text;
}

// Text with quotes, backslashes and control characters escaped, so one value stays one line.
std::wstring Quoted(const wchar_t* text, size_t length) {
  std::wstring result = L"\"";
  for (size_t i = 0; i < length; ++i) {
    wchar_t c = text[i];
    if (c == L'"' || c == L'\\') {
      result += L'\\';
      result += c;
    } else if (c < 0x20) {
      wchar_t escape[8];
      swprintf(escape, ARRAYSIZE(escape), L"\\x%02x", static_cast<unsigned>(c));
      result += escape;
    } else {
      result += c;
    }
  }
  return result + L"\"";
}

// Gives one line of text for a value's data, of which only the first size bytes count; the buffer
// may be longer. Data that does not fit its type is still shown, as a type number and raw bytes.
std::wstring DescribeValue(DWORD type, const std::vector<BYTE>& data, DWORD size) {
  const wchar_t* text = reinterpret_cast<const wchar_t*>(data.data());
  size_t units = size / sizeof(wchar_t);
  wchar_t number[64];
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // The stored terminator is not part of the text; a missing one is shown as it is.
      size_t length = units;
      // Only one terminator is dropped, so any further one shows up as \x00 and stays visible in a
      // diff.
      if (length > 0 && text[length - 1] == L'\0') --length;
      std::wstring result = type == REG_SZ ? L"REG_SZ " : L"REG_EXPAND_SZ ";
      result += Quoted(text, length);
      if (size % sizeof(wchar_t) != 0) result += L" (odd size " + std::to_wstring(size) + L")";
      return result;
    }
    case REG_DWORD:
      // A wrong size falls through to the raw form below: a REG_DWORD holding just 01 00 reads
      // "type 4 01 00".
      if (size != 4) break;
      swprintf(number, ARRAYSIZE(number), L"REG_DWORD %lu (0x%08lx)", *reinterpret_cast<const DWORD*>(data.data()),
               *reinterpret_cast<const DWORD*>(data.data()));
      return number;
    case REG_QWORD:
      if (size != 8) break;
      swprintf(number, ARRAYSIZE(number), L"REG_QWORD %llu (0x%016llx)",
               *reinterpret_cast<const unsigned long long*>(data.data()),
               *reinterpret_cast<const unsigned long long*>(data.data()));
      return number;
    case REG_MULTI_SZ: {
      std::wstring result = L"REG_MULTI_SZ [";
      size_t start = 0;
      bool first = true;
      // Strings end at each terminator; the list ends at an empty string or the data's end.
      while (start < units) {
        size_t end = start;
        while (end < units && text[end] != L'\0') ++end;
        // Only an empty string at the very end of the data closes the list. For a, 0, 0 the second
        // round starts at unit 2 of 3 and stops, giving ["a"]; for a, 0, 0, b, 0 the empty string
        // has data behind it and is listed, giving ["a", "", "b"].
        if (end == start && end + 1 >= units) break;
        if (!first) result += L", ";
        result += Quoted(text + start, end - start);
        first = false;
        start = end + 1;
      }
      return result + L"]";
    }
    case REG_BINARY:
      return L"REG_BINARY" + Hex(data.data(), size);
    case REG_NONE:
      return L"REG_NONE" + Hex(data.data(), size);
    default:
      break;
  }
  swprintf(number, ARRAYSIZE(number), L"type %lu", type);
  return number + Hex(data.data(), size);
}

// Appends the line of this key, then its values, then its subkeys depth first. The mark goes in
// front of every line to tell the views apart, and view must be the one the key was opened with.
void SnapshotKey(HKEY key, const std::wstring& name, REGSAM view, const std::wstring& mark,
                        std::vector<std::wstring>& lines) {
  lines.push_back(mark + name);
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxData = 0;
  LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                 &maxValueName, &maxData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) {
    lines.push_back(mark + name + L" (cannot read: error " + std::to_wstring(status) + L")");
    return;
  }
  std::vector<wchar_t> valueName(maxValueName + 2);
  // The four extra bytes keep the buffer from being empty, so the call below gets a real pointer
  // even when no value has data.
  std::vector<BYTE> data(maxData + 4);
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(valueName.size());
    DWORD size = static_cast<DWORD>(data.size()) - 4;
    DWORD type = 0;
    status = RegEnumValueW(key, i, valueName.data(), &nameLength, nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      // A value grew since the key was measured: measure again.
      valueName.resize(valueName.size() * 2 + 256);
      data.resize(data.size() * 2 + 256);
      // Repeats the same index with the larger buffers. At index 0 the unsigned counter wraps
      // around and the loop's increment brings it back to 0.
      --i;
      continue;
    }
    if (status != ERROR_SUCCESS) break;
    // Clears what a longer value read earlier left behind this one's data.
    std::fill(data.begin() + size, data.end(), 0);
    // The unnamed default value is a bare @, so a value really named @ stays distinct as "@" in
    // quotes.
    std::wstring shown = nameLength == 0 ? L"@" : Quoted(valueName.data(), nameLength);
    lines.push_back(mark + name + L" > " + shown + L" = " + DescribeValue(type, data, size));
  }
  // Key names have at most 255 characters, so 256 units hold any name, even one added after the
  // key was measured.
  std::vector<wchar_t> subName(maxSubKey + 2 > 256 ? maxSubKey + 2 : 256);
  // All names are gathered before the first descent, so the enumeration by index is finished
  // before any subkey is opened.
  std::vector<std::wstring> children;
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(subName.size());
    status = RegEnumKeyExW(key, i, subName.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    children.emplace_back(subName.data(), length);
  }
  for (const std::wstring& child : children) {
    UniqueHkey sub;
    // The view flag is passed again at each level so that the whole walk stays in one view.
    status = RegOpenKeyExW(key, child.c_str(), 0, KEY_READ | view, sub.put());
    if (status != ERROR_SUCCESS) {
      lines.push_back(mark + name + L"\\" + child + L" (cannot open: error " + std::to_wstring(status) + L")");
      continue;
    }
    SnapshotKey(sub.get(), name + L"\\" + child, view, mark, lines);
  }
}

// Duplicates are kept here, so a line found twice on one side and once on the other counts as a
// difference.
std::vector<std::wstring> SortedLines(const std::wstring& text) {
  std::vector<std::wstring> lines = SnapshotLines(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

// Splits text at line feeds, dropping a carriage return before each and skipping empty lines; the
// last line needs no line feed. "a\r\n\r\nb" gives a and b.
std::vector<std::wstring> SnapshotLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The result does not depend on the order of the roots or of the registry's enumeration. An
// unknown root adds a line of its own and the others are still read.
std::wstring SnapshotRegistry(const std::vector<std::wstring>& roots) {
  std::vector<std::wstring> lines;
  for (const std::wstring& rootPath : roots) {
    std::wstring hiveName, subKey;
    HKEY root = nullptr;
    if (!SplitKeyPath(rootPath, root, subKey, &hiveName)) {
      lines.push_back(L"(unknown root " + rootPath + L")");
      continue;
    }
    std::wstring name = subKey.empty() ? hiveName : hiveName + L"\\" + subKey;
    bool bothViews = HasTwoViews(root, subKey);
    struct View {
      REGSAM sam;
      const wchar_t* mark;
    };
    // Both views are named explicitly, so the result is the same whether the calling program is
    // 32-bit or 64-bit.
    const View views[] = {{KEY_WOW64_64KEY, L""}, {KEY_WOW64_32KEY, L"[32] "}};
    for (const View& view : views) {
      if (view.sam == KEY_WOW64_32KEY && !bothViews) continue;
      UniqueHkey key;
      LONG status = RegOpenKeyExW(root, subKey.empty() ? nullptr : subKey.c_str(), 0, KEY_READ | view.sam, key.put());
      if (status == ERROR_FILE_NOT_FOUND) continue;  // a missing root gives no lines
      if (status != ERROR_SUCCESS) {
        lines.push_back(view.mark + name + L" (cannot open: error " + std::to_wstring(status) + L")");
        continue;
      }
      SnapshotKey(key.get(), name, view.sam, view.mark, lines);
    }
  }
  std::sort(lines.begin(), lines.end());
  // Roots that overlap, such as a key and its parent, yield the same lines twice; sorting has put
  // them side by side for unique.
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\n";
  return text;
}

// Returns an empty text when both sides hold the same lines in whatever order. A changed value
// appears as its old line with "- " and its new line with "+ ".
std::wstring DiffSnapshots(const std::wstring& a, const std::wstring& b) {
  std::vector<std::wstring> before = SortedLines(a), after = SortedLines(b);
  std::wstring diff;
  size_t i = 0, j = 0;
  // A merge of the two sorted lists keeps the lines of one key together.
  while (i < before.size() || j < after.size()) {
    // The smaller head line cannot occur in the rest of the other list, so it exists on this side
    // only. With A, B before and B, C after, A is removed, B is skipped as equal and C is added.
    // The end checks come first to keep both indexes in range.
    if (j == after.size() || (i < before.size() && before[i] < after[j])) {
      diff += L"- " + before[i++] + L"\n";
    } else if (i == before.size() || after[j] < before[i]) {
      diff += L"+ " + after[j++] + L"\n";
    } else {
      ++i;
      ++j;
    }
  }
  return diff;
}

}  // namespace kvxtest
