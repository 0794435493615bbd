// A MainWindow observing a run: the lines a run writes from another thread
// are shown by the thread that runs the message loop, land at the very end
// in order whatever is selected, and the texts cross into the box and back
// unchanged as code page 936 bytes; messages from outside change nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <thread>

#include "bench/stages.h"
#include "platform/platform.h"
#include "program_driver.h"
#include "ui/control_ids.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/scaffold.h"
#include "ui/window.h"

using namespace ui_ids;

namespace {

// Generous, as the end-to-end harness's: a deadline only matters when
// something is wrong, and a loaded machine can be slow.
constexpr int kTimeoutMs = 60000;

// Runs the message loop of this thread until `done` holds or the time is up.
template <typename Done>
bool pump_until(Done done) {
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while (!done()) {
    if (GetTickCount64() >= deadline) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Dispatches every message queued for this thread's windows now, such as the
// ones a test has just posted, then checks that none of those a test posts
// is left for `window`: what the test asserts next has been through the
// window's procedure. (The display may still have something to say, a part
// of the window to paint again, which is no test's.)
void dispatch_queued(HWND window) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  const std::pair<UINT, UINT> posted_by_tests[] = {{WM_DESTROY, WM_DESTROY},
                                                   {WM_NCDESTROY, WM_NCDESTROY},
                                                   {WM_CLOSE, WM_CLOSE},
                                                   {WM_USER, WM_USER + 15},
                                                   {WM_APP, WM_APP + 15}};
  for (const auto& [first, last] : posted_by_tests) {
    EXPECT_FALSE(PeekMessageW(&msg, window, first, last, PM_NOREMOVE))
        << "a message for the window is still queued: " << msg.message;
  }
}

HWND find_descendant(HWND window, int id) { return support::find_control(window, id); }

BOOL CALLBACK find_main_window(HWND hwnd, LPARAM param) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (std::wstring(name) != kMainWindowClass) return TRUE;
  *reinterpret_cast<HWND*>(param) = hwnd;
  return FALSE;
}

// This thread's MainWindow, or nullptr when it has none.
HWND open_main_window() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), find_main_window, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::atomic<int> runs_ended{0};
void count_run_end(MainWindow&) { ++runs_ended; }
int mains_destroyed = 0;
void count_main_destroyed(MainWindow&) { ++mains_destroyed; }
int windows_destroyed = 0;
void count_window_destroyed() { ++windows_destroyed; }

class BoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runs_ended = 0;
    mains_destroyed = 0;
    run = std::make_unique<Evaluation>();
    MainWindowHandlers handlers;
    handlers.run_ended = count_run_end;
    handlers.destroyed = count_main_destroyed;
    main = std::make_unique<MainWindow>(*run, handlers);
    run->observe(main.get());
    ASSERT_TRUE(main->open());
    window = open_main_window();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window, main->handle());
    performance = find_descendant(window, 编辑框_性能信息);
    computer = find_descendant(window, 编辑框_计算机信息);
    ASSERT_NE(performance, nullptr);
    ASSERT_NE(computer, nullptr);
  }
  void TearDown() override {
    if (main != nullptr && main->handle() != nullptr) {
      main->close();
      pump_until([&] { return open_main_window() == nullptr; });
    }
    if (run != nullptr) run->stop_evaluation();
    stage_sizes.replace(nullptr);
  }

  // Writes `lines` to the run from a worker thread while this thread runs the loop.
  void write_from_worker(Section section, const std::vector<Text>& lines) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      for (const Text& line : lines) run->write(section, line);
      done = true;
    });
    const bool finished = pump_until([&] { return done.load(); });
    // Late or not, the worker's lines need this thread's loop to end: it
    // runs on until they have, so that the join cannot wait for ever.
    while (!done.load()) pump_until([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(finished);
  }

  // A box's text, as the window shows it.
  Text shown(Section section) const { return main->box_text(section); }

  std::unique_ptr<Evaluation> run;
  std::unique_ptr<MainWindow> main;
  HWND window = nullptr;
  HWND performance = nullptr;
  HWND computer = nullptr;
};

std::vector<Text> numbered_lines(int count) {
  std::vector<Text> lines;
  for (int i = 0; i < count; ++i) lines.push_back("第" + std::to_string(i) + "行\tline\r\n");
  return lines;
}

Text joined(const std::vector<Text>& lines) {
  Text all;
  for (const Text& line : lines) all += line;
  return all;
}

