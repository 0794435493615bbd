// The copy button: the identity report on the clipboard (CF_TEXT bytes and
// CF_UNICODETEXT), the confirmation box, the processor id looked up once, the
// report after a run, a clipboard held by another process and a script host
// that cannot be created.
//
// The executable doubles as the other process (ClipboardHolder): started with
// "--hold-clipboard <held event> <release event>" it opens the clipboard,
// signals, and keeps it open until told to let go.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/platform.h"
#include "text/text.h"
#include "ui/control_ids.h"

using namespace ui_ids;

namespace {

const char kSmall[] = "300,300,100,3000";
const Text kFallbackId = "Get CPU SN failed！";

// The report as the design lays it out: nine pieces, nothing in between.
Text expected_report(const Text& when, const Text& id, const Text& computer, const Text& performance) {
  return "==========计算机标识信息==========\r\n\r\n测试（本机）时间:" + when + "\r\nCPU序列号:" + id +
         "\r\n\r\n==========计算机信息==========\r\n\r\n" + computer +
         "\r\n==========运算性能信息==========\r\n\r\n" + performance + "\r\n";
}

struct Session {
  std::unique_ptr<e2e::Program> program;
  HWND main = nullptr;
  HWND computer = nullptr;
  HWND performance = nullptr;
  HWND copy = nullptr;
  std::wstring script_log;
};

::testing::AssertionResult open_session(Session& s, e2e::Environment environment) {
  s.script_log = e2e::fresh_temp_path("report-script");
  environment.push_back({"QUELMO_SEAM_SCRIPT_LOG", e2e::narrow(s.script_log)});
  const bool sized = std::any_of(environment.begin(), environment.end(),
                                 [](const auto& variable) { return variable.first == "QUELMO_SEAM_LOOPS"; });
  if (!sized) environment.push_back({"QUELMO_SEAM_LOOPS", kSmall});
  s.program = e2e::start_program(environment);
  if (s.program == nullptr) return ::testing::AssertionFailure() << "program not started";
  s.main = e2e::wait_main_window(*s.program);
  if (s.main == nullptr) return ::testing::AssertionFailure() << "no main window";
  s.computer = e2e::find_control(s.main, 编辑框_计算机信息);
  s.performance = e2e::find_control(s.main, 编辑框_性能信息);
  s.copy = e2e::find_control(s.main, 按钮_复制到剪贴板);
  if (!s.computer || !s.performance || !s.copy) return ::testing::AssertionFailure() << "controls missing";
  return ::testing::AssertionSuccess();
}

void run_to_score(const Session& s) {
  e2e::click(e2e::find_control(s.main, 按钮_开始评估));
  auto confirmation = e2e::wait_message_box(*s.program);
  ASSERT_TRUE(confirmation.has_value());
  e2e::answer_message_box(confirmation->hwnd, IDYES);
  ASSERT_TRUE(e2e::wait_until(
      [&] { return e2e::window_text(s.performance).find("您的计算机评分： ") != Text::npos; }, 180000));
}

struct Copied {
  DateTime before = 0;   // the clock just before the click
  DateTime after = 0;    // and once the confirmation was seen
  Text text;             // CF_TEXT
  std::wstring unicode;  // CF_UNICODETEXT
};

// Clicks the copy button, checks the confirmation box, reads the clipboard
// while the box is open and dismisses the box.
::testing::AssertionResult copy_report(const Session& s, Copied& copied) {
  if (!e2e::clear_clipboard()) return ::testing::AssertionFailure() << "clipboard not cleared";
  copied.before = current_datetime();
  e2e::click(s.copy);
  auto box = e2e::wait_message_box(*s.program, 60000);
  copied.after = current_datetime();
  if (!box) return ::testing::AssertionFailure() << "no confirmation box";
  if (box->caption != "复制信息") return ::testing::AssertionFailure() << "caption " << box->caption;
  if (box->text != "信息已经复制，可以直接粘贴。")
    return ::testing::AssertionFailure() << "text " << box->text;
  copied.text = e2e::clipboard_text().value_or("(no CF_TEXT)");
  copied.unicode = e2e::clipboard_unicode_text().value_or(L"(no CF_UNICODETEXT)");
  EXPECT_EQ(box->text, "信息已经复制，可以直接粘贴。");
  e2e::answer_message_box(box->hwnd, IDOK);
  if (!e2e::wait_gone(box->hwnd)) return ::testing::AssertionFailure() << "the box stays";
  return ::testing::AssertionSuccess();
}

// The report with a time stamp of the moment of the copy (one second of
// leeway each side), or a failure naming what came instead.
::testing::AssertionResult is_report(const Copied& copied, const Text& id, const Text& computer,
                                     const Text& performance) {
  const DateTime second = 1.0 / 86400.0;
  for (DateTime t = copied.before - second; t <= copied.after + second * 1.5; t += second) {
    const Text expected = expected_report(datetime_to_text(t), id, computer, performance);
    if (copied.text == expected) {
      if (copied.unicode != e2e::wide(expected))
        return ::testing::AssertionFailure() << "CF_UNICODETEXT differs from CF_TEXT";
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure()
         << "clipboard holds:\n"
         << copied.text << "\nexpected (time aside):\n"
         << expected_report(datetime_to_text(copied.before), id, computer, performance);
}

Text expected_id() {
  static const Text id = e2e::wmi_processor_id();
  return id.empty() ? kFallbackId : id;
}

// Another program holding the clipboard open: this executable started again
// with --hold-clipboard. It holds from construction (holding() says whether
// it got there) until let_go() or the end of the holder's life, whatever way
// the test leaves.
class ClipboardHolder {
 public:
  ClipboardHolder() {
    static int count = 0;
    const std::wstring stem =
        L"QuelmoReport" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count);
    const std::wstring held_name = stem + L"Held";
    const std::wstring release_name = stem + L"Release";
    held_ = CreateEventW(nullptr, TRUE, FALSE, held_name.c_str());
    release_ = CreateEventW(nullptr, TRUE, FALSE, release_name.c_str());
    if (held_ == nullptr || release_ == nullptr) return;
    process_ =
        e2e::start_executable(support::own_path(), L"--hold-clipboard " + held_name + L" " + release_name);
    holding_ = process_ != nullptr && WaitForSingleObject(held_, 20000) == WAIT_OBJECT_0;
  }
  ~ClipboardHolder() {
    let_go();
    if (held_ != nullptr) CloseHandle(held_);
    if (release_ != nullptr) CloseHandle(release_);
  }
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;

  bool holding() const { return holding_; }

  // Lets go and waits for the holder to end; whether it ended cleanly.
  bool let_go() {
    holding_ = false;
    if (process_ == nullptr) return false;
    SetEvent(release_);
    return e2e::wait_exit(*process_) && process_->exit_code() == 0;
  }

 private:
  HANDLE held_ = nullptr;
  HANDLE release_ = nullptr;
  std::unique_ptr<e2e::Program> process_;
  bool holding_ = false;
};

TEST(IdentityReport, BeforeAnyRunTheReportHasEmptyBoxesAndTheIdIsLookedUpOnce) {
  Session s;
  ASSERT_TRUE(open_session(s, {}));
  Copied first;
  ASSERT_TRUE(copy_report(s, first));
  EXPECT_TRUE(is_report(first, expected_id(), "", ""));
  // Three line breaks between the two headings, three at the end.
  EXPECT_NE(first.text.find("==========\r\n\r\n\r\n==========运算性能信息"), Text::npos);
  EXPECT_EQ(first.text.substr(first.text.size() - 16), "==========\r\n\r\n\r\n");

  Copied second;
  ASSERT_TRUE(copy_report(s, second));
  EXPECT_TRUE(is_report(second, expected_id(), "", ""));
  if (expected_id() != kFallbackId) {
    EXPECT_EQ(e2e::read_file(s.script_log), "Getcpuid\r\n");
  }
  e2e::click(e2e::find_control(s.main, 按钮_退出));
  ASSERT_TRUE(e2e::wait_exit(*s.program));
  EXPECT_EQ(s.program->exit_code(), 0u);
}

TEST(IdentityReport, AfterARunBothBoxesAreInsideAndTheScriptRunsOnce) {
  Session s;
  ASSERT_TRUE(open_session(s, {}));
  run_to_score(s);
  const Text computer = e2e::window_text(s.computer);
  const Text performance = e2e::window_text(s.performance);
  ASSERT_FALSE(computer.empty());
  Copied first;
  ASSERT_TRUE(copy_report(s, first));
  EXPECT_TRUE(is_report(first, expected_id(), computer, performance));
  Copied second;
  ASSERT_TRUE(copy_report(s, second));
  EXPECT_TRUE(is_report(second, expected_id(), computer, performance));
  if (expected_id() != kFallbackId) {
    EXPECT_EQ(e2e::read_file(s.script_log), "getChassisType\r\nGetcpuid\r\n");
  }
  e2e::click(e2e::find_control(s.main, 按钮_退出));
  ASSERT_TRUE(e2e::wait_exit(*s.program));
}

TEST(IdentityReport, ClipboardHeldByAnotherProgram) {
  Session s;
  ASSERT_TRUE(open_session(s, {}));
  // Something of our own on the clipboard first.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 7);
  memcpy(GlobalLock(block), "before", 7);
  GlobalUnlock(block);
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();

  ClipboardHolder holder;
  ASSERT_TRUE(holder.holding());

  // Held beyond the retries: a warning, not the confirmation.
  e2e::click(s.copy);
  auto box = e2e::wait_message_box(*s.program, 60000);
  ASSERT_TRUE(box.has_value()) << "no message while the clipboard is held";
  EXPECT_EQ(box->caption, "复制信息");
  EXPECT_EQ(box->text, "信息没有复制到剪贴板（剪贴板正被其他程序占用），请稍后再试一次。");
  EXPECT_EQ(e2e::message_box_icon(box->hwnd), IDI_WARNING);
  EXPECT_EQ(e2e::message_box_buttons(box->hwnd), std::vector<int>{IDOK});
  e2e::answer_message_box(box->hwnd, IDOK);
  ASSERT_TRUE(e2e::wait_gone(box->hwnd));
  // Still responsive.
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutW(s.main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);

  ASSERT_TRUE(holder.let_go());
  EXPECT_EQ(e2e::clipboard_text().value_or(""), "before");  // the clipboard kept what it had

  // With the clipboard free again, the copy goes through.
  Copied copied;
  ASSERT_TRUE(copy_report(s, copied));
  EXPECT_TRUE(is_report(copied, expected_id(), "", ""));
  e2e::click(e2e::find_control(s.main, 按钮_退出));
  ASSERT_TRUE(e2e::wait_exit(*s.program));
}

// A clipboard that another program lets go of a moment after the click: the
// copy tries again and the report arrives.
TEST(IdentityReport, ClipboardBusyForAMoment) {
  Session s;
  ASSERT_TRUE(open_session(s, {}));
  Copied warm;  // the processor id is looked up once, so the next copy opens the clipboard at once
  ASSERT_TRUE(copy_report(s, warm));

  ASSERT_TRUE(e2e::clear_clipboard());
  ClipboardHolder holder;
  ASSERT_TRUE(holder.holding());

  Copied copied;
  copied.before = current_datetime();
  e2e::click(s.copy);
  Sleep(200);
  const bool let_go = holder.let_go();
  auto box = e2e::wait_message_box(*s.program, 60000);
  copied.after = current_datetime();
  ASSERT_TRUE(box.has_value());
  copied.text = e2e::clipboard_text().value_or("(no CF_TEXT)");
  copied.unicode = e2e::clipboard_unicode_text().value_or(L"(no CF_UNICODETEXT)");
  e2e::answer_message_box(box->hwnd, IDOK);
  EXPECT_TRUE(is_report(copied, expected_id(), "", ""));
  ASSERT_TRUE(let_go);
  e2e::click(e2e::find_control(s.main, 按钮_退出));
  ASSERT_TRUE(e2e::wait_exit(*s.program));
}

// ---- Copy during a run --------------------------------------------------------

// A run of the smallest size: its stages end within a fraction of a second.
const char kTiny[] = "1,1,1,10";

// The times (ms) each worker waited for its line to be written, as the seam
// build logs them.
std::vector<double> append_times(const std::wstring& log) {
  std::vector<double> times;
  const Text text = e2e::read_file(log);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == Text::npos) break;
    times.push_back(std::strtod(text.substr(at, end - at).c_str(), nullptr));
    at = end + 2;
  }
  return times;
}

