#include "app/process_end.h"

#include <windows.h>
#include <ole2.h>

#include "bench/evaluation.h"
#include "platform/platform.h"
#include "sysinfo/sysinfo_win.h"

namespace {
// Set once at start-up, read once at the end: main thread only.
void (*g_exit_cleanup)() = nullptr;
bool g_ole_initialized = false;
}  // namespace

void register_exit_cleanup(void (*cleanup)()) { g_exit_cleanup = cleanup; }

void note_ole_initialized(bool initialized) { g_ole_initialized = initialized; }

void end_process(int exit_code) {
  // Workers of a run still in progress stop: no stage launches, no report.
  stop_evaluation();
  if (void (*cleanup)() = g_exit_cleanup) {
    g_exit_cleanup = nullptr;
    cleanup();
  }
  delete_all_locks();
  end_sockets();
  if (g_ole_initialized) OleUninitialize();
  // Ends every thread with the process: a worker still running can neither
  // keep the process alive nor touch what was released above.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
  ExitProcess(static_cast<UINT>(exit_code));
}
