// The main window's commands: the start button with its confirmation, the
// copy button with its boxes, the exit button; and the end of a run.
#include "app/commands.h"

#include <windows.h>

#include "app/process_end.h"
#include "app/unattended.h"
#include "bench/evaluation.h"
#include "platform/platform.h"
#include "platform/win/clipboard.h"
#include "platform/win/message_box.h"
#include "sysinfo/processor_id.h"
#include "sysinfo/sysinfo_core.h"
#include "ui/about_window.h"
#include "ui/main_window.h"

void run_evaluation(MainWindow& window) {
  // The start button is disabled during a run, but a click can still arrive
  // (a message posted to the button, or a second click dispatched while the
  // confirmation box is up): it starts nothing. An unattended run asks
  // nobody anything, and the program ends with its one run.
  if (window.confirming || window.run().in_progress() || unattended_run()) return;
  window.confirming = true;
  const int answer = message_box(
      "本程序将通过数据运算评估计算机处理器性能。评估过程受软件性能限制，结果仅供参考。"
      "评估过程根据计算机性能不同大约持续5秒-600秒。为了提高评估准确性，开始评估前Quelmo"
      "建议您关闭非必要的程序，您确定要开始评估吗？",
      "开始评估", MB_YESNO | MB_ICONQUESTION);
  window.confirming = false;
  if (answer != IDYES) return;
  begin_run(window);
}

void begin_run(MainWindow& window) {
  // The window was closed while the box was up: its run has stopped for good.
  if (window.run().stopped() || window.handle() == nullptr) return;
  // The program ends with an unattended run: what its files name besides
  // the run is asked for now, so that nothing is left to wait for once the
  // score is written; and from then on the window holds still.
  if (unattended_run()) {
    window.still_once_scored = true;
    unattended_run_starting();  // returns at once: the lookups run beside the run
  }
  // The window disables Start as soon as the run is in progress, and enables
  // it once the run has ended.
  start_evaluation(window.run());
}

void run_ended_here(MainWindow& window) {
  if (unattended_run()) finish_unattended_run(window.run());  // does not return
}

void window_going(MainWindow& window) { window.run().stop_evaluation(); }

void session_ending(MainWindow& window) {
  // Once the answer to the end of the session is given, Windows may end the
  // process at any moment: it ends here, with the code of a close.
  window.run().stop_evaluation();
  end_process(unattended_exit_code());
}

void copy_identity_report(MainWindow& window) {
  // A click that arrives while a copy is under way (looking the processor
  // id up, waiting for the clipboard, or showing its box) does nothing; nor
  // does one once an unattended run has written its score: its box would
  // hold up the end of the run.
  if (window.copying || window.holding_still()) return;
  window.copying = true;
  const Text id = get_processor_id();
  const Text when = datetime_to_text(current_datetime());
  // The boxes as they stand now (the window may have gone meanwhile: then
  // they read as empty, as before a run).
  const Text computer = window.box_text(Section::computer);
  const Text performance = window.box_text(Section::performance);
  const Text report = identity_report(when, id, computer, performance);
  // The confirmation only when the report is really there; otherwise say so,
  // so the user tries again instead of pasting what was there before.
  if (place_on_clipboard(window.handle(), report)) {
    message_box("信息已经复制，可以直接粘贴。", "复制信息", MB_OK | MB_ICONINFORMATION);
  } else {
    message_box("信息没有复制到剪贴板（剪贴板正被其他程序占用），请稍后再试一次。", "复制信息",
                MB_OK | MB_ICONWARNING);
  }
  window.copying = false;
}

void quit_program(MainWindow& window) {
  // The window's going stops a run still in progress; the process ends once
  // no window is left open.
  window.close();
}

void show_about_window(MainWindow&) { show_about(); }
