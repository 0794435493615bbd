// The display scale of the program's windows. Every position, size and font
// height of a window is its value at 96 DPI scaled by the window's DPI. What
// only newer Windows can tell (a window's own DPI, a frame at a given DPI) is
// bound at run time, so that the program still starts on Windows 7.
#pragma once

#include <windows.h>

// The value at 96 DPI scaled to `dpi`: MulDiv(value, dpi, 96), rounded to the
// nearest whole pixel, halves away from zero.
int scaled(int value, UINT dpi);

// The DPI of the window (GetDpiForWindow, Windows 10 1607 and later);
// elsewhere the system DPI.
UINT window_dpi(HWND window);

// The system DPI, at which Windows creates the stock fonts (GetDpiForSystem;
// elsewhere the screen's LOGPIXELSY).
UINT system_dpi();

// The outer size of a window of this style whose client area is `client` at
// `dpi` (AdjustWindowRectExForDpi; where that is missing, AdjustWindowRectEx's
// frame, which is the one at the system DPI, scaled to `dpi`).
SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi);
