// What the main window's buttons do, and the end of a run: the window's
// commands, carried out on the main thread.
#pragma once

void run_evaluation();        // 按钮_开始评估: confirmed, then a run
void copy_identity_report();  // 按钮_复制到剪贴板
void quit_program();          // 按钮_退出

// A run without the confirmation (an unattended evaluation).
void begin_run();

// The end of a run, from the thread that wrote its score: passed on to the
// main window (run_ended_here), whatever loop is running there.
void run_ended();

// Main thread, the main window's handler of a run's end: an unattended run
// writes its files and ends the process; otherwise the start button is
// enabled again.
void run_ended_here();
