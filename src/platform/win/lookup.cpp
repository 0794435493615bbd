#include "platform/win/lookup.h"

#include <objbase.h>

#include "platform/win/waits.h"

DWORD WINAPI BackgroundLookup::run(void* self) {
  auto& lookup = *static_cast<BackgroundLookup*>(self);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  lookup.found_ = lookup.look_up_();
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

void BackgroundLookup::begin() {
  if (!kept_.empty() || thread_ != nullptr) return;
  found_ = Text();
  thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
}

Text BackgroundLookup::get() {
  if (!kept_.empty()) return kept_;
  begin();
  if (thread_ == nullptr) {
    // No thread to be had: here, then.
    run(this);
    kept_ = found_;
    return kept_;
  }
  // A handle of this wait's own: a call made while this one serves a sent
  // message waits for the same lookup and, back first, closes the lookup's
  // handle.
  HANDLE mine = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), thread_, GetCurrentProcess(), &mine, SYNCHRONIZE, FALSE, 0)) {
    mine = nullptr;
  }
  wait_serving_sent_messages(INFINITE, mine != nullptr ? mine : thread_);
  if (mine != nullptr) CloseHandle(mine);
  // The first wait back takes the answer.
  if (thread_ != nullptr && WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0) {
    CloseHandle(thread_);
    thread_ = nullptr;
    kept_ = found_;
  }
  return kept_;
}
