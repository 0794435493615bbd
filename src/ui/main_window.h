// MainWindow: the window the program opens at start, with the two boxes that
// show a run's texts and four buttons whose handlers the program hands it.
#pragma once

#include <windows.h>

#include <atomic>

#include "bench/evaluation.h"
#include "text/text.h"

struct Window;
struct WindowDefinition;
class MainWindow;

// The definition the main window is made from.
const WindowDefinition& main_window();

// What the four buttons run when clicked (Enter and Space included), what
// runs when the window is destroyed (Exit, Esc) and when the run it shows has
// ended. Each gets the window it belongs to. A handler not given does nothing.
struct MainWindowHandlers {
  void (*about)(MainWindow& window) = nullptr;      // 按钮_关于
  void (*start)(MainWindow& window) = nullptr;      // 按钮_开始评估
  void (*copy)(MainWindow& window) = nullptr;       // 按钮_复制到剪贴板
  void (*exit)(MainWindow& window) = nullptr;       // 按钮_退出
  void (*destroyed)(MainWindow& window) = nullptr;  // the window is going
  void (*run_ended)(MainWindow& window) = nullptr;  // the run has ended (once a run)
  // Windows ends the session (a log-off, a shut-down).
  void (*session_ending)(MainWindow& window) = nullptr;
};

// The main window as an object: the run it shows, its handlers and the
// definition its window is made from (the window's own; a test or the seam
// build may hand another, built on it), given when it is made, and the busy
// states of its commands. It observes the run:
// every line the run writes, from any thread, reaches the boxes through a
// message to the window, which then reads what is new from the run itself;
// a message carries nothing of its own, so one that another program sends
// changes nothing. The object outlives its Windows window (the run's workers
// may still tell it of lines until the process ends).
class MainWindow final : public RunObserver {
 public:
  MainWindow(Evaluation& run, const MainWindowHandlers& handlers,
             const WindowDefinition& definition = main_window());
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates and shows the window (main thread); false when it cannot be made
  // (window_creation_failure in ui/window.h says why).
  bool open();
  // Asks for the window to be destroyed; returns at once.
  void close();
  // The window's handle while it is open, else nullptr. Any thread.
  HWND handle() const { return hwnd_.load(); }
  Evaluation& run() { return run_; }

  // A box's whole text as it stands (main thread; "" when the window is gone),
  // set whole again from the run first should another program have changed it.
  Text box_text(Section section) const;

  // The busy states of the window's commands (main thread): a click that
  // arrives meanwhile does nothing.
  bool confirming = false;  // Start's confirmation is open
  bool copying = false;     // a Copy is under way
  // Set before the run starts when the program ends with it: from the moment
  // the run's score is written the window holds still (no move, size or
  // system menu loop begins; Copy does nothing) while its result is made.
  bool still_once_scored = false;
  bool holding_still() const { return still_once_scored && run_.finished(run_.run_number()); }

  // RunObserver, any thread: a message to the window, sent (the caller waits
  // until the window has shown the lines) or, for the end, posted (whichever
  // loop runs on the main thread then, a box's, a move's, dispatches it).
  void texts_changed() override;
  void run_ended() override;

  // The window's own handling, from its procedure (main thread).
  void attach(Window& record);
  void detach();
  void show_new_text();
  void tell_run_ended();
  void command(int id);
  void session_ending();

 private:
  void enable_start(bool enable);
  // Sets a box whole from the run when its text is no longer what the run
  // wrote (changed, limited or emptied from outside).
  void keep_in_step(Section section) const;

  Evaluation& run_;
  const MainWindowHandlers handlers_;
  const WindowDefinition& definition_;
  std::atomic<HWND> hwnd_{nullptr};  // read by the run's threads
  Window* record_ = nullptr;         // while the window exists; main thread
  TextsSeen seen_;                   // what the boxes show of the run's texts
  uint32_t end_told_ = 0;            // the run whose end the handler was told of
};
