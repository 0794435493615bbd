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

// The processor time (user and kernel) a process uses while it is watched,
// summed over its threads sample by sample: each thread is counted up to the
// last sample it was seen in. (Wine tells another process's times only per
// thread, and only while the thread lives; what GetProcessTimes gives there
// moves only when threads end.) sample() as often as the figure should be
// precise; seconds() is the time since the watch began.
class ProcessorWatch {
 public:
  explicit ProcessorWatch(DWORD pid);
  void sample();
  double seconds() const;
  // Whether any thread of the process could be read at all.
  bool sees_threads() const { return !thread_times_.empty(); }
  // Samples until the process has used no processor time worth counting
  // (under 10 ms) for `quiet_ms` on end (true), or `timeout_ms` have passed
  // (false). A process that has ended is quiet.
  bool wait_quiet(int quiet_ms, int timeout_ms);

 private:
  DWORD pid_;
  std::map<DWORD, uint64_t> thread_times_;  // by thread id, at the last sample (100 ns units)
  uint64_t counted_ = 0;
};

}  // namespace support
