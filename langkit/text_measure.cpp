#include "langkit/text_measure.h"

#include "core/handles.h"

namespace {

// A memory device context with a font selected, for measuring; both go with the object.
class MeasuringDc {
 public:
  explicit MeasuringDc(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_) old_ = SelectObject(dc_, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  }
  ~MeasuringDc() {
    if (!dc_) return;
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  MeasuringDc(const MeasuringDc&) = delete;
  MeasuringDc& operator=(const MeasuringDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// The text's extent when drawn in the font: one line, or wrapped at width.
SIZE TextExtent(HFONT font, const std::wstring& text, UINT format, int width) {
  MeasuringDc dc(font);
  RECT r = {0, 0, width > 0 ? width : 1, 0};
  if (dc.get()) DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

int HalfDigitWidth(HFONT font) {
  MeasuringDc dc(font);
  INT width = 0;
  if (dc.get()) GetCharWidth32W(dc.get(), L'0', L'0', &width);
  return width / 2;
}

// Pixels beside the text inside the control, by kind.
int HorizontalMargin(HWND control, ControlKind kind, HFONT font) {
  const int dpi = ScreenDpi();
  switch (kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      // the box is 13 pixels at 96 DPI, the text starts half a digit's width after it
      return 12 * dpi / 96 + 1 + HalfDigitWidth(font);
    case ControlKind::GroupBox:
      return 14;  // 7 pixels at either end of the label
    case ControlKind::Button: {
      // 2 pixels of frame at either side, one more for the default button's border
      const bool isDefault = (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      return isDefault ? 6 : 4;
    }
    default:
      return 0;
  }
}

UINT StaticFormat(HWND control) {
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  UINT format = DT_EXPANDTABS;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  const LONG type = style & SS_TYPEMASK;
  const bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
  return format | (wraps ? DT_WORDBREAK : DT_SINGLELINE);
}

}  // namespace

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

bool IsMeasured(ControlKind kind) {
  return kind == ControlKind::CheckBox || kind == ControlKind::RadioButton || kind == ControlKind::Button ||
         kind == ControlKind::GroupBox || kind == ControlKind::Text;
}

Lack MeasureControlText(HWND control, ControlKind kind, HFONT font, const std::wstring& text, int width, int height) {
  Lack lack;
  if (text.empty()) return lack;
  if (kind != ControlKind::Text) {
    const int room = width - HorizontalMargin(control, kind, font);
    const SIZE extent = TextExtent(font, text, DT_SINGLELINE, room);
    if (extent.cx > room) lack.width = extent.cx - room;
    return lack;
  }
  const UINT format = StaticFormat(control);
  const SIZE extent = TextExtent(font, text, format, width);
  // a word longer than the line is cut at its end; more lines than fit are cut at the bottom
  if (extent.cx > width) lack.width = extent.cx - width;
  if (extent.cy > height) lack.height = extent.cy - height;
  return lack;
}

Lack MeasureCaption(const std::wstring& text, int clientWidth) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  UniqueGdiObject font(CreateFontIndirectW(&metrics.lfCaptionFont));
  // the title bar holds the icon and the close button beside the caption
  const int room = clientWidth - GetSystemMetrics(SM_CXSMICON) - GetSystemMetrics(SM_CXSIZE) - 12;
  const SIZE extent = TextExtent(static_cast<HFONT>(font.get()), text, DT_SINGLELINE | DT_NOPREFIX, room);
  Lack lack;
  if (extent.cx > room) lack.width = extent.cx - room;
  return lack;
}