TEST_F(BoxesTest, WorkerLinesLandAtTheEndInOrderAndShowTheEnd) {
  const std::vector<Text> lines = numbered_lines(120);
  write_from_worker(Section::performance, lines);
  EXPECT_EQ(shown(Section::performance), joined(lines));
  EXPECT_EQ(shown(Section::computer), "") << "the other box is untouched";
  // The caret is at the very end and the box has scrolled down to it.
  DWORD start = 0, end = 0;
  SendMessageW(performance, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const auto length = static_cast<DWORD>(GetWindowTextLengthW(performance));
  EXPECT_EQ(start, length);
  EXPECT_EQ(end, length);
  EXPECT_GT(SendMessageW(performance, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(BoxesTest, SelectionInTheMiddleAndScrolledToTopStillAppendsAtTheEnd) {
  const Text before = joined(numbered_lines(60));
  run->write(Section::computer, before);
  SendMessageW(computer, EM_SETSEL, 5, 12);
  SendMessageW(computer, WM_VSCROLL, SB_TOP, 0);
  const std::vector<Text> more = {"追加一\r\n", "追加二\r\n", "tail"};
  write_from_worker(Section::computer, more);
  EXPECT_EQ(shown(Section::computer), before + joined(more));
  EXPECT_GT(SendMessageW(computer, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(BoxesTest, LinesFromTheLoopThreadItselfWork) {
  run->write(Section::computer, "甲\r\n");
  run->write(Section::computer, "乙\r\n");
  EXPECT_EQ(shown(Section::computer), "甲\r\n乙\r\n");
}

TEST_F(BoxesTest, ANewRunEmptiesBothBoxes) {
  run->write(Section::computer, "旧\r\n");
  run->write(Section::performance, "old\r\n");
  run->reset_evaluation();
  EXPECT_EQ(shown(Section::computer), "");
  EXPECT_EQ(shown(Section::performance), "");
  run->write(Section::performance, "新\r\n");
  EXPECT_EQ(shown(Section::performance), "新\r\n");
}

TEST_F(BoxesTest, TextsRoundTripCodePage936Bytes) {
  const Text cases[] = {
      "",
      "plain ASCII\r\n",
      "计算机信息\t处理器\r\n",
      // Double-byte characters whose second byte is a backslash (0x5C).
      Text("\x95\x5c") + "\x9c\x5c" + "\x81\x5c" + "\\",
      "C:\\Program Files\\Quelmo\\",
      "\x80 euro, \xa1\xa1 ideographic space, \xfe\x4f",
  };
  for (const Text& text : cases) {
    run->reset_evaluation();
    run->write(Section::performance, text);
    EXPECT_EQ(shown(Section::performance), text);
  }
}

TEST_F(BoxesTest, NoLengthLimitBelowTheSystemMaximum) {
  // Beyond the 30000 characters an edit control allows by default.
  Text big;
  while (big.size() < 36000) big += "0123456789 abcdefghij 0123456789 abcdefghij 0123456789 abcdefghij\r\n";
  for (Section section : {Section::computer, Section::performance}) {
    SCOPED_TRACE(section == Section::computer ? "computer" : "performance");
    run->write(section, big);
    run->write(section, "end");
    const Text got = shown(section);
    EXPECT_EQ(got.size(), big.size() + 3);
    EXPECT_TRUE(got == big + "end") << "ends in: " << got.substr(got.size() > 40 ? got.size() - 40 : 0);
  }
}

// Start is disabled as soon as a run is in progress (the focus leaves it) and
// enabled once the run has ended, whose end the handler hears of once.
TEST_F(BoxesTest, StartFollowsTheRunAndItsEndIsToldOnce) {
  static const StageSizes tiny = {2, 2, 2, 20};
  stage_sizes.replace(&tiny);
  HWND start = find_descendant(window, 按钮_开始评估);
  ASSERT_NE(start, nullptr);
  SetFocus(start);
  run->reset_evaluation();
  EXPECT_FALSE(IsWindowEnabled(start));
  EXPECT_NE(GetFocus(), start) << "the focus left the disabled button";
  run->launch_addition_stage();
  EXPECT_TRUE(pump_until([&] { return runs_ended.load() == 1; }));
  EXPECT_TRUE(IsWindowEnabled(start));
  EXPECT_EQ(shown(Section::performance), run->text(Section::performance));
  // Told again (a message posted twice, or by another program): nothing more,
  // whether the message is posted (the loop dispatches it) or sent.
  PostMessageW(window, kRunEnded, 0, 0);
  dispatch_queued(window);
  EXPECT_EQ(runs_ended.load(), 1) << "posted";
  SendMessageW(window, kRunEnded, 0, 0);
  EXPECT_EQ(runs_ended.load(), 1) << "sent";
}

// The window's private numbers and the ranges around them, sent and posted
// with zero and with random parameters (as another program could): the boxes,
// the start button, the run and the window stay as they were.
TEST_F(BoxesTest, MessagesFromOutsideChangeNothing) {
  run->reset_evaluation();  // a run in progress, whose end has not come
  run->write(Section::computer, "计算机\r\n");
  run->write(Section::performance, "64线程\r\n");
  HWND start = find_descendant(window, 按钮_开始评估);
  const std::vector<UINT> numbers = support::outside_message_numbers();
  // Posted ones reach the window through the loop, sent ones at once; each
  // way is checked on its own.
  const struct {
    const char* name;
    bool posted;
    const char* line;  // written afterwards: the window still shows the run
  } ways[] = {{"posted", true, "之后\r\n"}, {"sent", false, "再后\r\n"}};
  Text performance_text = "64线程\r\n";
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    std::mt19937 random(20261213);
    for (UINT number : numbers) {
      for (int round = 0; round < 3; ++round) {
        const WPARAM w = round == 0 ? 0 : static_cast<WPARAM>(random());
        const LPARAM l = round == 0 ? 0 : static_cast<LPARAM>(random());
        if (way.posted) {
          PostMessageW(window, number, w, l);
        } else {
          SendMessageW(window, number, w, l);
        }
      }
    }
    dispatch_queued(window);
    ASSERT_TRUE(IsWindow(window)) << "a message destroyed the window";
    EXPECT_EQ(main->handle(), window) << "the window took itself for gone";
    EXPECT_FALSE(run->stopped()) << "a message stopped the run";
    run->write(Section::performance, way.line);
    performance_text += way.line;
    EXPECT_EQ(shown(Section::computer), "计算机\r\n");
    EXPECT_EQ(shown(Section::performance), performance_text);
    EXPECT_FALSE(IsWindowEnabled(start));
    EXPECT_EQ(runs_ended.load(), 0) << "a message faked the run's end";
    EXPECT_TRUE(run->in_progress());
  }
}

// Once the window is gone, the run's lines from any thread return at once,
// even while nobody runs a message loop.
TEST_F(BoxesTest, LinesAfterTheWindowIsGoneReturnAtOnce) {
  main->close();
  ASSERT_TRUE(pump_until([&] { return open_main_window() == nullptr; }));
  EXPECT_EQ(main->handle(), nullptr);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    run->write(Section::performance, "late line\r\n");
    done = true;
  });
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while (!done.load() && GetTickCount64() < deadline) Sleep(10);
  EXPECT_TRUE(done.load());
  worker.join();
  EXPECT_EQ(shown(Section::performance), "");
}

// close() only asks: the window goes when the loop takes the request.
TEST_F(BoxesTest, CloseIsARequestTakenByTheLoop) {
  main->close();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(pump_until([&] { return !IsWindow(window); }));
  EXPECT_EQ(open_main_window(), nullptr);
  main->close();  // nothing left to destroy: does nothing
}

// A window ended by a plain DestroyWindow (the usual idiom, not the
// program's own request) ends as the program's own end does: the MainWindow
// hears of it once and lets go of it, and the scaffolding frees the record and
// tells the program (which posts the quit once no window is left). The same
// for the About window.
TEST_F(BoxesTest, APlainDestroyWindowEndsTheWindowAsTheProgramsOwnEndDoes) {
  run->reset_evaluation();  // a run in progress
  run->write(Section::computer, "计算机\r\n");
  windows_destroyed = 0;
  set_window_destroyed_handler(count_window_destroyed);
  const bool destroyed = DestroyWindow(window);
  set_window_destroyed_handler(nullptr);
  ASSERT_TRUE(destroyed);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(mains_destroyed, 1) << "the MainWindow was not told";
  EXPECT_EQ(main->handle(), nullptr) << "the MainWindow holds on to a window that is gone";
  EXPECT_EQ(windows_destroyed, 1) << "the record was not freed, or the program not told";
  EXPECT_FALSE(any_window_open());
  // The run's lines go nowhere, at once.
  run->write(Section::performance, "之后\r\n");
  EXPECT_EQ(shown(Section::computer), "");
  // The MainWindow opens anew, showing the run as it stands.
  ASSERT_TRUE(main->open());
  EXPECT_EQ(shown(Section::computer), "计算机\r\n");
  EXPECT_EQ(shown(Section::performance), "之后\r\n");
  EXPECT_EQ(mains_destroyed, 1);

  show_about();
  HWND about = FindWindowW(kAboutWindowClass, nullptr);
  ASSERT_NE(about, nullptr);
  windows_destroyed = 0;
  set_window_destroyed_handler(count_window_destroyed);
  const bool about_destroyed = DestroyWindow(about);
  set_window_destroyed_handler(nullptr);
  ASSERT_TRUE(about_destroyed);
  EXPECT_EQ(windows_destroyed, 1) << "the About window's record was not freed, or the program not told";
  EXPECT_EQ(mains_destroyed, 1) << "the main window took the About window's end for its own";
  close_about();  // nothing left to close: does nothing
  dispatch_queued(main->handle());
  EXPECT_TRUE(IsWindow(main->handle()));
}

// A template of more controls than a window's record holds fails the
// window's creation, saying why; one of as many is made whole.
TEST(WindowScaffold, MoreControlsThanTheRecordHoldsFailTheCreation) {
  std::vector<ControlSpec> controls;
  for (int i = 0; i <= kMaxControls; ++i) {
    controls.push_back(
        {100 + i, L"STATIC", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 4, 4 + 20 * i, 80, 18, "标签"});
  }
  const struct {
    const char* name;
    size_t count;
    bool made;
  } rows[] = {
      {"as many as the record holds", static_cast<size_t>(kMaxControls), true},
      {"one more", static_cast<size_t>(kMaxControls) + 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const WindowDefinition definition = {
        .class_name = L"QuelmoTestManyControls",
        .title = "控件",
        .style = WS_OVERLAPPED | WS_CAPTION,
        .width = 200,
        .height = 420,
        .controls = std::span<const ControlSpec>(controls.data(), row.count),
        .first_focus_id = 100,
        .fallback_focus_id = 0,
        .title_id = 0,
        .fonts = nullptr,
        .created = nullptr,
        .handle = nullptr,
        .key = nullptr,
    };
    windows_destroyed = 0;
    set_window_destroyed_handler(count_window_destroyed);
    EXPECT_EQ(load_window(definition), row.made);
    set_window_destroyed_handler(nullptr);
    HWND made = FindWindowW(L"QuelmoTestManyControls", nullptr);
    if (row.made) {
      ASSERT_NE(made, nullptr);
      EXPECT_NE(support::find_control(made, 100 + kMaxControls - 1), nullptr) << "the last control";
      destroy_window(definition);
      EXPECT_TRUE(pump_until([&] { return !IsWindow(made); }));
    } else {
      EXPECT_EQ(made, nullptr);
      EXPECT_NE(window_creation_failure().find("控件多于 16 个"), Text::npos) << window_creation_failure();
      EXPECT_EQ(windows_destroyed, 1) << "the record of the window that could not be made was kept";
    }
    EXPECT_FALSE(any_window_open());
  }
}

// A close that another program sends while the window is still being made
// (Windows hands it over whenever the thread takes sent messages, which it may
// do while a window is created, shown and activated): the window is made
// whole and opens, then the loop closes it, once, as any other close.
struct CloseWhileMadeRow {
  const char* name;
  UINT message;
  WPARAM wparam;
};
const CloseWhileMadeRow* g_close_row = nullptr;
const WindowDefinition* g_own_definition = nullptr;
int g_windows_gone = 0;

bool created_with_a_close_coming(Window& window, const void* data) {
  SendMessageW(window.hwnd, g_close_row->message, g_close_row->wparam, 0);
  return g_own_definition->created(window, data);
}
void count_window_gone(MainWindow&) { ++g_windows_gone; }

TEST(MainWindowCreation, ACloseWhileTheWindowIsMadeClosesItOnceItIsWhole) {
  static const CloseWhileMadeRow rows[] = {
      {"close", WM_CLOSE, 0},
      {"close_from_the_system_menu", WM_SYSCOMMAND, SC_CLOSE},
  };
  for (const CloseWhileMadeRow& row : rows) {
    SCOPED_TRACE(row.name);
    g_close_row = &row;
    g_windows_gone = 0;
    g_own_definition = &main_window();
    WindowDefinition closing = *g_own_definition;
    closing.created = created_with_a_close_coming;
    Evaluation run;
    MainWindowHandlers handlers;
    handlers.destroyed = count_window_gone;
    MainWindow main(run, handlers, closing);
    const bool opened = main.open();
    ASSERT_TRUE(opened) << "the window was not made: " << window_creation_failure();
    HWND window = open_main_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(main.handle(), window);
    EXPECT_NE(find_descendant(window, 按钮_关于), nullptr) << "made with every control";
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(g_windows_gone, 0) << "closed before it was whole";
    EXPECT_TRUE(pump_until([&] { return !IsWindow(window); }));
    dispatch_queued(window);  // a second close, had one been posted
    EXPECT_EQ(g_windows_gone, 1);
    EXPECT_EQ(main.handle(), nullptr);
  }
}

}  // namespace
