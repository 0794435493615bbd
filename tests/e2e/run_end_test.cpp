// The end of a run reaches the program whatever it is doing then: an
// unattended run writes its files and ends while a message box, a move loop
// or a flood of clicks keeps the main thread in another loop; and a run cut
// short is never taken for a finished one.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "process_figures.h"
#include "run_session.h"
#include "targets.h"
#include "ui/control_ids.h"

using namespace ui_ids;
using namespace e2e;

namespace {

// A run of a few seconds whose last stage, the sort, lasts a second or more.
const char kSizes[] = "3000,3000,800,40000";
const Text kSortBegins = "元素数组排序开始";

Text performance_text(HWND main) { return window_text(find_control(main, 编辑框_性能信息)); }

bool in_move_loop(const Program& program) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  return GetGUIThreadInfo(program.main_thread_id(), &info) && (info.flags & GUI_INMOVESIZE) != 0;
}

// What a row does to the program once its main window shows; it returns what
// went wrong, or "" when the program was put where the row wants it.
struct ModalRow {
  const char* name;
  const char* sizes;
  std::function<std::string(ProgramWithOutput& p, HWND main)> act;
};

const ModalRow kModalRows[] = {
    // The first Copy looks the processor id up (a second and more under
    // Wine): a longer sort, so that its box shows before the run ends.
    {"the Copy box open, never answered", "3000,3000,800,70000",
     [](ProgramWithOutput& p, HWND main) -> std::string {
       click(find_control(main, 按钮_复制到剪贴板));
       const std::optional<MessageBoxSeen> box = wait_message_box(*p.program);
       if (!box) return "no Copy box";
       if (box->caption != "复制信息") return "another box: " + box->caption;
       if (performance_text(main).find("评分") != Text::npos) return "the run ended before the box showed";
       return "";
     }},
    {"a move loop, never left", kSizes,
     [](ProgramWithOutput& p, HWND main) -> std::string {
       // What dragging the title bar starts: the system's own loop, which
       // takes every message of the thread until the mouse lets go.
       PostMessageW(main, WM_SYSCOMMAND, SC_MOVE, 0);
       if (!wait_until([&] { return in_move_loop(*p.program) || !p.program->running(); })) {
         return "no move loop";
       }
       if (!in_move_loop(*p.program)) return "the program ended before the move loop began";
       if (performance_text(main).find("评分") != Text::npos) return "the run ended before the move loop";
       return "";
     }},
    {"Start pressed again and again as the run ends", kSizes,
     [](ProgramWithOutput& p, HWND main) -> std::string {
       // From the sort on, the main thread is kept busy with clicks on Start
       // queued while it is held, so that a click comes first wherever the
       // run's end leaves an opening. An unattended run asks nothing.
       if (!wait_until([&] {
             return !p.program->running() || performance_text(main).find(kSortBegins) != Text::npos;
           })) {
         return "the sort was not reached";
       }
       HWND start = find_control(main, 按钮_开始评估);
       const LPARAM from = reinterpret_cast<LPARAM>(start);
       wait_until(
           [&] {
             if (!p.program->running() || message_box_open(*p.program)) return true;
             while_main_thread_held(*p.program, [&] {
               for (int i = 0; i < 1000; ++i) {
                 PostMessageW(main, WM_COMMAND, MAKEWPARAM(按钮_开始评估, BN_CLICKED), from);
               }
             });
             return false;
           },
           120000);
       if (message_box_open(*p.program)) {
         const std::optional<MessageBoxSeen> box = wait_message_box(*p.program, 1000);
         return "a box opened: " + (box ? box->caption : Text("?"));
       }
       return "";
     }},
};

TEST(RunEnd, AnUnattendedRunWritesItsFilesAndEndsWhateverLoopIsRunning) {
  for (const ModalRow& row : kModalRows) {
    SCOPED_TRACE(row.name);
    TargetFolder folder;
    const std::wstring report = folder / L"pc.txt";
    const std::wstring json = folder / L"pc.json";
    ProgramWithOutput p;
    start_program_with_output(p, L"/report " + quoted(report) + L" /json " + quoted(json),
                              {{"QUELMO_SEAM_LOOPS", row.sizes}});
    ASSERT_NE(p.program, nullptr);
    HWND main = wait_main_window(*p.program);
    ASSERT_NE(main, nullptr);
    const std::string went_wrong = row.act(p, main);
    ASSERT_EQ(went_wrong, "");
    const bool ended = wait_exit(*p.program, 180000);
    EXPECT_TRUE(ended) << "the run's end was lost: the program is still open";
    if (!ended) continue;  // the program ends with the Program object
    EXPECT_EQ(p.program->exit_code(), 0u) << p.read_output();
    EXPECT_NE(read_file(report).find("\xE8\xAF\x84\xE5\x88\x86"), std::string::npos)  // 评分 in UTF-8
        << "no score in the report";
    const nlohmann::json j = nlohmann::json::parse(read_file(json), nullptr, false);
    EXPECT_TRUE(!j.is_discarded() && j["score"].is_number()) << read_file(json);
    EXPECT_EQ(folder.names().size(), 2u);
  }
}

// Closed as the sort begins, with About open: the main window goes, the sort
// stops, About keeps the process until it is closed, and then the run ends as
// one cut short, leaving the earlier files byte for byte.
TEST(RunEnd, AnUnattendedRunClosedDuringTheSortWithAboutOpenEndsWithFourAndKeepsTheEarlierFiles) {
  TargetFolder folder;
  const EarlierFiles earlier(folder, L"pc.txt", L"pc.json");
  const std::wstring& report = earlier.report_path;
  const std::wstring& json = earlier.json_path;
  ASSERT_TRUE(earlier.write());
  ProgramWithOutput p;
  // A sort of many seconds after stages that are over at once.
  start_program_with_output(p, L"/report " + quoted(report) + L" /json " + quoted(json),
                            {{"QUELMO_SEAM_LOOPS", "10,10,10,150000"}});
  ASSERT_NE(p.program, nullptr);
  HWND main = wait_main_window(*p.program);
  ASSERT_NE(main, nullptr);
  click(find_control(main, 按钮_关于));
  HWND about = wait_about_window(*p.program);
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(wait_until([&] { return performance_text(main).find(kSortBegins) != Text::npos; }, 120000));
  click(find_control(main, 按钮_退出));
  ASSERT_TRUE(wait_gone(main));

  // Until the process is quiet: at once when the sort has stopped; a sort
  // that went on would end the run, write the files and end the process.
  support::ProcessorWatch watch(p.program->pid());
  EXPECT_TRUE(watch.wait_quiet(1000, 300000)) << "the process never came to rest";
  std::printf("processor time after Exit during the sort until the process rests, About open: %.3f s\n",
              watch.seconds());
  EXPECT_LT(watch.seconds(), 0.5) << "the sort went on";
  ASSERT_TRUE(p.program->running()) << "the process ended while About was open, with "
                                    << p.program->exit_code();

  click(find_control(about, 确定));
  ASSERT_TRUE(wait_exit(*p.program));
  EXPECT_EQ(p.program->exit_code(), 4u) << p.read_output();
  EXPECT_EQ(read_file(report), earlier.report);
  EXPECT_EQ(read_file(json), earlier.json);
  EXPECT_EQ(folder.names().size(), 2u);
}

}  // namespace
