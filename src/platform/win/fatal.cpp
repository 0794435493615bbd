// The fatal stops (platform/win/fatal.h).
#include "platform/win/fatal.h"

#include <windows.h>

#include <string>

#include "platform/win/wide.h"

namespace {
// Wide literals, so that showing them allocates nothing.
const wchar_t kOutOfMemory[] = L"内存不足，程序必须结束。";
const wchar_t kCaption[] = L"错误";

void (*g_fatal_teller)(const wchar_t* message) = nullptr;

[[noreturn]] void stop_now(const wchar_t* message) {
  if (g_fatal_teller != nullptr) {
    g_fatal_teller(message);
  } else {
    MessageBoxW(nullptr, message, kCaption, MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
  }
  // No clean-up: the process ends here and now.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-1));
  for (;;) Sleep(INFINITE);
}
}  // namespace

void fatal_stop(const Text& message) {
  const wchar_t* shown = kOutOfMemory;
  std::wstring wide;
  try {
    wide = to_wide(message);
    shown = wide.c_str();
  } catch (...) {
    // Not even the message could be converted: memory is gone.
  }
  stop_now(shown);
}

void set_fatal_teller(void (*teller)(const wchar_t* message)) { g_fatal_teller = teller; }

void fatal_out_of_memory() { stop_now(kOutOfMemory); }

void fatal_unexpected_exception() { stop_now(L"程序内部错误，必须结束。"); }

namespace {
void out_of_memory_handler() { fatal_out_of_memory(); }
void terminate_handler() {
  // Whatever escaped: an allocation failure shows the memory message.
  if (std::exception_ptr error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
      fatal_out_of_memory();
    } catch (...) {
    }
  }
  fatal_unexpected_exception();
}
}  // namespace

void install_fatal_handlers() {
  std::set_new_handler(out_of_memory_handler);
  std::set_terminate(terminate_handler);
}
