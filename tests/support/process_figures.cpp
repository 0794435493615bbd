/*
 * Reads figures of another process from outside: how many handles it has open, its private bytes
 * in MiB, and the processor time its threads use. ProcessorWatch keeps each thread's last seen
 * user-plus-kernel time in a map, and every sample() adds each known thread's growth since its
 * previous sample to counted_. wait_quiet() keeps sampling until that growth stays small for long
 * enough.
 */
#include "process_figures.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdint>

namespace support {

size_t handle_count(HANDLE process) {
  DWORD counted = 0;
  if (GetProcessHandleCount(process, &counted) && counted > 0) return counted;
  size_t found = 0;
  // Tries every multiple of 4 from 4 up to 0xFFFC by duplicating it into this process, so handle
  // values from 0x10000 up are not counted.
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(process, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
      CloseHandle(copy);
      ++found;
    }
  }
  return found;
}

double private_mib(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
    return -1;
  // What Windows calls private bytes: PrivateUsage, which equals PagefileUsage
  // there; Wine fills in only the latter.
  const SIZE_T bytes = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
  // For example, 3145728 bytes gives 3.0.
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

namespace {
uint64_t units(const FILETIME& t) {
  // The two 32-bit halves become one count of 100 ns units.
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
}  // namespace

ProcessorWatch::ProcessorWatch(DWORD pid) : pid_(pid) {
  sample();
  counted_ = 0;  // only what is used from here on
}

void ProcessorWatch::sample() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != pid_) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    FILETIME created{}, ended{}, kernel{}, user{};
    if (GetThreadTimes(thread, &created, &ended, &kernel, &user)) {
      const uint64_t now = units(kernel) + units(user);
      // A thread first seen here only has its time recorded and adds nothing yet.
      auto [seen, added] = thread_times_.try_emplace(entry.th32ThreadID, now);
      // A thread id used again by a new thread starts from that thread's own time.
      if (!added) counted_ += now >= seen->second ? now - seen->second : now;
      seen->second = now;
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}

bool ProcessorWatch::wait_quiet(int quiet_ms, int timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  sample();
  double since = seconds();
  ULONGLONG quiet_from = GetTickCount64();
  for (;;) {
    Sleep(20);  // the sampling interval, not a wait for a condition
    sample();
    const ULONGLONG now = GetTickCount64();
    // The growth adds up from `since`, so 3 ms per 20 ms sample reaches the 10 ms mark after four
    // samples and starts the quiet period again.
    if (seconds() - since >= 0.01) {
      since = seconds();
      quiet_from = now;
    } else if (now - quiet_from >= static_cast<ULONGLONG>(quiet_ms)) {
      return true;
    }
    // Checked after the quiet test, so a quiet period that completes on the last sample still
    // returns true.
    if (now >= deadline) return false;
  }
}

// 1e7 units of 100 ns make one second.
double ProcessorWatch::seconds() const { return static_cast<double>(counted_) / 1e7; }

}  // namespace support
