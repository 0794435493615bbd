// A close that another program sends or posts as an unattended run ends, and
// a click on Copy, a move or a size that an automation tool sends then: the
// run's result is whole or absent, within seconds. Either the program ends
// with 0 and both files hold the whole run, or it ends with 4 and both
// earlier files are left byte for byte; never 0 with a report whose boxes
// are empty, and never a box or a move loop that waits for a person.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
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

// One unattended run followed to its score line and acted on then.
struct AtTheEnd {
  TargetFolder folder;
  EarlierFiles earlier{folder, L"pc.txt", L"pc.json"};
  std::unique_ptr<ProgramWithOutput> started;
  HWND main = nullptr;
  LARGE_INTEGER score_seen{};
};

// Starts runs until one is seen at its score line while the program still
// runs (the earlier files written before each). No script host, so the id
// comes from WMI, `id_after_score_ms` after the score: long enough for this
// test to see the score line before the program has ended.
::testing::AssertionResult run_to_score_line(AtTheEnd& end, int id_after_score_ms) {
  const std::string after = std::to_string(id_after_score_ms);
  const Environment environment = {{"QUELMO_SEAM_LOOPS", kSizes},
                                   {"QUELMO_SEAM_SCRIPT_CLASS", "Quelmo.NoSuchScriptControl"},
                                   {"QUELMO_SEAM_PROCESSOR_ID_AFTER_SCORE", after}};
  // A busy machine can keep this test from seeing the score line before
  // the program has written its files and ended: that run shows nothing
  // and is made again.
  constexpr int kTries = 5;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    if (!end.earlier.write()) return ::testing::AssertionFailure() << "the earlier files cannot be written";
    end.started = std::make_unique<ProgramWithOutput>();
    ProgramWithOutput& p = *end.started;
    start_program_with_output(
        p,
        L"/report " + e2e::quoted(end.earlier.report_path) + L" /json " + e2e::quoted(end.earlier.json_path),
        environment);
    if (p.program == nullptr) return ::testing::AssertionFailure() << "not started";
    end.main = wait_main_window(*p.program);
    if (end.main == nullptr) return ::testing::AssertionFailure() << "no main window";
    HWND performance = find_control(end.main, 编辑框_性能信息);
    if (!wait_until(
            [&] { return !p.program->running() || window_text(performance).find("评分") != Text::npos; },
            180000)) {
      return ::testing::AssertionFailure() << "no score line";
    }
    QueryPerformanceCounter(&end.score_seen);
    if (p.program->running()) return ::testing::AssertionSuccess();
    std::printf("try %d ended before the score line was seen\n", attempt);
  }
  return ::testing::AssertionFailure() << "the score line was never seen before the program ended";
}

