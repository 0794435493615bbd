// A text looked up once on a thread of its own, while the main thread goes on
// carrying out the messages that other threads and programs send it (the
// evaluation's workers write their lines that way), and kept once found.
#pragma once

#include <windows.h>

#include "text/text.h"

class BackgroundLookup {
 public:
  // `look_up` runs on the lookup's thread, in a COM apartment of its own
  // (single-threaded), so it may ask COM servers such as WMI; it returns ""
  // when it finds nothing.
  explicit BackgroundLookup(Text (*look_up)()) : look_up_(look_up) {}
  BackgroundLookup(const BackgroundLookup&) = delete;
  BackgroundLookup& operator=(const BackgroundLookup&) = delete;

  // Starts the lookup and returns at once, unless the text is known or being
  // looked up. Main thread.
  void begin();
  // The text: kept, or the lookup's (started now if need be) once it ends,
  // waited for serving sent messages. A call made while another waits (from
  // a message it serves) waits for the same lookup. An empty answer is not
  // kept: the next call asks again. Main thread.
  Text get();
  // Frees the text kept (the end of the process; a test's fresh start).
  void release() { free_text(kept_); }

 private:
  static DWORD WINAPI run(void* self);

  Text (*look_up_)();
  Text kept_;
  HANDLE thread_ = nullptr;  // the lookup under way, else nullptr
  Text found_;               // its answer, read once its thread has ended
};