void print_times(const char* what, std::vector<double> times) {
  if (times.empty()) {
    // The workers write most of a run's lines: none timed means the timing
    // observer was not the one the run told.
    ADD_FAILURE() << what << ": no line of a worker was timed";
    return;
  }
  std::sort(times.begin(), times.end());
  std::printf("%s: %zu appends, median %.2f ms, longest %.2f ms\n", what, times.size(),
              times[times.size() / 2], times.back());
}

// Starts a tiny run (Start, Yes) and clicks Copy as soon as the confirmation
// has gone: the click waits behind the start, whose collectors take a second
// and more, so the copy begins just as the first stage's workers do.
::testing::AssertionResult start_then_copy(const Session& s) {
  e2e::click(e2e::find_control(s.main, 按钮_开始评估));
  auto confirmation = e2e::wait_message_box(*s.program);
  if (!confirmation) return ::testing::AssertionFailure() << "no confirmation";
  e2e::answer_message_box(confirmation->hwnd, IDYES);
  if (!e2e::wait_gone(confirmation->hwnd)) return ::testing::AssertionFailure() << "the confirmation stays";
  e2e::click(s.copy);
  return ::testing::AssertionSuccess();
}

// Another program holds the clipboard for the whole of the copy's tries: the
// workers' lines are written all the same, so the whole tiny run is over by
// the time the copy gives up, and the stages' times are their own.
TEST(CopyDuringARun, AHeldClipboardHoldsUpNoWorker) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "clipboard held" : "clipboard free");
    const std::wstring log = e2e::fresh_temp_path("append-times");
    Session s;
    ASSERT_TRUE(
        open_session(s, {{"QUELMO_SEAM_LOOPS", kTiny}, {"QUELMO_SEAM_APPEND_LOG", e2e::narrow(log)}}));
    Copied warm;  // the processor id is looked up now, so the copy below waits only for the clipboard
    ASSERT_TRUE(copy_report(s, warm));
    DeleteFileW(log.c_str());

    std::unique_ptr<ClipboardHolder> holder;
    if (held) {
      holder = std::make_unique<ClipboardHolder>();
      ASSERT_TRUE(holder->holding());
    }
    ASSERT_TRUE(start_then_copy(s));
    auto box = e2e::wait_message_box(*s.program, 60000);
    ASSERT_TRUE(box.has_value());
    // The score line was written while the copy still waited for the clipboard.
    const Text performance = e2e::window_text(s.performance);
    if (held) {
      EXPECT_EQ(box->text, "信息没有复制到剪贴板（剪贴板正被其他程序占用），请稍后再试一次。");
      EXPECT_NE(performance.find("您的计算机评分： "), Text::npos)
          << "when the copy gave up, the run had written only:\n"
          << performance;
    }
    e2e::answer_message_box(box->hwnd, IDOK);
    ASSERT_TRUE(e2e::wait_gone(box->hwnd));
    ASSERT_TRUE(e2e::wait_until(
        [&] { return e2e::window_text(s.performance).find("您的计算机评分") != Text::npos; }));
    print_times(
        held ? "appends with the clipboard held during the copy" : "appends with a copy, clipboard free",
        append_times(log));
    std::printf("%s", e2e::window_text(s.performance).c_str());
    e2e::click(e2e::find_control(s.main, 按钮_退出));
    ASSERT_TRUE(e2e::wait_exit(*s.program));
  }
}