// The program ends within `within_ms` of `since`, with 0 and both files of the
// whole run, or with 4 and both earlier files byte for byte; nothing left
// beside them. Gives the exit code.
DWORD expect_whole_or_absent(AtTheEnd& end, const LARGE_INTEGER& since, int within_ms) {
  ProgramWithOutput& p = *end.started;
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  const int spent = static_cast<int>((now.QuadPart - since.QuadPart) * 1000 / frequency.QuadPart);
  if (!wait_exit(*p.program, within_ms > spent ? within_ms - spent : 0)) {
    ADD_FAILURE() << "the program still runs " << within_ms << " ms later";
    return STILL_ACTIVE;
  }
  const DWORD code = p.program->exit_code();
  const std::string written_report = read_file(end.earlier.report_path);
  const std::string written_json = read_file(end.earlier.json_path);
  if (code == 4) {
    EXPECT_EQ(written_report, end.earlier.report);
    EXPECT_EQ(written_json, end.earlier.json);
  } else {
    EXPECT_EQ(code, 0u) << p.read_output();
    // The whole run: every computer line and every performance line to the score.
    for (const char* piece : {"CPU时钟频率", "RAM大小", "主机名", "计算机类型", "加法总耗时",
                              "对数运算总耗时", "排序运算测试结束", "您的计算机评分"}) {
      EXPECT_NE(written_report.find(utf8(Text(piece))), std::string::npos)
          << "the report lacks " << utf8(Text(piece)) << ":\n"
          << written_report;
    }
    const nlohmann::json j = nlohmann::json::parse(written_json, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << written_json;
    if (!j.is_discarded()) {
      EXPECT_TRUE(j["score"].is_number());
      EXPECT_EQ(j["stages"]["sort"]["elements"], 3000);
      EXPECT_EQ(j["computer"]["host_name"].is_string(), true);
    }
  }
  EXPECT_EQ(end.folder.names().size(), 2u) << "a temporary file was left";
  return code;
}

class ClosesAtTheEnd : public ::testing::TestWithParam<CloseRow> {};

TEST_P(ClosesAtTheEnd, TheResultIsWholeOrAbsent) {
  const CloseRow& row = GetParam();
  AtTheEnd end;
  // The id a little after the score, or a second and a half, for a close
  // that surely comes while the program waits for the id.
  ASSERT_TRUE(run_to_score_line(end, row.during_processor_id ? 1500 : 400));
  until_ms_after(end.score_seen, row.after_score_ms);
  close_window(end.main, row);
  const DWORD code = expect_whole_or_absent(end, end.score_seen, 60000);
  std::printf("%s: exit %lu\n", row.name, static_cast<unsigned long>(code));
}

// What an automation tool sends to click a button or to move or size a
// window, at the moments around the end.
enum class Act { copy_bm_click, copy_command, sc_move, sc_size };

struct ActRow {
  const char* name;
  Act act;
};

const ActRow kActs[] = {{"BmClickOnCopySent", Act::copy_bm_click},
                        {"CopyCommandSent", Act::copy_command},
                        {"ScMoveSent", Act::sc_move},
                        {"ScSizeSent", Act::sc_size}};
void PrintTo(const ActRow& row, std::ostream* out) { *out << row.name; }

const int kActDelaysMs[] = {0, 1, 2, 5, 10, 20};

void act_on(HWND main, Act act) {
  HWND copy = find_control(main, 按钮_复制到剪贴板);
  DWORD_PTR result = 0;
  switch (act) {
    case Act::copy_bm_click:
      // As UI automation clicks a button: sent, waiting for the click's end.
      SendMessageTimeoutW(copy, BM_CLICK, 0, 0, SMTO_NORMAL, 10000, &result);
      break;
    case Act::copy_command:
      SendMessageTimeoutW(main, WM_COMMAND, MAKEWPARAM(按钮_复制到剪贴板, BN_CLICKED),
                          reinterpret_cast<LPARAM>(copy), SMTO_NORMAL, 10000, &result);
      break;
    case Act::sc_move:
      SendNotifyMessageW(main, WM_SYSCOMMAND, SC_MOVE, 0);
      break;
    case Act::sc_size:
      SendNotifyMessageW(main, WM_SYSCOMMAND, SC_SIZE, 0);
      break;
  }
}

class AutomationAtTheEnd : public ::testing::TestWithParam<std::tuple<ActRow, int>> {};

TEST_P(AutomationAtTheEnd, NothingWaitsForAPerson) {
  const ActRow& act = std::get<0>(GetParam());
  const int after_ms = std::get<1>(GetParam());
  AtTheEnd end;
  // The end still waits for the processor id when the act comes: what is
  // begun then would hold it up.
  ASSERT_TRUE(run_to_score_line(end, 400));
  until_ms_after(end.score_seen, after_ms);
  LARGE_INTEGER acted;
  QueryPerformanceCounter(&acted);
  act_on(end.main, act.act);
  const DWORD code = expect_whole_or_absent(end, acted, kTimeoutMs);
  std::printf("%s after %d ms: exit %lu\n", act.name, after_ms, static_cast<unsigned long>(code));
}

INSTANTIATE_TEST_SUITE_P(Rows, AutomationAtTheEnd,
                         ::testing::Combine(::testing::ValuesIn(kActs), ::testing::ValuesIn(kActDelaysMs)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "After" +
                                  std::to_string(std::get<1>(info.param)) + "ms";
                         });

INSTANTIATE_TEST_SUITE_P(Rows, ClosesAtTheEnd, ::testing::ValuesIn(kRows), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) name += *c;
  }
  return name;
});

}  // namespace
