#include "langkit/layout_check.h"

#include <cstdint>

#include "core/handles.h"
#include "langkit/dialog_walk.h"
#include "langkit/program_tables.h"
#include "langkit/text_measure.h"

namespace {

constexpr int kSmallestPercent = 50;
constexpr int kLargestPercent = 300;
// The program scales a dialog by any percentage its size record gives; beyond these the
// dialog is no longer one a user could work with, and its sizes would overflow.
constexpr int kSmallestShown = 1;
constexpr int kLargestShown = 1000;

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

int Clamped(int percent) { return percent < kSmallestPercent ? kSmallestPercent : percent > kLargestPercent ? kLargestPercent : percent; }

// The smallest width percentage of a size record (from the file's own, at its height clamped
// to what a size record may say) that fits the text; 0 when none up to 300 does.
int SmallestWidthPercent(const Subject& s, int x, int y) {
  for (int candidate = x > kSmallestPercent ? x : kSmallestPercent; candidate <= kLargestPercent; ++candidate)
    if (!LackAt(s, candidate, Clamped(y)).Cut()) return candidate;
  return 0;
}

std::wstring Percentages(int x, int y) { return std::to_wstring(x) + L"*" + std::to_wstring(y); }

void ReportCut(const Subject& s, int x, int y, const std::map<std::wstring, int>& lines, DialogLayout& result,
               Report& report) {
  const Lack lack = LackAt(s, x, y);
  if (!lack.Cut()) return;
  std::wstring sentence = s.place + L" \"" + s.text + L"\" would be cut: it lacks ";
  if (lack.width > 0) sentence += std::to_wstring(lack.width) + L" pixels of width";
  if (lack.width > 0 && lack.height > 0) sentence += L" and ";
  if (lack.height > 0) sentence += std::to_wstring(lack.height) + L" pixels of height";
  const int fits = SmallestWidthPercent(s, x, y);
  if (fits > 0) {
    sentence += L"; the size record " + Percentages(fits, Clamped(y)) + L" fits it.";
    if (fits > result.neededX) result.neededX = fits;
    result.neededY = Clamped(y);
  } else {
    sentence += L"; no size record up to " + Percentages(kLargestPercent, Clamped(y)) + L" fits it: shorten the text.";
    result.hopeless = true;
  }
  const auto line = lines.find(s.key);
  report.Warning(line == lines.end() ? 0 : line->second, L"cut-text", sentence);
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
  caption.place = CaptionPlace(name);
  caption.key = KeyOf(name, WindowText(base));
  caption.base = {client.right, client.bottom};
  if (!caption.text.empty()) subjects.push_back(caption);
  const std::vector<HWND> baseChildren = DialogChildren(base);
  const std::vector<HWND> shownChildren = DialogChildren(shown);
  const std::vector<std::wstring> places = ControlPlaces(name, baseChildren);
  for (size_t i = 0; i < shownChildren.size() && i < baseChildren.size(); ++i) {
    Subject s;
    s.control = shownChildren[i];
    s.kind = KindOf(s.control);
    const int id = ControlId(s.control);
    s.text = WindowText(s.control);
    if (!IsMeasured(s.kind) || s.text.empty() || IsReplacedControl(name, id)) continue;
    s.font = IsBoldHeading(name, id) ? boldFont : reinterpret_cast<HFONT>(SendMessageW(s.control, WM_GETFONT, 0, 0));
    s.place = places[i];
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

DialogLayout CheckDialog(const ModuleImage& module, const DialogUse& use, const LanguageTable& table, HFONT boldFont,
                         const std::map<std::wstring, int>& lines, Report& report) {
  DialogLayout result;
  result.dialog = use.name;
  GetDialogScale(table, use.name, &result.x, &result.y);
  const auto shown = [](int percent) { return percent >= kSmallestShown && percent <= kLargestShown; };
  result.measured = shown(result.x) && shown(result.y);
  DialogTemplate dialogTemplate;
  if (!result.measured || dialogTemplate.Read(module, use.name) != Lookup::Found) {
    result.measured = false;
    return result;
  }
  HiddenDialog base(dialogTemplate, use.name, nullptr);
  HiddenDialog translated(dialogTemplate, use.name, &table);
  if (base.get() == nullptr || translated.get() == nullptr) {
    result.measured = false;
    return result;
  }
  for (const Subject& s : Subjects(use.name, base.get(), translated.get(), boldFont))
    ReportCut(s, result.x, result.y, lines, result, report);
  return result;
}

}  // namespace

void CheckLayout(const KitModules& modules, const LanguageTable& table, const std::map<std::wstring, int>& recordLines,
                 Report& report) {
  UniqueGdiObject boldFont(MakeBoldFont());
  report.layoutChecked = true;
  report.dpi = ScreenDpi();
  report.mirrored = table.rightToLeft;
  for (size_t i = 0; i < kDialogUseCount; ++i)
    report.layout.push_back(CheckDialog(modules.dialogs, kDialogUses[i], table, static_cast<HFONT>(boldFont.get()),
                                        recordLines, report));
}
