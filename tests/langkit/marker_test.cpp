// Where the marker may stand: check judges it with the program's own search, so the two agree
// at every offset near the end of the search and of its blocks, in either encoding, and a
// marker beyond the search is named with its byte and the search's reach.
#include <gtest/gtest.h>

#include "lang/language_file.h"
#include "tests/langkit/kit_support.h"
#include "tests/support/sandbox.h"

using namespace kittest;

namespace {

// Lines of filler (in the file's encoding) that end exactly at offset, then the marker and one
// translated record; the number of the marker's line goes to markerLine.
std::string FileWithMarkerAt(int64_t offset, bool utf16, int& markerLine) {
  const size_t unit = utf16 ? 2 : 1;
  std::string bytes = utf16 ? "\xFF\xFE" : "";
  const auto add = [&](const std::string& ascii) {
    for (char c : ascii) {
      bytes += c;
      if (utf16) bytes += '\0';
    }
  };
  markerLine = 1;
  const std::string line = std::string(60, 'x') + "\r\n";
  while (static_cast<int64_t>(bytes.size() + line.size() * unit) + 2 * static_cast<int64_t>(unit) <= offset) {
    add(line);
    ++markerLine;
  }
  add(std::string(static_cast<size_t>((offset - static_cast<int64_t>(bytes.size())) / static_cast<int64_t>(unit)), 'x'));
  add("***messages***\r\n3dbaad00=\"Abbrechen\"\r\n");
  return bytes;
}

std::wstring WithCommas(int64_t n) {
  std::wstring digits = std::to_wstring(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, L",");
  return digits;
}

TEST(Marker, CheckAndTheProgramAgreeWhereTheSearchEnds) {
  const int64_t reach = kMarkerReach;
  const int64_t lastBlock = 256 * 8160;  // where the program's last block begins
  const struct {
    bool utf16;
    int64_t offset;
  } cases[] = {
      {false, 8192 - 13}, {false, 8192 - 12}, {true, 8192 - 26}, {true, 8192 - 24}, {true, 8192 - 8},
      {false, lastBlock - 14}, {true, lastBlock - 2}, {true, lastBlock + 8166 - 8160},
      {false, reach - 14}, {false, reach - 13}, {false, reach - 1}, {false, reach}, {false, reach + 1},
      {true, reach - 26}, {true, reach - 2}, {true, reach}, {true, reach + 2},
  };
  const std::wstring file = kvxtest::MakeScratchFolder(L"marker") + L"\\uninstall.lng";
  for (const auto& c : cases) {
    SCOPED_TRACE((c.utf16 ? "UTF-16 marker at " : "single-byte marker at ") + std::to_string(c.offset));
    int markerLine = 0;
    ASSERT_TRUE(kvxtest::WriteFileBytes(file, FileWithMarkerAt(c.offset, c.utf16, markerLine)));
    LanguageTable table;
    ReadMessagesSection(table, file.c_str());
    wchar_t shown[64];
    Translate(table, L"Cancel", shown, 64, DialogKind, L"SETUPDLG");
    const bool loaded = IsLanguageFileLoaded(table);
    EXPECT_EQ(loaded, c.offset < reach);
    EXPECT_EQ(loaded ? L"Abbrechen" : L"Cancel", std::wstring(shown));

    const KitRun run = RunKit(L"check " + KitQuoted(ProgramPath()) + L" " + KitQuoted(file));
    const std::wstring beyond = L"error: line " + std::to_wstring(markerLine) + L": the marker begins at byte " +
                                WithCommas(c.offset) + L", and the program looks for it only where it begins within "
                                L"the first " + WithCommas(reach) + L" bytes of the file";
    if (loaded) {
      EXPECT_NE(std::wstring::npos, run.output.find(L", marker on line " + std::to_wstring(markerLine) + L".\r\n"))
          << run.output;
      EXPECT_EQ(1u, run.exitCode) << run.output;  // the other texts are left in English
      EXPECT_EQ(std::wstring::npos, run.output.find(L"error:")) << run.output;
    } else {
      EXPECT_EQ(2u, run.exitCode) << run.output;
      EXPECT_NE(std::wstring::npos, run.output.find(beyond)) << run.output;
    }
  }
}

}  // namespace
