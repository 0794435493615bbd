#include "platform/win/waits.h"

bool wait_serving_sent_messages(DWORD milliseconds, HANDLE handle) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  const DWORD count = handle != nullptr ? 1 : 0;
  for (;;) {
    DWORD left = INFINITE;
    if (milliseconds != INFINITE) {
      const ULONGLONG now = GetTickCount64();
      left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(count, handle != nullptr ? &handle : nullptr, left, QS_SENDMESSAGE, 0);
    if (count == 1 && woke == WAIT_OBJECT_0) return true;
    if (woke == WAIT_OBJECT_0 + count) {
      // Peeking carries out every message sent to this thread; nothing is
      // taken from the queue.
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      continue;
    }
    return false;  // the time is up, or the wait failed
  }
}