// The first copy looks the processor id up (the script control, WMI) while
// the run's workers write their lines: figures beside a run without a copy.
TEST(CopyDuringARun, TheFirstCopysLookupHoldsUpNoWorker) {
  for (const bool copy : {false, true}) {
    const std::wstring log = e2e::fresh_temp_path("append-times");
    Session s;
    ASSERT_TRUE(
        open_session(s, {{"QUELMO_SEAM_LOOPS", kTiny}, {"QUELMO_SEAM_APPEND_LOG", e2e::narrow(log)}}));
    if (copy) {
      ASSERT_TRUE(start_then_copy(s));
      auto box = e2e::wait_message_box(*s.program, 60000);
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(box->text, "信息已经复制，可以直接粘贴。");
      e2e::answer_message_box(box->hwnd, IDOK);
      ASSERT_TRUE(e2e::wait_gone(box->hwnd));
    } else {
      run_to_score(s);
    }
    ASSERT_TRUE(e2e::wait_until(
        [&] { return e2e::window_text(s.performance).find("您的计算机评分") != Text::npos; }));
    print_times(copy ? "appends during the first copy's lookup" : "appends without a copy",
                append_times(log));
    e2e::click(e2e::find_control(s.main, 按钮_退出));
    ASSERT_TRUE(e2e::wait_exit(*s.program));
  }
}

