// The display scale: the functions of newer Windows bound at run time.
#include "ui/dpi.h"

#include "platform/win/bound_function.h"

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// The functions of user32.dll that Windows 7 lacks; nullptr where missing.
struct NewerFunctions {
  GetDpiForWindowFn get_dpi_for_window = nullptr;
  GetDpiForSystemFn get_dpi_for_system = nullptr;
  AdjustWindowRectExForDpiFn adjust_window_rect_ex_for_dpi = nullptr;
};

const NewerFunctions& newer() {
  static const NewerFunctions functions = [] {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    NewerFunctions f;
    f.get_dpi_for_window = bound_function<GetDpiForWindowFn>(user32, "GetDpiForWindow");
    f.get_dpi_for_system = bound_function<GetDpiForSystemFn>(user32, "GetDpiForSystem");
    f.adjust_window_rect_ex_for_dpi =
        bound_function<AdjustWindowRectExForDpiFn>(user32, "AdjustWindowRectExForDpi");
    return f;
  }();
  return functions;
}

}  // namespace

int scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

UINT system_dpi() {
  if (newer().get_dpi_for_system != nullptr) {
    if (const UINT dpi = newer().get_dpi_for_system()) return dpi;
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
  if (newer().get_dpi_for_window != nullptr) {
    if (const UINT dpi = newer().get_dpi_for_window(window)) return dpi;
  }
  return system_dpi();
}

SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
  RECT rect = {0, 0, client.cx, client.cy};
  if (newer().adjust_window_rect_ex_for_dpi != nullptr &&
      newer().adjust_window_rect_ex_for_dpi(&rect, style, FALSE, ex_style, dpi)) {
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  }
  // The frame at the system DPI, scaled to the one asked for.
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const UINT at = system_dpi();
  return SIZE{client.cx + MulDiv(frame.right - frame.left, static_cast<int>(dpi), static_cast<int>(at)),
              client.cy + MulDiv(frame.bottom - frame.top, static_cast<int>(dpi), static_cast<int>(at))};
}
