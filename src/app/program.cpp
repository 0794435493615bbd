// Start-up, the message loop, the wiring of the handlers into the windows and
// the end of the process.
#include "app/program.h"

#include <winsock2.h>
#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <float.h>

#include "app/commands.h"
#include "app/process_end.h"
#include "app/unattended.h"
#include "bench/evaluation.h"
#include "platform/platform.h"
#include "platform/win/fatal.h"
#include "sysinfo/cpu_info.h"
#include "sysinfo/processor_id.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/window.h"

namespace {
std::atomic<bool> g_loop_entered{false};
bool g_released = false;

// The process-wide records freed in their fixed order (the processor record,
// the processor id), each by the subsystem that owns it.
void release_globals() {
  if (g_released) return;
  g_released = true;
  release_cpu_info();
  release_processor_id_cache();
}

// Runs the main thread's message loop until the quit message; returns at once
// when no window of the program is open.
void run_message_loop() {
  if (!any_window_open()) return;
  g_loop_entered.store(true);
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    guard_fatal([&msg] {
      if (handle_window_key(msg)) return;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    });
  }
}

// Called by the windows whenever one of them has been destroyed: once none is
// left open (and the loop is running), the quit message is posted.
void note_window_destroyed() {
  if (g_loop_entered.load() && !any_window_open()) PostQuitMessage(0);
}
}  // namespace

int program_main() {
  install_fatal_handlers();
  // /report or /json: an unattended run. A bad command line, the usage and a
  // folder that takes no file end the process here, before any window.
  const bool unattended = prepare_unattended();
  // COM and OLE for the main thread (single-threaded apartment); the script
  // host needs them. Should this fail, the COM lookups simply find nothing.
  note_ole_initialized(SUCCEEDED(OleInitialize(nullptr)));
  // The floating-point unit in its initial state: exceptions masked, round to
  // nearest, 64-bit significand.
  _fpreset();
  create_cpu_info();
  register_exit_cleanup(release_globals);
  MainWindowHandlers handlers;
  handlers.about = show_about;
  handlers.start = run_evaluation;
  handlers.copy = copy_identity_report;
  handlers.exit = quit_program;
  handlers.destroyed = stop_evaluation;
  handlers.run_ended = run_ended_here;
  set_main_window_handlers(handlers);
  set_run_ended_handler(run_ended);
  set_window_destroyed_handler(note_window_destroyed);
  // A program without its window would end silently, as if all went well:
  // say what failed and end with the fatal stop's exit code.
  if (!load_window(main_window())) {
    fatal_stop("无法创建程序主窗口（" + window_creation_failure() + "），程序必须结束。");
  }
  // An unattended run starts at once, without the confirmation.
  if (unattended) begin_run();
  run_message_loop();
  return unattended_exit_code();
}
