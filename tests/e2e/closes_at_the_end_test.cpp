// A close that another program sends or posts as an unattended run ends: the
// run's result is whole or absent. Either the program ends with 0 and both
// files hold the whole run, or it ends with 4 and both earlier files are
// left byte for byte; never 0 with a report whose boxes are empty.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "targets.h"
#include "ui/control_ids.h"

using namespace ui_ids;
using namespace e2e;

namespace {

// Short stages, so that each row's run takes a few seconds.
const char kSizes[] = "300,300,100,3000";

enum class Close { wm_close, sc_close };
enum class Delivery { sent, posted };

struct CloseRow {
  const char* name;
  Close close;
  Delivery delivery;
  int after_score_ms;        // how long after the score line shows the close comes
  bool during_processor_id;  // the processor id's lookup takes a second and a half
};

const CloseRow kRows[] = {
    {"WM_CLOSE sent at once", Close::wm_close, Delivery::sent, 0, false},
    {"WM_CLOSE posted at once", Close::wm_close, Delivery::posted, 0, false},
    {"SC_CLOSE sent at once", Close::sc_close, Delivery::sent, 0, false},
    {"SC_CLOSE posted at once", Close::sc_close, Delivery::posted, 0, false},
    {"WM_CLOSE sent after 5 ms", Close::wm_close, Delivery::sent, 5, false},
    {"SC_CLOSE posted after 5 ms", Close::sc_close, Delivery::posted, 5, false},
    {"WM_CLOSE posted after 20 ms", Close::wm_close, Delivery::posted, 20, false},
    {"SC_CLOSE sent after 20 ms", Close::sc_close, Delivery::sent, 20, false},
    {"WM_CLOSE sent after 50 ms", Close::wm_close, Delivery::sent, 50, false},
    {"SC_CLOSE posted after 50 ms", Close::sc_close, Delivery::posted, 50, false},
    {"WM_CLOSE sent while the processor id is looked up", Close::wm_close, Delivery::sent, 200, true},
    {"WM_CLOSE posted while the processor id is looked up", Close::wm_close, Delivery::posted, 200, true},
    {"SC_CLOSE sent while the processor id is looked up", Close::sc_close, Delivery::sent, 200, true},
    {"SC_CLOSE posted while the processor id is looked up", Close::sc_close, Delivery::posted, 200, true},
};

void PrintTo(const CloseRow& row, std::ostream* out) { *out << row.name; }

// Lets `ms` milliseconds pass from `since` (a moment chosen for the close, not
// a wait for the program).
void until_ms_after(const LARGE_INTEGER& since, int ms) {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  do {
    QueryPerformanceCounter(&now);
  } while ((now.QuadPart - since.QuadPart) * 1000 < static_cast<LONGLONG>(ms) * frequency.QuadPart);
}

void close_window(HWND main, const CloseRow& row) {
  const UINT message = row.close == Close::wm_close ? WM_CLOSE : WM_SYSCOMMAND;
  const WPARAM wparam = row.close == Close::wm_close ? 0 : SC_CLOSE;
  if (row.delivery == Delivery::posted) {
    PostMessageW(main, message, wparam, 0);
  } else {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(main, message, wparam, 0, SMTO_NORMAL, 30000, &result);
  }
}

class ClosesAtTheEnd : public ::testing::TestWithParam<CloseRow> {};

TEST_P(ClosesAtTheEnd, TheResultIsWholeOrAbsent) {
  const CloseRow& row = GetParam();
  TargetFolder folder;
  const EarlierFiles earlier(folder, L"pc.txt", L"pc.json");
  const std::wstring& report = earlier.report_path;
  const std::wstring& json = earlier.json_path;

  // No script host, so the id comes from WMI, which takes its time: long
  // enough for this test to see the score line before the program has
  // ended, or a second and a half, for a close that surely comes while the
  // program waits for the id.
  const Environment environment = {
      {"QUELMO_SEAM_LOOPS", kSizes},
      {"QUELMO_SEAM_SCRIPT_CLASS", "Quelmo.NoSuchScriptControl"},
      {"QUELMO_SEAM_SLOW_PROCESSOR_ID", row.during_processor_id ? "1500" : "400"}};
  // A busy machine can keep this test from seeing the score line before
  // the program has written its files and ended: that run shows nothing
  // and is made again.
  constexpr int kTries = 5;
  std::unique_ptr<ProgramWithOutput> started;
  bool closed = false;
  for (int attempt = 1; attempt <= kTries && !closed; ++attempt) {
    ASSERT_TRUE(earlier.write());
    started = std::make_unique<ProgramWithOutput>();
    ProgramWithOutput& p = *started;
    start_program_with_output(p, L"/report " + quoted(report) + L" /json " + quoted(json), environment);
    ASSERT_NE(p.program, nullptr);
    HWND main = wait_main_window(*p.program);
    ASSERT_NE(main, nullptr);
    HWND performance = find_control(main, 编辑框_性能信息);
    ASSERT_TRUE(wait_until(
        [&] { return !p.program->running() || window_text(performance).find("评分") != Text::npos; },
        180000));
    LARGE_INTEGER score_seen;
    QueryPerformanceCounter(&score_seen);
    closed = p.program->running();
    if (!closed) {
      std::printf("%s: try %d ended before the score line was seen\n", row.name, attempt);
      continue;
    }
    until_ms_after(score_seen, row.after_score_ms);
    close_window(main, row);
  }
  ASSERT_TRUE(closed) << "the score line was never seen before the program ended";
  ProgramWithOutput& p = *started;
  ASSERT_TRUE(wait_exit(*p.program));
  const DWORD code = p.program->exit_code();
  const std::string written_report = read_file(report);
  const std::string written_json = read_file(json);
  if (code == 4) {
    EXPECT_EQ(written_report, earlier.report);
    EXPECT_EQ(written_json, earlier.json);
  } else {
    ASSERT_EQ(code, 0u) << p.read_output();
    // The whole run: every computer line and every performance line to the score.
    for (const char* piece : {"CPU时钟频率", "RAM大小", "主机名", "计算机类型", "加法总耗时",
                              "对数运算总耗时", "排序运算测试结束", "您的计算机评分"}) {
      EXPECT_NE(written_report.find(utf8(Text(piece))), std::string::npos)
          << "the report lacks " << utf8(Text(piece)) << ":\n"
          << written_report;
    }
    const nlohmann::json j = nlohmann::json::parse(written_json, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << written_json;
    EXPECT_TRUE(j["score"].is_number());
    EXPECT_EQ(j["stages"]["sort"]["elements"], 3000);
    EXPECT_EQ(j["computer"]["host_name"].is_string(), true);
  }
  EXPECT_EQ(folder.names().size(), 2u) << "a temporary file was left";
  std::printf("%s: exit %lu\n", row.name, static_cast<unsigned long>(code));
}

INSTANTIATE_TEST_SUITE_P(Rows, ClosesAtTheEnd, ::testing::ValuesIn(kRows), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) name += *c;
  }
  return name;
});

}  // namespace
