// The main window's commands: the start button with its confirmation, the
// copy button with its boxes, the exit button; and the end of a run.
#include "app/commands.h"

#include <windows.h>

#include "app/unattended.h"
#include "bench/evaluation.h"
#include "bench/run.h"
#include "platform/boxes.h"
#include "platform/platform.h"
#include "platform/win/clipboard.h"
#include "platform/win/message_box.h"
#include "sysinfo/processor_id.h"
#include "sysinfo/sysinfo_core.h"
#include "sysinfo/sysinfo_win.h"
#include "ui/main_window.h"
#include "ui/window.h"

namespace {
bool confirming = false;  // main thread only
bool copying = false;     // main thread only
}  // namespace

void run_evaluation() {
  // The start button is disabled during a run, but a click can still arrive
  // (a message posted to the button, or a second click dispatched while the
  // confirmation box is up): it starts nothing. An unattended run asks
  // nobody anything, and the program ends with its one run.
  if (confirming || evaluation_in_progress() || unattended_run()) return;
  confirming = true;
  const int answer = message_box(
      "本程序将通过数据运算评估计算机处理器性能。评估过程受软件性能限制，结果仅供参考。"
      "评估过程根据计算机性能不同大约持续5秒-600秒。为了提高评估准确性，开始评估前Quelmo"
      "建议您关闭非必要的程序，您确定要开始评估吗？",
      "开始评估", MB_YESNO | MB_ICONQUESTION);
  confirming = false;
  if (answer != IDYES) return;
  begin_run();
}

void begin_run() {
  // One run at a time: the start button stays disabled until the run has
  // ended, so a new run never resets the record that a running one still
  // counts in.
  set_start_button_enabled(false);
  start_evaluation();
}

void run_ended() {
  // The window gone means the run was stopped: nothing is left to tell.
  post_run_ended();
}

void run_ended_here() {
  if (unattended_run()) finish_unattended_run();  // does not return
  set_start_button_enabled(true);
}

void copy_identity_report() {
  // A click that arrives while a copy is under way (looking the processor
  // id up, waiting for the clipboard, or showing its box) does nothing.
  if (copying) return;
  copying = true;
  const Text id = get_processor_id();
  const Text when = datetime_to_text(current_datetime());
  const Text computer = get_box_text(Box::computer_info);
  const Text performance = get_box_text(Box::performance_info);
  const Text report = identity_report(when, id, computer, performance);
  // The confirmation only when the report is really there; otherwise say so,
  // so the user tries again instead of pasting what was there before.
  if (place_on_clipboard(window_handle(main_window()), report)) {
    message_box("信息已经复制，可以直接粘贴。", "复制信息", MB_OK | MB_ICONINFORMATION);
  } else {
    message_box("信息没有复制到剪贴板（剪贴板正被其他程序占用），请稍后再试一次。", "复制信息",
                MB_OK | MB_ICONWARNING);
  }
  copying = false;
}

void quit_program() {
  // The window's going stops a run still in progress (stop_evaluation); the
  // process ends once no window is left open.
  destroy_window(main_window());
}
