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
  // The wall clock: the performance counter, in 100-ns units.
  LARGE_INTEGER counter{}, frequency{};
  if (!QueryPerformanceCounter(&counter) || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
    return false;
  const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
  const uint64_t per_second = static_cast<uint64_t>(frequency.QuadPart);
  times.wall = ticks / per_second * 10000000u + ticks % per_second * 10000000u / per_second;
  // The processors the process may run on: those of its affinity (within its
  // processor group), else all of them.
  DWORD_PTR process_mask = 0, system_mask = 0;
  uint32_t count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
    for (DWORD_PTR m = process_mask; m != 0; m &= m - 1) ++count;
  }
  if (count == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    count = info.dwNumberOfProcessors;
  }
  times.processors = count;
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

ProcessorUse processor_use(const ProcessorTimes& from, const ProcessorTimes& to, int32_t threads) {
  ProcessorUse use;
  if (to.wall <= from.wall || threads <= 0) return use;
  const uint32_t processors = to.processors != 0 ? to.processors : from.processors;
  if (processors == 0) return use;
  const uint64_t usable =
      static_cast<uint64_t>(threads) < processors ? static_cast<uint64_t>(threads) : processors;
  use.known = true;
  use.could = (to.wall - from.wall) * usable;
  use.got = to.own > from.own ? to.own - from.own : 0;
  return use;
}

ProcessorUse operator+(const ProcessorUse& a, const ProcessorUse& b) {
  ProcessorUse sum;
  sum.known = a.known && b.known;
  sum.could = a.could + b.could;
  sum.got = a.got + b.got;
  return sum;
}

int32_t lost_percent(const ProcessorUse& use) {
  if (!use.known || use.could == 0) return -1;
  // The process's time is kept in the system's accounting ticks and read a
  // moment apart from the clock: what it got can come out a little above what
  // it could have had.
  const uint64_t lost = use.could > use.got ? use.could - use.got : 0;
  const uint64_t percent = (lost * 200 / use.could + 1) / 2;
  return static_cast<int32_t>(percent > 100 ? 100 : percent);
}
