#include "program/program_shell.h"

#include "core/product_names.h"
#include "lang/language_select.h"

HICON DialogLook::Icon() {
  if (!iconLooked_) {
    iconLooked_ = true;
    icon_ = LoadIconW(ResourceModule(), kIconResourceName);
    if (icon_ == nullptr && ResourceModule() != programModule_) icon_ = LoadIconW(programModule_, kIconResourceName);
  }
  return icon_;
}

HFONT DialogLook::BoldFont() {
  if (!fontMade_) {
    fontMade_ = true;
    font_.reset(CreateFontW(ScaleForDpi(-12), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, L"MS Shell Dlg"));
  }
  return static_cast<HFONT>(font_.get());
}

int ScaleForDpi(int size) {
  // The screen's DPI does not change for this process (system DPI awareness), so it is
  // read once; until a device context could be had, every size is 0.
  static int cachedDpi = 0;
  if (cachedDpi == 0) {
    ScreenDc screen;
    if (screen.get() != nullptr) cachedDpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  }
  return static_cast<int>(static_cast<int64_t>(size) * cachedDpi / 96);
}
