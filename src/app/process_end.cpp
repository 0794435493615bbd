#include "app/process_end.h"

#include <windows.h>
#include <ole2.h>

#include "sysinfo/sysinfo_win.h"

namespace {
// Process-wide: set once at start-up, read once at the end (main thread).
void (*g_exit_cleanup)() = nullptr;
bool g_ole_initialized = false;
}  // namespace

void register_exit_cleanup(void (*cleanup)()) { g_exit_cleanup = cleanup; }

void note_ole_initialized(bool initialized) { g_ole_initialized = initialized; }

void end_process(int exit_code) {
  // The clean-up first stops a run still in progress: no stage launches, no
  // worker reports in.
  if (void (*cleanup)() = g_exit_cleanup) {
    g_exit_cleanup = nullptr;
    cleanup();
  }
  end_sockets();
  if (g_ole_initialized) OleUninitialize();
  // Ends every thread with the process: a worker still running can neither
  // keep the process alive nor touch what was released above.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
  ExitProcess(static_cast<UINT>(exit_code));
}
