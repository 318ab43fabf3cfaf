/*
 * Measures the translated texts of the dialogs against the room their controls get and reports
 * those that would be cut. For each dialog, CheckDialog creates two hidden copies, one
 * untranslated and one translated; Subjects pairs their controls by position, taking the text from
 * the translated copy and the key and size from the other. ReportCut scales that size by the
 * file's percentages, measures, and looks for a width that fits. Cut texts become warnings, and a
 * line per dialog goes into a section of the report.
 */
#include "langkit/layout_check.h"

#include <cstdint>

#include "core/handles.h"
#include "langkit/dialog_walk.h"
#include "langkit/program_tables.h"
#include "langkit/text_measure.h"

namespace {

constexpr int kLargestPercent = 300;

// The dialog translation counts a control's width as right - left + 1 before it scales it.
int Scaled(int size, int percent, bool scaled) {
  // At 120 percent a size of 75 becomes 76 * 120 / 100 = 91, with the fraction dropped; unscaled
  // it stays 75.
  return scaled ? static_cast<int>((static_cast<int64_t>(size) + 1) * percent / 100) : size;
}

struct Geometry {
  int width = 0;
  int height = 0;
};

Geometry SizeOf(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// One measured text: where it is, how it is drawn, and its size in the untranslated dialog.
struct Subject {
  HWND control = nullptr;  // null: the caption
  ControlKind kind = ControlKind::Caption;
  HFONT font = nullptr;
  std::wstring text;
  std::wstring place;
  std::wstring key;
  Geometry base;
};

Lack LackAt(const Subject& s, int x, int y) {
  // Scaling depends on the pair: at 100*110 the width is scaled too, so 75 becomes 76.
  const bool scaled = !(x == 100 && y == 100);
  // A caption follows its own rule: the client width without the added 1, and no height.
  if (s.control == nullptr) return MeasureCaption(s.text, scaled ? static_cast<int>(int64_t(s.base.width) * x / 100) : s.base.width);
  return MeasureControlText(s.control, s.kind, s.font, s.text, Scaled(s.base.width, x, scaled),
                            Scaled(s.base.height, y, scaled));
}

// The smallest width percentage, at the file's height percentage, that fits the text; 0 when
// none up to 300 does.
int SmallestWidthPercent(const Subject& s, int x, int y) {
  // Starts at the file's own percentage, so a narrower dialog is never proposed. Going up by one
  // makes the first hit the smallest: from 100, a text that first fits at 118 gives 118.
  for (int candidate = x; candidate <= kLargestPercent; ++candidate)
    if (!LackAt(s, candidate, y).Cut()) return candidate;
  return 0;
}

std::wstring Percentages(int x, int y) { return std::to_wstring(x) + L"*" + std::to_wstring(y); }

struct DialogResult {
  int neededX = 0;     // the smallest width percentage that fits every text of the dialog
  bool hopeless = false;
};

void ReportCut(const Subject& s, int x, int y, const std::map<std::wstring, int>& lines, DialogResult& result,
               Report& report) {
  const Lack lack = LackAt(s, x, y);
  if (!lack.Cut()) return;
  std::wstring sentence = s.place + L" \"" + s.text + L"\" would be cut: it lacks ";
  if (lack.width > 0) sentence += std::to_wstring(lack.width) + L" pixels of width";
  if (lack.width > 0 && lack.height > 0) sentence += L" and ";
  if (lack.height > 0) sentence += std::to_wstring(lack.height) + L" pixels of height";
  const int fits = SmallestWidthPercent(s, x, y);
  if (fits > 0) {
    sentence += L"; the size record " + Percentages(fits, y) + L" fits it.";
    // The largest need wins: after texts that need 112 and 125 percent, neededX is 125.
    if (fits > result.neededX) result.neededX = fits;
  } else {
    sentence += L"; no size record up to " + Percentages(kLargestPercent, y) + L" fits it: shorten the text.";
    result.hopeless = true;
  }
  const auto line = lines.find(s.key);
  report.Warning(line == lines.end() ? 0 : line->second, sentence);
}

// The key is made from the English text, so callers pass the untranslated window's text; a
// translated one would give another key and miss its record line.
std::wstring KeyOf(const wchar_t* dialog, const std::wstring& english) {
  wchar_t key[10];
  TranslationKey(DialogKind, dialog, english.c_str(), key);
  return key;
}

// The texts of the dialog as the program shows them, each beside its untranslated control.
std::vector<Subject> Subjects(const wchar_t* name, HWND base, HWND shown, HFONT boldFont) {
  std::vector<Subject> subjects;
  RECT client = {};
  GetClientRect(base, &client);
  Subject caption;
  caption.text = WindowText(shown);
  caption.place = PlaceName(name, ControlKind::Caption, -1);
  caption.key = KeyOf(name, WindowText(base));
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  caption.base = {client.right, client.bottom};
  if (!caption.text.empty()) subjects.push_back(caption);
  const std::vector<HWND> baseChildren = DialogChildren(base);
  const std::vector<HWND> shownChildren = DialogChildren(shown);
  // Position is enough to pair the controls because both dialogs are made from the same module and
  // name; the shorter list ends the loop.
  for (size_t i = 0; i < shownChildren.size() && i < baseChildren.size(); ++i) {
    Subject s;
    s.control = shownChildren[i];
    s.kind = KindOf(s.control);
    const int id = ControlId(s.control);
    s.text = WindowText(s.control);
    if (!IsMeasured(s.kind) || s.text.empty() || IsReplacedControl(name, id)) continue;
    s.font = IsBoldHeading(name, id) ? boldFont : reinterpret_cast<HFONT>(SendMessageW(s.control, WM_GETFONT, 0, 0));
    s.place = PlaceName(name, s.kind, id);
    s.key = KeyOf(name, WindowText(baseChildren[i]));
    s.base = SizeOf(baseChildren[i]);
    subjects.push_back(s);
  }
  return subjects;
}

// The program's heading font of the completion dialog.
HFONT MakeBoldFont() {
  // A negative height asks for character height; multiplying first keeps it exact, as -12 becomes
  // -15 at 120 DPI. The caller owns the font.
  return CreateFontW(-12 * ScreenDpi() / 96, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, L"MS Shell Dlg");
}

std::wstring CheckDialog(HMODULE module, const DialogUse& use, const LanguageTable& table, HFONT boldFont,
                         const std::map<std::wstring, int>& lines, Report& report) {
  int x = 100;
  int y = 100;
  GetDialogScale(table, use.name, &x, &y);
  HiddenDialog base(module, use.name, nullptr);
  HiddenDialog shown(module, use.name, &table);
  if (base.get() == nullptr || shown.get() == nullptr) return std::wstring(L"  ") + use.name + L": not shown.\r\n";
  DialogResult result;
  // The subjects hold window handles of the translated dialog, so it must stay alive until this
  // loop ends.
  for (const Subject& s : Subjects(use.name, base.get(), shown.get(), boldFont)) ReportCut(s, x, y, lines, result, report);
  std::wstring line = std::wstring(L"  ") + use.name + L" at " + Percentages(x, y) + L": ";
  // neededX is also 0 when the only cut texts fit no width at all, hence the second test.
  if (result.neededX == 0 && !result.hopeless) return line + L"every text fits.\r\n";
  if (result.neededX > 0) line += L"the smallest size record that fits its texts is " + Percentages(result.neededX, y);
  if (result.hopeless) line += result.neededX > 0 ? L"; some texts fit no size record" : L"some texts fit no size record";
  return line + L".\r\n";
}

}  // namespace

void CheckLayout(const KitModules& modules, const LanguageTable& table, const std::map<std::wstring, int>& recordLines,
                 Report& report) {
  // One font serves all the dialogs, so its owner must outlive the loop below.
  UniqueGdiObject boldFont(MakeBoldFont());
  std::wstring section = L"Layout at " + std::to_wstring(ScreenDpi()) + L" DPI" +
                         (table.rightToLeft ? L", mirrored for a right-to-left language" : L"") + L":\r\n";
  for (size_t i = 0; i < kDialogUseCount; ++i)
    section += CheckDialog(modules.dialogs.get(), kDialogUses[i], table, static_cast<HFONT>(boldFont.get()),
                           recordLines, report);
  report.Section(section);
}
