#pragma once
// Registry snapshots as text, and the difference of two snapshots (or of any two line lists,
// such as file listings added to a snapshot).
#include <string>
#include <vector>

namespace kvxtest {

// Every key below each root with all its values, in both registry views, one line per key and
// per value, sorted. Roots are written "HKCU\Software\Kolvex", "HKLM\Software\Classes\.kvx";
// "HKCR\..." is taken as HKLM\Software\Classes (see SplitKeyPath).
std::wstring SnapshotRegistry(const std::vector<std::wstring>& roots);
// The non-empty lines of a snapshot (or of any text), in their order.
std::vector<std::wstring> SnapshotLines(const std::wstring& text);
// The lines only in a ("- ...") and only in b ("+ ..."), empty when both are equal.
std::wstring DiffSnapshots(const std::wstring& a, const std::wstring& b);

}  // namespace kvxtest
