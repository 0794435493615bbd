// What the main window's buttons do, and the end of a run: the window's
// commands, carried out on the main thread for the window they belong to.
#pragma once

class MainWindow;

void run_evaluation(MainWindow& window);        // 按钮_开始评估: confirmed, then a run
void copy_identity_report(MainWindow& window);  // 按钮_复制到剪贴板
void quit_program(MainWindow& window);          // 按钮_退出
void show_about_window(MainWindow& window);     // 按钮_关于

// A run without the confirmation (an unattended evaluation).
void begin_run(MainWindow& window);

// The window is going: its run stops.
void window_going(MainWindow& window);

// Windows ends the session: the run stops and the process ends as a close
// would end it (an unattended run with kExitEndedEarly, its earlier files
// kept), before Windows ends it.
[[noreturn]] void session_ending(MainWindow& window);

// The main window's handler of its run's end: an unattended run writes its
// files and ends the process; otherwise nothing is left to do (the window
// enables Start itself).
void run_ended_here(MainWindow& window);
