// The thin layer under the evaluation that exists on Windows and natively:
// the tick counter and the clock, detached threads and a recursive lock.
// Windows uses GetTickCount, GetLocalTime, CreateThread and a critical
// section; the native build (unit tests) uses the standard library.
#pragma once

#include <cstdint>

#include "platform/replaceable.h"
#include "text/text.h"

// Milliseconds since system start, as a signed 32-bit value (wraps).
int32_t tick_count();

// The local date and time, in whole seconds.
DateTime current_datetime();

// Starts a detached thread running `routine(context)`; nobody waits for it.
// Returns whether the thread was started.
using ThreadRoutine = void (*)(void* context);
bool start_thread(ThreadRoutine routine, void* context);

// Where the ticks and the threads come from: the system's, unless a test has
// put a table of its own in place (a fake clock, a starter that refuses).
struct TickSource {
  int32_t (*tick_count)();
};
struct ThreadStarter {
  bool (*start)(ThreadRoutine routine, void* context);
};
extern Replaceable<TickSource> tick_source;
extern Replaceable<ThreadStarter> thread_starter;

// A recursive lock: the thread that holds it may enter it again (a stage's
// finisher launches the next stage while it holds the evaluation's lock).
class RecursiveLock {
 public:
  RecursiveLock();
  ~RecursiveLock();
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;
  void enter();
  void leave();

 private:
  struct State;
  State* state_;
};

// Holds a RecursiveLock for the life of the guard.
class LockGuard {
 public:
  explicit LockGuard(RecursiveLock& lock) : lock_(lock) { lock_.enter(); }
  ~LockGuard() { lock_.leave(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  RecursiveLock& lock_;
};

// How much processor time the whole computer and this process have spent, in
// 100-nanosecond units summed over every processor: the computer's time in
// all (busy and idle), the part of it that was busy, and this process's own;
// with the wall-clock time (100-nanosecond units from any fixed moment) and
// how many logical processors the process may run on, at the same moment.
struct ProcessorTimes {
  uint64_t computer_total = 0;
  uint64_t computer_busy = 0;
  uint64_t own = 0;
  uint64_t wall = 0;
  uint32_t processors = 0;
};
// Reads the times now (Windows: GetSystemTimes, GetProcessTimes, the
// performance counter and the process's affinity); false where they cannot
// be read (the native build has no source of its own).
struct ProcessorClock {
  bool (*read)(ProcessorTimes& times);
};
extern Replaceable<ProcessorClock> processor_clock;

// The share of the computer's processor time between `from` and `to` that
// other programs took (busy time that was not this process's), as a whole
// percent 0..100, rounded to the nearest; -1 when it cannot be told (no
// reading, or no time passed on the computer's clock).
int32_t others_percent(const ProcessorTimes& from, const ProcessorTimes& to);

// What a stretch of work on `threads` threads between `from` and `to` could
// have had of the processors and what this process got, in 100-nanosecond
// units: the wall-clock time times the smaller of `threads` and the logical
// processors the process may run on, against its own processor time.
// `known` is false where it cannot be told (no time passed).
struct ProcessorUse {
  bool known = false;
  uint64_t could = 0;
  uint64_t got = 0;
};
ProcessorUse processor_use(const ProcessorTimes& from, const ProcessorTimes& to, int32_t threads);
// Several stretches together (each stage of a run): known where each is.
ProcessorUse operator+(const ProcessorUse& a, const ProcessorUse& b);
// The share of what it could have had that the process did not get, as a
// whole percent 0..100, rounded to the nearest; -1 when it cannot be told.
int32_t lost_percent(const ProcessorUse& use);
