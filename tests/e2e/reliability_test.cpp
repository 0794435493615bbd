// Reliability: the program used hard for a while, as an impatient user would
// use it: several runs in one process with About and Copy pressed during each,
// Start pressed again and again during a run, Esc or Exit while About is open.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <cstdint>

#include "harness.h"
#include "process_figures.h"
#include "run_session.h"
#include "ui/control_ids.h"

using namespace ui_ids;
using namespace e2e;

namespace {

// Sizes that make a run last a few seconds here, so that what a test does
// right after the start happens while the stages are running.
const char kSizes[] = "4000,4000,2000,8000";

void open_and_close_about(const Session& s) {
  click(find_control(s.main, 按钮_关于));
  HWND about = wait_about_window(*s.program);
  ASSERT_NE(about, nullptr);
  click(find_control(about, 确定));
  ASSERT_TRUE(wait_gone(about));
}

void copy_and_confirm(const Session& s) {
  click(find_control(s.main, 按钮_复制到剪贴板));
  const std::optional<MessageBoxSeen> box = wait_message_box(*s.program);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->caption, "复制信息");
  answer_message_box(box->hwnd, IDOK);
  ASSERT_TRUE(wait_gone(box->hwnd));
}

TEST(Reliability, FiveRunsWithAboutAndCopyDuringEachLeakNothing) {
  Session s;
  ASSERT_TRUE(open_session(s, {{"QUELMO_SEAM_LOOPS", kSizes}}));
  size_t handles_after_first = 0;
  double memory_after_first = 0;
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_TRUE(answer_start(s, IDYES));
    ASSERT_TRUE(wait_until([&] { return IsWindowEnabled(s.start) == FALSE; }));
    open_and_close_about(s);
    copy_and_confirm(s);
    ASSERT_TRUE(wait_until([&] { return has_score(s); }, 300000)) << "no score line";
    ASSERT_TRUE(wait_until([&] { return IsWindowEnabled(s.start) != FALSE; }));
    expect_sixteen_lines(performance_lines(s), "4000", "4000", "2000", "8000");
    expect_computer_lines(s);
    std::printf("after run %d: %zu handles, %.1f MiB private\n", run,
                support::handle_count(s.program->process()), support::private_mib(s.program->process()));
    if (run == 1) {
      handles_after_first = support::handle_count(s.program->process());
      memory_after_first = support::private_mib(s.program->process());
    }
  }
  const size_t handles_after_fifth = support::handle_count(s.program->process());
  const double memory_after_fifth = support::private_mib(s.program->process());
  std::printf("handles after run 1: %zu, after run 5: %zu; private MiB: %.1f, %.1f\n", handles_after_first,
              handles_after_fifth, memory_after_first, memory_after_fifth);
  EXPECT_GT(handles_after_first, 0u);
  // Margin: Wine 8's WMI provider keeps two handles per connection, and a run
  // connects once (the machine type); the bridge itself leaves none (see the
  // script host tests). Anything the program leaked per run, a thread handle,
  // a lock, a key, would show as many more.
  EXPECT_LE(handles_after_fifth, handles_after_first + 4 * 3);
  EXPECT_GT(memory_after_first, 0);
  EXPECT_LE(memory_after_fifth, memory_after_first + 4.0);

  click(s.exit);
  ASSERT_TRUE(wait_exit(*s.program));
  EXPECT_EQ(s.program->exit_code(), 0u);
}

TEST(Reliability, StartPressedAgainAndAgainDuringARunStaysOneRun) {
  Session s;
  ASSERT_TRUE(open_session(s, {{"QUELMO_SEAM_LOOPS", kSizes}}));
  // The first start through the keyboard: Enter on the focused start button.
  ASSERT_TRUE(set_focus(*s.program, s.start));
  press_key(*s.program, VK_RETURN);
  std::optional<MessageBoxSeen> box = wait_message_box(*s.program);
  ASSERT_TRUE(box.has_value());
  ASSERT_EQ(box->text, kConfirmation);
  answer_message_box(box->hwnd, IDYES);
  ASSERT_TRUE(wait_gone(box->hwnd));
  ASSERT_TRUE(wait_until([&] { return IsWindowEnabled(s.start) == FALSE; }));

  // During the run the keyboard cannot reach the start button: the focus has
  // moved off it when it was disabled, so Enter and Space press whatever has
  // the focus now. Clicks and click commands are still sent to it.
  EXPECT_NE(focused_control(*s.program), s.start);
  for (int i = 0; i < 5; ++i) {
    click(s.start);
    PostMessageW(s.main, WM_COMMAND, MAKEWPARAM(按钮_开始评估, BN_CLICKED),
                 reinterpret_cast<LPARAM>(s.start));
  }
  ASSERT_TRUE(wait_until([&] { return has_score(s); }, 300000)) << "no score line";
  // Everything posted above has been handled once the window answers a sent message.
  SendMessageW(s.main, WM_NULL, 0, 0);
  if (message_box_open(*s.program)) {
    const std::optional<MessageBoxSeen> extra = wait_message_box(*s.program);
    ADD_FAILURE() << "a message box is open: " << (extra ? narrow(wide(extra->caption)) : "?");
    if (extra) answer_message_box(extra->hwnd, IDNO);
  }
  expect_sixteen_lines(performance_lines(s), "4000", "4000", "2000", "8000");

  click(s.exit);
  ASSERT_TRUE(wait_exit(*s.program));
  EXPECT_EQ(s.program->exit_code(), 0u);
}

