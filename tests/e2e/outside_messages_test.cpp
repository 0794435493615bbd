// Messages that another program sends or posts to the main window during an
// unattended run, with the numbers the program uses for itself and those
// around them, and a window's end, with zero and with random parameters:
// they neither end, fake nor crash the run. It ends by itself, with 0 and the
// figures of a whole run. And a box whose text another program changes is
// set whole again from the run by the next line, and for Copy.
#include <gtest/gtest.h>

#include <windows.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "run_session.h"
#include "targets.h"
#include "ui/control_ids.h"

using namespace ui_ids;
using namespace e2e;

namespace {

TEST(OutsideMessages, NeitherEndNorFakeNorCrashARun) {
  TargetFolder folder;
  const std::wstring report = folder / L"pc.txt";
  const std::wstring json = folder / L"pc.json";
  ProgramWithOutput p;
  // Stages of some tenths of a second, the sort at its own size.
  start_program_with_output(p, L"/report " + quoted(report) + L" /json " + quoted(json),
                            {{"QUELMO_SEAM_LOOPS", "4000,4000,1500,21000"}});
  ASSERT_NE(p.program, nullptr);
  HWND main = wait_main_window(*p.program);
  ASSERT_NE(main, nullptr);

  const std::vector<UINT> numbers = support::outside_message_numbers();
  std::mt19937 random(20261213);
  int rounds = 0;
  const bool ended = wait_until(
      [&] {
        if (!p.program->running()) return true;
        for (UINT number : numbers) {
          const bool zero = rounds % 2 == 0;
          const WPARAM w = zero ? 0 : static_cast<WPARAM>(random());
          const LPARAM l = zero ? 0 : static_cast<LPARAM>(random());
          PostMessageW(main, number, w, l);
          DWORD_PTR result = 0;
          SendMessageTimeoutW(main, number, w, l, SMTO_ABORTIFHUNG, 200, &result);
        }
        ++rounds;
        return false;
      },
      300000);
  ASSERT_TRUE(ended) << "the run did not end";
  std::printf("rounds of %zu messages sent and posted during the run: %d\n", numbers.size(), rounds);
  EXPECT_GT(rounds, 2) << "too few messages reached the run to show anything";
  ASSERT_EQ(p.program->exit_code(), 0u) << p.read_output();

  const std::string written_report = read_file(report);
  for (const char* piece :
       {"加法总耗时", "乘法总耗时", "对数运算总耗时", "排序运算总耗时", "您的计算机评分"}) {
    EXPECT_NE(written_report.find(utf8(Text(piece))), std::string::npos)
        << "the report lacks " << utf8(Text(piece)) << ":\n"
        << written_report;
  }
  const nlohmann::json j = nlohmann::json::parse(read_file(json), nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << read_file(json);
  EXPECT_EQ(j["stages"]["sort"]["elements"], 21000);
  EXPECT_EQ(j["stages"]["addition"]["threads"], 64);
  EXPECT_EQ(j["stages"]["logarithm"]["loops"], 1500);
  // The score is the mean of the four stages in seconds, not a sum in ms nor
  // a sum of seconds. Each stage's part of it runs until just after its total
  // line is written, which on a busy computer takes longer than the total
  // shown, by however much the computer is busy: not below the mean of the
  // shown totals. A sum of seconds is at least the stages' whole time, which
  // the shown totals exceed by their rounding at most (to tenths of a second
  // for three of them, to hundredths for the addition: 0.155 s in all), so
  // the score must stay below the shown sum less that.
  ASSERT_TRUE(j["score"].is_number());
  const double sum = j["stages"]["addition"]["total_s"].get<double>() +
                     j["stages"]["multiplication"]["total_s"].get<double>() +
                     j["stages"]["logarithm"]["total_s"].get<double>() +
                     j["stages"]["sort"]["total_s"].get<double>();
  EXPECT_GT(j["score"].get<double>(), sum / 4 - 0.05) << read_file(json);
  EXPECT_LT(j["score"].get<double>(), sum - 0.16) << read_file(json);
  EXPECT_GT(j["stages"]["sort"]["total_s"].get<double>() + j["stages"]["logarithm"]["total_s"].get<double>(),
            0.0);
}

// What another program can do to a box's text from outside.
struct Meddling {
  const char* name;
  UINT message;
  WPARAM wparam;
  const wchar_t* text;  // the lParam, where it is a text
};

const Meddling kMeddlings[] = {
    {"its text replaced", WM_SETTEXT, 0, L"forged"},
    {"a text put in place of the selection", EM_REPLACESEL, FALSE, L"forged"},
    {"limited to one character", EM_SETLIMITTEXT, 1, nullptr},
    {"emptied", WM_SETTEXT, 0, L""},
};

void meddle(HWND box, const Meddling& m) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(box, m.message, m.wparam, reinterpret_cast<LPARAM>(m.text), SMTO_NORMAL, 5000, &result);
}

TEST(OutsideMessages, ABoxChangedFromOutsideIsWholeAgainByTheNextLine) {
  Session s;
  // Stages long enough for a change between two of their lines.
  ASSERT_TRUE(open_session(s, {{"QUELMO_SEAM_LOOPS", "4000,4000,1500,12000"}}));
  HWND copy = find_control(s.main, 按钮_复制到剪贴板);
  ASSERT_TRUE(answer_start(s, IDYES));
  ASSERT_TRUE(wait_until([&] { return !window_text(s.performance).empty(); }));
  // One change after another, each to both boxes, each followed by a line.
  const auto line_ends = [](const Text& text) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != Text::npos; at += 2) ++n;
    return n;
  };
  for (const Meddling& m : kMeddlings) {
    const Text computer = window_text(s.computer);
    const Text performance = window_text(s.performance);
    if (has_score(s)) break;
    meddle(s.computer, m);
    meddle(s.performance, m);
    // The next line (or the score's): the box shows the run again.
    ASSERT_TRUE(
        wait_until([&] { return line_ends(window_text(s.performance)) > line_ends(performance); }, 120000))
        << m.name << ": no line came, or the box never showed the run's lines again";
    const auto whole = [&] {
      const Text now = window_text(s.performance);
      return now.substr(0, performance.size()) == performance && now.find("forged") == Text::npos &&
             window_text(s.computer) == computer;
    };
    // A line that came between the snapshot above and the change did not
    // follow the change: then the box must be whole by the line after it.
    if (!whole()) {
      const size_t seen = line_ends(window_text(s.performance));
      ASSERT_TRUE(
          wait_until([&] { return line_ends(window_text(s.performance)) > seen || has_score(s); }, 120000))
          << m.name << ": no line came after the change";
    }
    const Text now = window_text(s.performance);
    EXPECT_EQ(now.substr(0, performance.size()), performance) << m.name << ":\n" << now;
    EXPECT_EQ(window_text(s.computer), computer) << m.name;
    EXPECT_EQ(now.find("forged"), Text::npos) << m.name;
  }
  ASSERT_TRUE(wait_until([&] { return has_score(s); }, 300000));
  const Text computer = window_text(s.computer);
  const Text performance = window_text(s.performance);
  expect_sixteen_lines(performance_lines(s), "4000", "4000", "1500", "12000");
  // After the last line: Copy's report holds the run's lines, not the change.
  meddle(s.performance, kMeddlings[0]);
  meddle(s.computer, kMeddlings[3]);
  ASSERT_TRUE(clear_clipboard());
  click(copy);
  const auto box = wait_message_box(*s.program);
  ASSERT_TRUE(box.has_value()) << "no confirmation";
  const Text report = clipboard_text().value_or("");
  answer_message_box(box->hwnd, IDOK);
  EXPECT_TRUE(wait_gone(box->hwnd)) << "the box stays";
  EXPECT_NE(report.find(computer), Text::npos) << report;
  EXPECT_NE(report.find(performance), Text::npos) << report;
  EXPECT_EQ(report.find("forged"), Text::npos) << report;
  EXPECT_EQ(window_text(s.performance), performance);
  click(s.exit);
  EXPECT_TRUE(wait_exit(*s.program));
}

}  // namespace
