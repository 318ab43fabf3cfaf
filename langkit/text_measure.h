#pragma once
// How much room a control gives its text, in the control's own font, the way the controls
// draw it: a check box's text starts after its box, a push button's inside its frame, a
// group box's label between its corners, and static text wraps at word breaks.
#include <windows.h>

#include <string>

#include "langkit/dialog_walk.h"

struct Lack {
  int width = 0;   // pixels the text lacks across
  int height = 0;  // pixels a wrapped text lacks downwards
  bool Cut() const { return width > 0 || height > 0; }
};

// The screen's DPI, which the program's dialogs and fonts follow.
int ScreenDpi();
// Whether the kit measures this kind of text at all.
bool IsMeasured(ControlKind kind);
// The text of control (of that kind, drawn in font) in a control of width x height pixels.
Lack MeasureControlText(HWND control, ControlKind kind, HFONT font, const std::wstring& text, int width, int height);
// A dialog caption in the title bar of a window whose client area is clientWidth wide.
Lack MeasureCaption(const std::wstring& text, int clientWidth);
