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
#include "sysinfo/processor_id.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/window.h"

namespace {
// Process-wide: set once the message loop runs, read by the windows' end.
std::atomic<bool> g_loop_entered{false};

// The program's one run. It lives as long as the process: its workers are
// detached threads that may still be counting when the process ends.
Evaluation& program_run() {
  static Evaluation run;
  return run;
}

RunObserver& the_window_itself(MainWindow& window) { return window; }

// The end of the process, once: a run still in progress stops (no stage
// launches, no worker reports in), then the process-wide records are freed
// (the processor id) by the subsystem that owns it.
void release_globals() {
  program_run().stop_evaluation();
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

ProgramParts shipped_program_parts() { return ProgramParts{&main_window(), the_window_itself}; }

int program_main(const ProgramParts& parts) {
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
  register_exit_cleanup(release_globals);
  MainWindowHandlers handlers;
  handlers.about = show_about_window;
  handlers.start = run_evaluation;
  handlers.copy = copy_identity_report;
  handlers.exit = quit_program;
  handlers.destroyed = window_going;
  handlers.run_ended = run_ended_here;
  handlers.session_ending = session_ending;
  set_window_destroyed_handler(note_window_destroyed);
  // The main window lives as long as the process, as its run does.
  static MainWindow window(program_run(), handlers, *parts.main_window);
  program_run().observe(&parts.observer_for(window));
  // A program without its window would end silently, as if all went well:
  // say what failed and end with the fatal stop's exit code.
  if (!window.open()) {
    fatal_stop("无法创建程序主窗口（" + window_creation_failure() + "），程序必须结束。");
  }
  // An unattended run starts at once, without the confirmation.
  if (unattended) begin_run(window);
  run_message_loop();
  return unattended_exit_code();
}
