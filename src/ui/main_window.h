// MainWindow: the window the program opens at start, with the two boxes every
// report line goes to (ui/boxes.h) and four buttons whose handlers the
// program hands it.
#pragma once

struct WindowDefinition;

const WindowDefinition& main_window();

// What the four buttons run when clicked (Enter and Space included), and what
// runs when the window is destroyed (Exit, Esc). A handler not given does
// nothing.
struct MainWindowHandlers {
  void (*about)() = nullptr;      // 按钮_关于
  void (*start)() = nullptr;      // 按钮_开始评估
  void (*copy)() = nullptr;       // 按钮_复制到剪贴板
  void (*exit)() = nullptr;       // 按钮_退出
  void (*destroyed)() = nullptr;  // the window is going
  void (*run_ended)() = nullptr;  // a run has ended (post_run_ended)
};
void set_main_window_handlers(const MainWindowHandlers& handlers);

// Any thread: tells the main window that a run has ended. The window's
// run_ended handler then runs on the main thread, in whichever message loop
// is running there (the main one, a message box's, a move or size loop's, a
// menu's): a message to the window, which every loop dispatches, never one
// to the thread, which a modal loop drops. False when the window is gone.
bool post_run_ended();
