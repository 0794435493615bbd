// The message boxes (platform/win/message_box.h).
#include "platform/win/message_box.h"

#include <windows.h>

#include <string>

#include "platform/win/wide.h"

int message_box(const Text& text, const Text& caption, unsigned style) {
  const std::wstring wide_text = to_wide(text);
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
