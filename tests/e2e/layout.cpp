/*
 * Works out the layout a program window must have at a display scale and checks a live window
 * against it. expected_layout scales every 96-DPI template row with MulDiv, then measures the text
 * of each row marked to fit inside the program (control_text). Labels grow downward and push later
 * siblings of the same parent down; buttons widen about their centre. Only label growth directly
 * in the window adds to the client height, and the outer size is that client area plus the frame
 * at the frame DPI. expect_layout then compares the window's sizes, position and every control
 * rectangle with GoogleTest expectations.
 */
#include "layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace e2e {

namespace {

using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// Looked up once and kept in a function-local static; null where user32 has no such export, which
// sends outer_size to its fallback.
AdjustWindowRectExForDpiFn adjust_for_dpi() {
  static const AdjustWindowRectExForDpiFn function = reinterpret_cast<AdjustWindowRectExForDpiFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  return function;
}

}  // namespace

// Rounds to the nearest pixel, e.g. scaled(7, 144) = MulDiv(7, 144, 96) = 10.5, which gives 11.
int scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

UINT screen_dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return static_cast<UINT>(dpi);
}

// Any value atoi cannot read as a number gives 0.
UINT asked_dpi() {
  const char* asked = std::getenv("QUELMO_WINE_LOGPIXELS");
  return asked != nullptr && *asked != '\0' ? static_cast<UINT>(std::atoi(asked)) : 96u;
}

SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
  RECT rect = {0, 0, client.cx, client.cy};
  if (adjust_for_dpi() != nullptr && adjust_for_dpi()(&rect, style, FALSE, ex_style, dpi)) {
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  }
  // Fallback: the frame is measured at the system DPI and rescaled to `dpi`, e.g. a 16-pixel frame
  // width at 96 becomes 24 at 144.
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int at = static_cast<int>(screen_dpi());
  return SIZE{client.cx + MulDiv(frame.right - frame.left, static_cast<int>(dpi), at),
              client.cy + MulDiv(frame.bottom - frame.top, static_cast<int>(dpi), at)};
}

SIZE client_at_96(SIZE outer, DWORD style, DWORD ex_style) {
  // The frame alone is the outer size of an empty client area at 96 DPI.
  const SIZE frame = outer_size(SIZE{0, 0}, style, ex_style, 96);
  return SIZE{outer.cx - frame.cx, outer.cy - frame.cy};
}

std::optional<ExpectedLayout> expected_layout(const Program& program, HWND window,
                                              const std::vector<ControlRow>& rows, SIZE outer96, UINT dpi,
                                              UINT frame_dpi) {
  ExpectedLayout layout;
  std::vector<RECT> scaled_rects;
  for (const ControlRow& row : rows) {
    const int left = scaled(row.left, dpi);
    const int top = scaled(row.top, dpi);
    const RECT rect = {left, top, left + scaled(row.width, dpi), top + scaled(row.height, dpi)};
    scaled_rects.push_back(rect);
    layout.controls.push_back(ExpectedControl{row.id, rect, 0});
  }
  // Sums the growth of labels placed directly in the window; growth inside a group box does not
  // enlarge the client area.
  int grown = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ControlRow& row = rows[i];
    if (row.fit == Fit::none) continue;
    HWND control = find_control(window, row.id);
    if (control == nullptr) {
      ADD_FAILURE() << "no control " << row.id;
      return std::nullopt;
    }
    const std::optional<ControlText> text = control_text(program, control, row.format);
    if (!text.has_value()) return std::nullopt;
    const RECT& r = scaled_rects[i];
    if (row.fit == Fit::label) {
      const int extra = text->needs.cy - (r.bottom - r.top);
      if (extra <= 0) continue;
      layout.controls[i].rect.bottom += extra;
      layout.controls[i].grown = extra;
      for (size_t j = 0; j < rows.size(); ++j) {
        // Tests against the unmoved scaled rectangles, so earlier shifts never change which
        // siblings count as below this label.
        if (j == i || rows[j].parent_id != row.parent_id || scaled_rects[j].top < r.bottom) continue;
        layout.controls[j].rect.top += extra;
        layout.controls[j].rect.bottom += extra;
      }
      if (row.parent_id == 0) grown += extra;
    } else {
      // Needed width is the caption plus 4 scaled pixels per side, e.g. at 96 DPI a 70-pixel
      // caption in a 75-pixel button gives extra 3: left edge -1, right edge +2.
      const int extra = text->needs.cx + 2 * scaled(4, dpi) - (r.right - r.left);
      if (extra <= 0) continue;
      layout.controls[i].rect.left -= extra / 2;
      layout.controls[i].rect.right += extra - extra / 2;
      layout.controls[i].grown = extra;
    }
  }
  const DWORD style = static_cast<DWORD>(style_of(window));
  const DWORD ex_style = static_cast<DWORD>(ex_style_of(window));
  const SIZE client96 = client_at_96(outer96, style, ex_style);
  layout.client = SIZE{scaled(client96.cx, dpi), scaled(client96.cy, dpi) + grown};
  layout.outer = outer_size(layout.client, style, ex_style, frame_dpi != 0 ? frame_dpi : dpi);
  return layout;
}

void expect_layout(HWND window, const ExpectedLayout& expected, const POINT* at) {
  RECT client = {};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, expected.client.cx) << "client width";
  EXPECT_EQ(client.bottom - client.top, expected.client.cy) << "client height";
  const RECT outer = window_rect(window);
  EXPECT_EQ(outer.right - outer.left, expected.outer.cx) << "outer width";
  EXPECT_EQ(outer.bottom - outer.top, expected.outer.cy) << "outer height";
  // Without `at`, the expected corner centres the window on the primary screen, using integer
  // division.
  const POINT corner = at != nullptr ? *at
                                     : POINT{(GetSystemMetrics(SM_CXSCREEN) - expected.outer.cx) / 2,
                                             (GetSystemMetrics(SM_CYSCREEN) - expected.outer.cy) / 2};
  EXPECT_EQ(outer.left, corner.x) << "left edge";
  EXPECT_EQ(outer.top, corner.y) << "top edge";
  for (const ExpectedControl& c : expected.controls) {
    // Each failure below is tagged with the control id; ASSERT_NE leaves the function on a missing
    // control, skipping the rest.
    SCOPED_TRACE("control " + std::to_string(c.id));
    HWND control = find_control(window, c.id);
    ASSERT_NE(control, nullptr);
    const RECT r = rect_in_parent(control);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right - r.left, c.rect.right - c.rect.left);
    EXPECT_EQ(r.bottom - r.top, c.rect.bottom - c.rect.top);
  }
}

}  // namespace e2e
