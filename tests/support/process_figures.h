// Figures of a running process, read from outside, for the tests and the
// program benchmark.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>

namespace support {

// Handles open in `process`. Windows counts them for us; Wine reports 0, so
// there every possible handle value is tried by asking for a copy of it.
size_t handle_count(HANDLE process);

// Private bytes in MiB (the commit charge; Wine fills in only PagefileUsage),
// -1 when they cannot be read.
double private_mib(HANDLE process);

// The processor time (user and kernel) a process uses while it is watched.
// Windows tells it whole (GetProcessTimes); Wine tells another process's
// times only per thread and only while the thread lives, so the threads are
// also sampled one by one and each counted up to the last sample it was seen
// in. sample() as often as the watch should be precise; seconds() is the
// larger of both counts since the watch began.
class ProcessorWatch {
 public:
  ProcessorWatch(HANDLE process, DWORD pid);
  void sample();
  double seconds() const;

 private:
  HANDLE process_;
  DWORD pid_;
  uint64_t process_start_ = 0;                // 100 ns units
  uint64_t process_now_ = 0;
  std::map<DWORD, uint64_t> thread_times_;  // by thread id, at the last sample
  uint64_t threads_counted_ = 0;
};

}  // namespace support
