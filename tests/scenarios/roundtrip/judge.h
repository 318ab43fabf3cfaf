#pragma once
// What the round trip compares, and what of a difference the removal may leave on purpose.
#include <string>
#include <vector>

namespace roundtrip {

// Both registry views of HKLM\Software, HKCU\Software and the Session Manager, and the files
// below the folders where setup, the other programs and the runs write. Sorted lines.
std::wstring SnapshotWorld();

// The expected world moves on with another program's takeover of an extension: its class key
// then names the intruder's program id, which the intruder registers.
void ExpectTakeover(std::wstring& reference, const std::wstring& extension);

// The difference between the expected world and the world after the uninstall, with the lines
// that the removal leaves on purpose taken out (each only where its condition holds).
struct Judgement {
  std::wstring unexplained;  // "- " and "+ " lines, one a line
  std::wstring allowed;      // the allowed lines, each followed by its reason
};
// kept: files and folders of the world that stay where the product was (the links it planted in
// the installation folder, LeftInTheFolder), allowed as they are.
Judgement Judge(const std::wstring& reference, const std::wstring& after, const std::vector<std::wstring>& kept = {});

// A short name for each kind of unexplained difference, for grouping failures ("earlier owner
// lost", "product key left", ...), joined by "; ".
std::wstring Causes(const std::wstring& unexplained);

bool UnderWine();
std::wstring TempFolder();  // without the trailing backslash

}  // namespace roundtrip
