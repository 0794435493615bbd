// How busy the computer was: the system's and this process's processor times.
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
uint64_t hundred_ns(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool read_system_times(ProcessorTimes& times) {
  FILETIME idle{}, kernel{}, user{};
  FILETIME created{}, ended{}, own_kernel{}, own_user{};
  if (!GetSystemTimes(&idle, &kernel, &user)) return false;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &own_kernel, &own_user)) return false;
  // The system's kernel time includes its idle time.
  times.computer_total = hundred_ns(kernel) + hundred_ns(user);
  times.computer_busy = times.computer_total - hundred_ns(idle);
  times.own = hundred_ns(own_kernel) + hundred_ns(own_user);
  return true;
}
#else
bool read_system_times(ProcessorTimes&) { return false; }
#endif

const ProcessorClock kSystemProcessorClock = {read_system_times};

}  // namespace

// Process-wide: the one table a test may put readings of its own into.
Replaceable<ProcessorClock> processor_clock(kSystemProcessorClock);

int32_t others_percent(const ProcessorTimes& from, const ProcessorTimes& to) {
  if (to.computer_total <= from.computer_total) return -1;
  const uint64_t total = to.computer_total - from.computer_total;
  const uint64_t busy = to.computer_busy > from.computer_busy ? to.computer_busy - from.computer_busy : 0;
  const uint64_t own = to.own > from.own ? to.own - from.own : 0;
  // The counters are read one after another, and the process's own time is
  // kept more finely than the system's: its part can come out a little above
  // the busy time, and the busy time above the total.
  const uint64_t others = busy > own ? busy - own : 0;
  const uint64_t percent = (others * 200 / total + 1) / 2;
  return static_cast<int32_t>(percent > 100 ? 100 : percent);
}
