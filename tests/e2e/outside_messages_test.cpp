// Messages that another program sends or posts to the main window during an
// unattended run, with the numbers the program uses for itself and those
// around them, and a window's end, with zero and with random parameters:
// they neither end, fake nor crash the run. It ends by itself, with 0 and the
// figures of a whole run.
#include <gtest/gtest.h>

#include <windows.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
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
  // Short arithmetic stages and the sort at its own size.
  start_program_with_output(p, L"/report " + quoted(report) + L" /json " + quoted(json),
                            {{"QUELMO_SEAM_LOOPS", "1500,1500,400,21000"}});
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
  EXPECT_EQ(j["stages"]["logarithm"]["loops"], 400);
  // The score is the mean of the four stages in seconds, not a sum in ms.
  ASSERT_TRUE(j["score"].is_number());
  const double sum = j["stages"]["addition"]["total_s"].get<double>() +
                     j["stages"]["multiplication"]["total_s"].get<double>() +
                     j["stages"]["logarithm"]["total_s"].get<double>() +
                     j["stages"]["sort"]["total_s"].get<double>();
  EXPECT_LT(j["score"].get<double>(), sum / 4 + 0.2) << read_file(json);
  EXPECT_GT(j["stages"]["sort"]["total_s"].get<double>() + j["stages"]["logarithm"]["total_s"].get<double>(),
            0.0);
}

}  // namespace
