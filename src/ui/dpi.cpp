// The display scale: the functions of newer Windows bound at run time.
#include "ui/dpi.h"

#include "platform/win/bound_function.h"

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// The functions of user32.dll that Windows 7 lacks; get() gives nullptr there.
// Process-wide: bound once, as an export stays where it is while its module is loaded.
const BoundFunction<GetDpiForWindowFn> get_dpi_for_window{L"user32.dll", "GetDpiForWindow"};
const BoundFunction<GetDpiForSystemFn> get_dpi_for_system{L"user32.dll", "GetDpiForSystem"};
const BoundFunction<AdjustWindowRectExForDpiFn> adjust_window_rect_ex_for_dpi{L"user32.dll",
                                                                              "AdjustWindowRectExForDpi"};

}  // namespace

int scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

UINT system_dpi() {
  if (const auto get_dpi = get_dpi_for_system.get()) {
    if (const UINT dpi = get_dpi()) return dpi;
  }
  UINT dpi = 96;
  if (HDC screen = GetDC(nullptr)) {
    const int pixels = GetDeviceCaps(screen, LOGPIXELSY);
    if (pixels > 0) dpi = static_cast<UINT>(pixels);
    ReleaseDC(nullptr, screen);
  }
  return dpi;
}

UINT window_dpi(HWND window) {
  if (const auto get_dpi = get_dpi_for_window.get()) {
    if (const UINT dpi = get_dpi(window)) return dpi;
  }
  return system_dpi();
}

SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
  RECT rect = {0, 0, client.cx, client.cy};
  const auto adjust = adjust_window_rect_ex_for_dpi.get();
  if (adjust != nullptr && adjust(&rect, style, FALSE, ex_style, dpi)) {
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  }
  // The frame at the system DPI, scaled to the one asked for.
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const UINT at = system_dpi();
  return SIZE{client.cx + MulDiv(frame.right - frame.left, static_cast<int>(dpi), static_cast<int>(at)),
              client.cy + MulDiv(frame.bottom - frame.top, static_cast<int>(dpi), static_cast<int>(at))};
}