TEST(Reliability, EscDuringARunWithAboutOpenEndsWhenAboutCloses) {
  Session s;
  ASSERT_TRUE(open_session(s, {{"QUELMO_SEAM_LOOPS", kSizes}}));
  ASSERT_TRUE(answer_start(s, IDYES));
  click(find_control(s.main, 按钮_关于));
  HWND about = wait_about_window(*s.program);
  ASSERT_NE(about, nullptr);
  ASSERT_FALSE(has_score(s)) << "the run ended before Esc; make the sizes larger";

  ASSERT_TRUE(set_focus(*s.program, s.performance));
  press_key(*s.program, VK_ESCAPE);
  ASSERT_TRUE(wait_gone(s.main));
  EXPECT_TRUE(s.program->running()) << "the process ended while About was open";
  EXPECT_TRUE(IsWindow(about));

  click(find_control(about, 确定));
  ASSERT_TRUE(wait_exit(*s.program));
  EXPECT_EQ(s.program->exit_code(), 0u);
}

// Exit during a long stage while About is open: the main window goes, the
// process lives on for About alone and stays idle, its workers (or the sort)
// stopped instead of computing what nobody will see.
struct LongStage {
  const char* name;
  const char* sizes;        // QUELMO_SEAM_LOOPS: this stage lasts many seconds
  size_t lines_when_begun;  // the performance box's lines once it has begun
};

TEST(Reliability, ExitDuringALongStageWithAboutOpenLeavesTheProcessIdle) {
  const LongStage stages[] = {
      // The program's own logarithm stage; the stages before it are over at once.
      {"the logarithm stage", "10,10,0,100", 9},
      // A sort far larger than the program's, after stages that are over at once.
      {"the sort", "10,10,10,150000", 13},
  };
  for (const LongStage& stage : stages) {
    SCOPED_TRACE(stage.name);
    Session s;
    ASSERT_TRUE(open_session(s, {{"QUELMO_SEAM_LOOPS", stage.sizes}}));
    ASSERT_TRUE(answer_start(s, IDYES));
    ASSERT_TRUE(wait_until([&] { return performance_lines(s).size() >= stage.lines_when_begun; }, 120000));
    ASSERT_EQ(performance_lines(s).size(), stage.lines_when_begun) << "the stage ended too early";
    click(find_control(s.main, 按钮_关于));
    HWND about = wait_about_window(*s.program);
    ASSERT_NE(about, nullptr);

    click(s.exit);
    ASSERT_TRUE(wait_gone(s.main));
    // The processor time the process uses from Exit until it rests: next to
    // nothing when the work stopped, the rest of the stage's work (many
    // seconds of it, however loaded the machine) when it went on.
    support::ProcessorWatch watch(s.program->pid());
    EXPECT_TRUE(watch.wait_quiet(1000, 300000)) << "the process never came to rest";
    ASSERT_TRUE(watch.sees_threads()) << "the program's threads cannot be read";
    const double used = watch.seconds();
    std::printf("processor time after Exit during %s until the process rests, About open: %.3f s\n",
                stage.name, used);
    EXPECT_LT(used, 1.0) << "the workers went on computing";
    EXPECT_TRUE(s.program->running()) << "the process ended while About was open";
    EXPECT_TRUE(IsWindow(about));

    click(find_control(about, 确定));
    ASSERT_TRUE(wait_exit(*s.program));
    EXPECT_EQ(s.program->exit_code(), 0u);
  }
}

}  // namespace
