// The clocks: the tick counter (milliseconds since system start) and the
// local date and time. Windows: GetTickCount, GetLocalTime. Elsewhere (the
// native unit tests): the standard library.
#include "platform/platform.h"

#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <thread>  // steady_clock and durations; <chrono> itself does not build with the GBK charset
#endif

namespace {

int32_t system_tick_count() {
#ifdef _WIN32
  return static_cast<int32_t>(GetTickCount());
#else
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
#endif
}

const TickSource kSystemTicks = {system_tick_count};

}  // namespace

// Process-wide: the one table a test may put a fake clock into.
Replaceable<TickSource> tick_source(kSystemTicks);

int32_t tick_count() { return tick_source.get().tick_count(); }

DateTime current_datetime() {
#ifdef _WIN32
  // The system's local time, from Windows itself: the C runtime's clock of
  // the 32-bit program ends in 2038 and follows a TZ variable of its own.
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return datetime_from_fields(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                              local.wSecond);
#else
  const std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) return 0.0;
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0.0;
  return datetime_from_fields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec);
#endif
}
