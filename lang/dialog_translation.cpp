#include "lang/dialog_translation.h"

#include "core/path_string.h"

namespace {

constexpr int kTextCapacity = 1024;
constexpr int kMaxChildren = 512;

// Percentages come from a translation: the products are taken in 64 bits and brought back
// into the range of window coordinates.
int Scale(int64_t value, int percent) {
  int64_t scaled = value * percent / 100;
  if (scaled > 0x3FFFFFFF) scaled = 0x3FFFFFFF;
  if (scaled < -0x3FFFFFFF) scaled = -0x3FFFFFFF;
  return static_cast<int>(scaled);
}

void TranslateWindowText(const LanguageTable& table, HWND window, const wchar_t* templateName) {
  wchar_t text[kTextCapacity];
  text[0] = 0;
  GetWindowTextW(window, text, kTextCapacity);
  if (!text[0]) return;
  Translate(table, text, text, kTextCapacity, DialogKind, templateName);
  SetWindowTextW(window, text);
}

bool IsDropDownComboBox(HWND window) {
  wchar_t className[kPathCapacity];
  if (GetClassNameW(window, className, kPathCapacity) == 0) return false;
  if (CompareNoCase(className, L"COMBOBOX") != 0) return false;
  return (GetWindowLongW(window, GWL_STYLE) & 3) != CBS_SIMPLE;
}

// Where the dialog stands and how it is made, as its controls are scaled against it.
struct DialogFrame {
  RECT window;      // the dialog's window rectangle, after its own scaling
  int frameWidth;   // the outer size less the client area
  int topOffset;    // the caption and the upper frame
  bool mirrored;    // a mirrored dialog places its controls from the right edge of its client area
  int xPercent;
  int yPercent;
};

// Scales the dialog itself: a centred dialog grows around its centre, any other keeps its
// top-left corner. Widths and heights count right - left + 1, for the dialog and its controls alike.
DialogFrame ScaleDialogWindow(HWND dialog, bool scaled, int xPercent, int yPercent) {
  RECT w = {};
  RECT c = {};
  GetWindowRect(dialog, &w);
  GetClientRect(dialog, &c);
  const int outerWidth = w.right - w.left + 1;
  const int outerHeight = w.bottom - w.top + 1;
  const int frameWidth = outerWidth - c.right;
  const int frameHeight = outerHeight - c.bottom;
  if (scaled) {
    const int newWidth = Scale(c.right, xPercent) + frameWidth;
    const int newHeight = Scale(c.bottom, yPercent) + frameHeight;
    int newLeft = w.left + (outerWidth - newWidth) / 2;
    int newTop = w.top + (outerHeight - newHeight) / 2;
    if (newLeft < 0) newLeft = 0;
    if (newTop < 0) newTop = 0;
    UINT flags = SWP_NOZORDER | SWP_NOOWNERZORDER;
    if (!(GetWindowLongW(dialog, GWL_STYLE) & DS_CENTER)) flags |= SWP_NOMOVE;
    SetWindowPos(dialog, nullptr, newLeft, newTop, newWidth, newHeight, flags);
    GetWindowRect(dialog, &w);
  }
  const bool mirrored = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  return DialogFrame{w, frameWidth, frameHeight - GetSystemMetrics(SM_CYDLGFRAME), mirrored, xPercent, yPercent};
}

void ScaleChild(HWND child, const DialogFrame& frame) {
  RECT r = {};
  GetWindowRect(child, &r);
  const RECT& w = frame.window;
  const int64_t fromEdge = frame.mirrored ? w.right - r.right : r.left - w.left;
  const int left = Scale(fromEdge - frame.frameWidth / 2, frame.xPercent);
  const int top = Scale(static_cast<int64_t>(r.top) - frame.topOffset - w.top, frame.yPercent);
  const int width = Scale(static_cast<int64_t>(r.right) - r.left + 1, frame.xPercent);
  int height = Scale(static_cast<int64_t>(r.bottom) - r.top + 1, frame.yPercent);
  // a combo box's window height set here includes its list
  if (IsDropDownComboBox(child)) {
    RECT d = {};
    SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&d));
    height += Scale(static_cast<int64_t>(d.bottom) - d.top + 1, frame.yPercent);
  }
  SetWindowPos(child, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOOWNERZORDER);
}

}  // namespace

void ApplyRtlStyle(const LanguageTable& table, HWND window) {
  if (!table.rightToLeft) return;
  SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
}

void TranslateDialog(const LanguageTable& table, HWND dialog, const wchar_t* templateName) {
  int xPercent = 100;
  int yPercent = 100;
  const bool scaled = GetDialogScale(table, templateName, &xPercent, &yPercent);
  const DialogFrame frame = ScaleDialogWindow(dialog, scaled, xPercent, yPercent);
  TranslateWindowText(table, dialog, templateName);

  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (int n = 0; child && n < kMaxChildren; ++n) {
    TranslateWindowText(table, child, templateName);
    if (scaled) ScaleChild(child, frame);
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}