// Copy clicks that arrive while the copy's box is open (the box's own loop
// dispatches them) start no second copy: one box, and none after it.
TEST(CopyDuringARun, ClicksWhileTheCopyBoxIsOpenGiveOneBox) {
  Session s;
  ASSERT_TRUE(open_session(s, {}));
  e2e::click(s.copy);
  auto box = e2e::wait_message_box(*s.program, 60000);
  ASSERT_TRUE(box.has_value());
  for (int i = 0; i < 5; ++i) e2e::click(s.copy);
  // Whatever the clicks start shows within moments; give them two seconds.
  const bool second =
      e2e::wait_until([&] { return e2e::top_windows(*s.program, L"#32770").size() > 1; }, 2000);
  EXPECT_FALSE(second) << "a second copy box";
  e2e::answer_message_box(box->hwnd, IDOK);
  ASSERT_TRUE(e2e::wait_gone(box->hwnd));
  const bool another = e2e::wait_until([&] { return e2e::message_box_open(*s.program); }, 2000);
  EXPECT_FALSE(another) << "another copy box after the first";
  for (HWND extra : e2e::top_windows(*s.program, L"#32770")) e2e::answer_message_box(extra, IDOK);
  e2e::click(e2e::find_control(s.main, 按钮_退出));
  ASSERT_TRUE(e2e::wait_exit(*s.program));
}

