#pragma once
// Links as Wine shows them: symbolic links of the host's file system below the prefix, made
// there by the host's own ln. Wine 8 makes no link itself (CreateSymbolicLinkW returns TRUE
// and makes nothing, junctions cannot be made), and it shows a host link to a file as a plain
// file and one to a folder as a junction.
#include <string>

namespace scenario {

// Makes the link folder\name that holds target: a relative target ("..\x.txt") as written, an
// absolute Windows path as the host's path of it. False when there is no host to make it (not
// under Wine) or it did not appear.
bool MakeHostLink(const std::wstring& folder, const std::wstring& name, const std::wstring& target);

}  // namespace scenario
