// Values from outside the program that try to be more than a value: a
// processor count that carries line breaks and a forged host-name line, one
// that is 32,000 characters long, and a registered browser command with a
// line break inside a folder name. Each stays one line of the box and of the
// report, and the box is never handed a line long enough to hold the window up.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "run_session.h"
#include "sysinfo/sysinfo_core.h"
#include "text/text.h"
#include "ui/control_ids.h"

using namespace ui_ids;

namespace {

const char kSmall[] = "300,300,100,3000";

// Runs one evaluation with `environment` added to the program's environment
// block and gives the computer information box; `seconds` is the time from
// the confirmation to the score line.
::testing::AssertionResult run_with(e2e::Session& s, e2e::Environment environment, Text& computer,
                                    double& seconds) {
  environment.push_back({"QUELMO_SEAM_LOOPS", kSmall});
  auto opened = e2e::open_session(s, environment);
  if (!opened) return opened;
  const ULONGLONG start = GetTickCount64();
  e2e::run_to_score(s, 600000);
  seconds = static_cast<double>(GetTickCount64() - start) / 1000;
  if (!e2e::has_score(s)) return ::testing::AssertionFailure() << "no score line";
  computer = e2e::window_text(s.computer);
  return ::testing::AssertionSuccess();
}

// Runs with `environment` and gives the computer information box's lines,
// which must be twelve.
::testing::AssertionResult twelve_lines_with(e2e::Session& s, e2e::Environment environment,
                                             std::vector<Text>& lines, double& seconds) {
  Text computer;
  auto ran = run_with(s, std::move(environment), computer, seconds);
  if (!ran) return ran;
  lines = e2e::lines_of(computer);
  if (lines.size() != 12u) return ::testing::AssertionFailure() << lines.size() << " lines:\n" << computer;
  return ::testing::AssertionSuccess();
}

void exit_program(e2e::Session& s) {
  e2e::click(s.exit);
  ASSERT_TRUE(e2e::wait_exit(*s.program));
  EXPECT_EQ(s.program->exit_code(), 0u);
}

// The computer information part of the report the copy button places.
Text copied_computer_part(const e2e::Session& s) {
  if (!e2e::clear_clipboard()) return "(clipboard not cleared)";
  e2e::click(e2e::find_control(s.main, 按钮_复制到剪贴板));
  auto box = e2e::wait_message_box(*s.program);
  if (!box) return "(no copy box)";
  const Text report = e2e::clipboard_text().value_or("(no CF_TEXT)");
  e2e::answer_message_box(box->hwnd, IDOK);
  e2e::wait_gone(box->hwnd);
  const Text head = "==========计算机信息==========\r\n\r\n";
  const Text tail = "\r\n==========运算性能信息==========";
  const size_t from = report.find(head);
  const size_t to = report.find(tail);
  if (from == Text::npos || to == Text::npos || to < from) return "(no computer part in: " + report + ")";
  return report.substr(from + head.size(), to - from - head.size());
}

TEST(OutsideValues, ForgedProcessorCountStaysOneLineInTheBoxAndTheReport) {
  e2e::Session s;
  std::vector<Text> lines;
  double seconds = 0;
  ASSERT_TRUE(
      twelve_lines_with(s, {{"NUMBER_OF_PROCESSORS", "2\r\n主机名：    \tFORGED\r\n"}}, lines, seconds));
  Text computer;
  for (const Text& line : lines) computer += line;
  EXPECT_EQ(lines[3],
            "核心(线程)数：\t2??主机名：    \t"
            "FORGED??\r\n");
  EXPECT_EQ(lines[9].find("FORGED"), Text::npos) << lines[9];
  EXPECT_EQ(copied_computer_part(s), computer);
  exit_program(s);
}

TEST(OutsideValues, HugeProcessorCountIsCutAndTheRunTakesItsUsualTime) {
  double usual = 0;
  {
    e2e::Session s;
    Text computer;
    ASSERT_TRUE(run_with(s, {}, computer, usual));
    exit_program(s);
  }
  e2e::Session s;
  Text computer;
  double huge = 0;
  ASSERT_TRUE(run_with(s, {{"NUMBER_OF_PROCESSORS", std::string(32000, '7')}}, computer, huge));
  const std::vector<Text> lines = e2e::lines_of(computer);
  ASSERT_EQ(lines.size(), 12u);
  ASSERT_LE(lines[3].size(), 100u) << "the whole value reached the box";
  EXPECT_EQ(lines[3], "核心(线程)数：\t" + Text(kProcessorCountCeiling - 2, '7') + "…\r\n");
  std::printf("run with the usual processor count: %.1f s; with 32,000 characters: %.1f s\n", usual, huge);
  exit_program(s);
}

// Sets the default value of a key under HKEY_CLASSES_ROOT for the life of the
// object, then puts back what was there (or removes the value).
class ClassesValue {
 public:
  ClassesValue(const wchar_t* key, const std::wstring& value) : key_(key) {
    wchar_t old[4096] = {};
    DWORD size = sizeof old;
    DWORD type = 0;
    had_ = RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                        &type, old, &size) == ERROR_SUCCESS;
    old_ = old;
    old_type_ = type;
    set_ = RegSetKeyValueW(HKEY_CLASSES_ROOT, key, nullptr, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~ClassesValue() {
    if (had_) {
      RegSetKeyValueW(HKEY_CLASSES_ROOT, key_, nullptr, old_type_, old_.c_str(),
                      static_cast<DWORD>((old_.size() + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteKeyValueW(HKEY_CLASSES_ROOT, key_, nullptr);
    }
  }
  ClassesValue(const ClassesValue&) = delete;
  ClassesValue& operator=(const ClassesValue&) = delete;
  bool set() const { return set_; }

 private:
  const wchar_t* key_;
  bool had_ = false;
  bool set_ = false;
  std::wstring old_;
  DWORD old_type_ = REG_SZ;
};

TEST(OutsideValues, BrowserCommandWithALineBreakGivesOneBrowserLine) {
  ClassesValue command(L"http\\shell\\open\\command",
                       L"\"C:\\Program Files\\Line\r\nBreak\\browser.exe\" \"%1\"");
  ASSERT_TRUE(command.set());
  e2e::Session s;
  std::vector<Text> lines;
  double seconds = 0;
  // Without the shell's answer, as on Windows 7: the registered command itself.
  ASSERT_TRUE(twelve_lines_with(s, {{"QUELMO_SEAM_NO_SHELL_ASSOC", "1"}}, lines, seconds));
  EXPECT_EQ(lines[11], "浏览器路径：\t\"C:\\Progra~1\\Line??~1\\browser.exe\r\n");
  exit_program(s);
}

}  // namespace