// Neither the script control nor WMI answers (WMI is the script host's
// fallback: e2e_machine_facts shows it).
TEST(IdentityReport, WithoutAScriptControlAndWmiTheIdFallsBackEveryTime) {
  Session s;
  ASSERT_TRUE(open_session(s, {{"QUELMO_SEAM_SCRIPT_CLASS", "NoSuch.Class"}, {"QUELMO_SEAM_NO_WMI", "1"}}));
  run_to_score(s);
  const Text computer = e2e::window_text(s.computer);
  EXPECT_NE(computer.find("计算机类型：\t未知设备\r\n"), Text::npos) << computer;
  Copied first;
  ASSERT_TRUE(copy_report(s, first));
  EXPECT_TRUE(is_report(first, kFallbackId, computer, e2e::window_text(s.performance)));
  EXPECT_NE(first.text.find("\r\nCPU序列号:Get CPU SN failed\xA3\xA1\r\n"), Text::npos);
  Copied second;
  ASSERT_TRUE(copy_report(s, second));
  EXPECT_TRUE(is_report(second, kFallbackId, computer, e2e::window_text(s.performance)));
  // An empty answer never sticks: every copy asks again.
  EXPECT_EQ(e2e::read_file(s.script_log), "getChassisType\r\nGetcpuid\r\nGetcpuid\r\n");
  e2e::click(e2e::find_control(s.main, 按钮_退出));
  ASSERT_TRUE(e2e::wait_exit(*s.program));
}

// The other program: holds the clipboard open until told to let go.
int hold_clipboard(const wchar_t* held_name, const wchar_t* release_name) {
  HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, held_name);
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, release_name);
  if (held == nullptr || release == nullptr) return 2;
  // Opened for a window of its own: a clipboard opened without a window
  // Wine lets any other thread open as well, Windows does not.
  HWND owner =
      CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (owner == nullptr || !OpenClipboard(owner)) return 3;
  SetEvent(held);
  WaitForSingleObject(release, 120000);
  CloseClipboard();
  DestroyWindow(owner);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments != nullptr && count == 4 && std::wstring(arguments[1]) == L"--hold-clipboard") {
    return hold_clipboard(arguments[2], arguments[3]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
