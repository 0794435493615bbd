// The message boxes (platform/win/message_box.h).
#include "platform/win/message_box.h"

#include <windows.h>

#include <string>

#include "platform/win/wide.h"

int message_box(const Text& text, const Text& caption, unsigned style) {
  return message_box(to_wide(text), caption, style);
}

int message_box(const std::wstring& wide_text, const Text& caption, unsigned style) {
  const std::wstring wide_caption = to_wide(caption);
  HWND active_before = GetActiveWindow();
  const int pressed = MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), style | MB_TASKMODAL);
  // The window that was active before gets the keyboard back, also where
  // nothing else would reactivate it once the box has gone (a desktop
  // without a window manager).
  if (active_before != nullptr && IsWindow(active_before) && GetActiveWindow() == nullptr) {
    SetForegroundWindow(active_before);
    SetActiveWindow(active_before);
  }
  return pressed;
}

bool desktop_visible() {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  HWINSTA station = GetProcessWindowStation();
  if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
    return false;  // unknown: no box that might wait for nobody
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}
