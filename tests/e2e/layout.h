// What the program's windows must look like at a display scale: their 96-DPI
// templates scaled by the DPI (MulDiv: to the nearest pixel, halves away from
// zero), but for what the program grows so that no text is cut, measured
// inside the program (harness.h, control_text). The rule the program follows
// (ui/scaffold.h): a label whose text needs more height in its font than its
// scaled height grows by the difference, the controls below it in the same
// parent move down as much and the window's client area grows as much; a push
// button whose one-line caption, with 4 pixels at 96 DPI (scaled) kept free on
// each side, needs more width grows about its centre (an odd extra pixel to
// the right).
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "harness.h"

namespace e2e {

int scaled(int value, UINT dpi);

// The DPI of this test's prefix (the screen's LOGPIXELSY, which is also the
// system DPI), and the one its set-up asked for (QUELMO_WINE_LOGPIXELS, 96
// when not set).
UINT screen_dpi();
UINT asked_dpi();

// A window's outer size for a client size at `dpi` (AdjustWindowRectExForDpi,
// else AdjustWindowRectEx's frame scaled from the system DPI), and its
// client size at 96 DPI from its outer size there.
SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi);
SIZE client_at_96(SIZE outer, DWORD style, DWORD ex_style);

enum class Fit { none, label, button };

// One control of a window's template at 96 DPI, and how its text must fit.
struct ControlRow {
  int id;
  int parent_id;  // 0: the window
  int left, top, width, height;
  Fit fit;
  UINT format;  // how the control draws its text (DrawText flags)
};

struct ExpectedControl {
  int id;
  RECT rect;  // in its parent's client area
  int grown;  // label: by how much it grew in height; button: in width
};

struct ExpectedLayout {
  std::vector<ExpectedControl> controls;
  SIZE client = {};
  SIZE outer = {};
};

// The layout `window` must have at `dpi`, given its template at 96 DPI and
// its outer size there; the texts are measured in the program as it is now.
// The outer size is the client area with the frame at `frame_dpi`, the DPI
// whose frame the window really has (0: `dpi`). nullopt (and a failure) when
// a measurement fails.
std::optional<ExpectedLayout> expected_layout(const Program& program, HWND window,
                                              const std::vector<ControlRow>& rows, SIZE outer96, UINT dpi,
                                              UINT frame_dpi = 0);

// Checks that the window and its controls are as `expected`: client and outer
// size, every control's rectangle; and the window's top-left corner at `at`,
// or centred on the screen when not given.
void expect_layout(HWND window, const ExpectedLayout& expected, const POINT* at = nullptr);

}  // namespace e2e
