// Detached threads and the recursive lock. Windows: CreateThread, a critical
// section. Elsewhere (the native unit tests): the standard library.
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <mutex>
#include <system_error>
#include <thread>
#endif

#ifdef _WIN32
struct RecursiveLock::State {
  CRITICAL_SECTION section;
};
// The critical section lives in a heap State that the constructor allocates and the destructor
// frees after DeleteCriticalSection.
RecursiveLock::RecursiveLock() : state_(new State) { InitializeCriticalSection(&state_->section); }
RecursiveLock::~RecursiveLock() {
  DeleteCriticalSection(&state_->section);
  delete state_;
}
void RecursiveLock::enter() { EnterCriticalSection(&state_->section); }
void RecursiveLock::leave() { LeaveCriticalSection(&state_->section); }
#else
struct RecursiveLock::State {
  std::recursive_mutex mutex;
};
RecursiveLock::RecursiveLock() : state_(new State) {}
RecursiveLock::~RecursiveLock() { delete state_; }
void RecursiveLock::enter() { state_->mutex.lock(); }
void RecursiveLock::leave() { state_->mutex.unlock(); }
#endif

namespace {

#ifdef _WIN32
struct Start {
  ThreadRoutine routine;
  void* context;
};

// Copies routine and context out of the heap Start and frees it before the routine runs, so the
// block is released even if the routine never returns.
DWORD WINAPI thread_trampoline(void* start) {
  const Start s = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  s.routine(s.context);
  return 0;
}
#endif

bool start_system_thread(ThreadRoutine routine, void* context) {
#ifdef _WIN32
  auto* start = new Start{routine, context};
  HANDLE thread = CreateThread(nullptr, 0, thread_trampoline, start, 0, nullptr);
  // When CreateThread fails, the trampoline never runs and cannot free the Start, so it is freed
  // here.
  if (thread == nullptr) {
    delete start;
    return false;
  }
  // Closing the handle only drops this process's reference; the thread keeps running, detached.
  CloseHandle(thread);  // nobody waits for it
  return true;
#else
  try {
    // std::thread reports a failed start by throwing std::system_error, which becomes false here.
    std::thread(routine, context).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
#endif
}

const ThreadStarter kSystemThreads = {start_system_thread};

}  // namespace

// Process-wide: the one table a test may put its own starter into.
Replaceable<ThreadStarter> thread_starter(kSystemThreads);

// Goes through thread_starter, so a test's replacement starter decides whether the thread starts.
bool start_thread(ThreadRoutine routine, void* context) {
  return thread_starter.get().start(routine, context);
}
