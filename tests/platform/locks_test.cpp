// The recursive lock, threads and ticks of the platform layer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>  // steady_clock and durations; <chrono> itself does not build with the GBK charset
#include <vector>

#include "platform/platform.h"

namespace {

template <class Done>
bool poll_until(Done done, std::chrono::seconds deadline = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The lock is recursive: after two enters and two leaves another thread can
// take it (a missing recursion would hang at the second enter).
TEST(RecursiveLock, RecursiveEntriesAreLeftOneByOne) {
  RecursiveLock lock;
  lock.enter();
  lock.enter();
  { LockGuard again(lock); }
  lock.leave();
  lock.leave();
  std::atomic<bool> taken{false};
  std::thread other([&] {
    LockGuard guard(lock);
    taken = true;
  });
  other.join();
  EXPECT_TRUE(taken.load());
}

// Counting without atomics under the lock from many threads gives the exact
// count (and ThreadSanitizer sees no race).
TEST(RecursiveLock, ExcludesOtherThreads) {
  RecursiveLock lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&lock, &counter, t] {
      for (int i = 0; i < 2000; ++i) {
        if ((i + t) % 2 == 0) {
          LockGuard guard(lock);
          ++counter;
        } else {
          lock.enter();
          ++counter;
          lock.leave();
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 8 * 2000);
}

std::atomic<int> routine_runs{0};
void count_run(void* context) { routine_runs += *static_cast<int*>(context); }

TEST(Threads, StartedThreadRunsItsRoutineWithItsContext) {
  routine_runs = 0;
  static int one = 1, ten = 10;
  ASSERT_TRUE(start_thread(count_run, &one));
  ASSERT_TRUE(start_thread(count_run, &ten));
  EXPECT_TRUE(poll_until([] { return routine_runs.load() == 11; }));
}

int starter_calls = 0;
bool refusing_starter(ThreadRoutine, void*) {
  ++starter_calls;
  return false;
}
int32_t fixed_ticks() { return -42; }

TEST(Threads, TablesInPlaceReplaceTheStarterAndTheTicks) {
  static const ThreadStarter refusing = {refusing_starter};
  static const TickSource fixed = {fixed_ticks};
  static int one = 1;
  starter_calls = 0;
  thread_starter.replace(&refusing);
  EXPECT_FALSE(start_thread(count_run, &one));
  EXPECT_EQ(starter_calls, 1);
  thread_starter.replace(nullptr);

  tick_source.replace(&fixed);
  EXPECT_EQ(tick_count(), -42);
  tick_source.replace(nullptr);
  const int32_t a = tick_count();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int32_t b = tick_count();
  const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
  EXPECT_GE(elapsed, 10);  // the counter moves in milliseconds
}

}  // namespace
