// The unattended evaluation, driven as a script drives it: the program is
// started with /report, /json or both, its standard output and error go into
// a pipe, and the test reads the files, the pipe and the exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "run_session.h"
#include "targets.h"
#include "sysinfo/sysinfo_core.h"
#include "text/text.h"
#include "ui/control_ids.h"

using namespace ui_ids;

namespace {

const char kSmall[] = "300,300,100,3000";
// Long enough for a click or two before the score.
const char kLong[] = "4000,4000,1500,12000";

Text from_utf8(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
  return e2e::narrow(w);
}

using Folder = e2e::TargetFolder;
using e2e::quoted;
using e2e::utf8;
using e2e::write_bytes;

// Follows an unattended run: the main window shows and the run starts by
// itself. The boxes are read until the program ends (it writes its files and
// ends right after the score line, so the last reading may come before it);
// the computer information is complete once the first stage has begun.
struct Followed {
  bool window_seen = false;
  Text computer;
  Text performance;  // the last reading
};

Followed follow_run(e2e::ProgramWithOutput& p, int timeout_ms) {
  Followed seen;
  HWND main = e2e::wait_main_window(*p.program);
  if (main == nullptr) return seen;
  seen.window_seen = true;
  HWND computer = e2e::find_control(main, 编辑框_计算机信息);
  HWND performance = e2e::find_control(main, 编辑框_性能信息);
  e2e::wait_until(
      [&] {
        if (!p.program->running()) return true;
        const Text text = e2e::window_text(performance);
        if (text.empty()) return false;
        const Text info = e2e::window_text(computer);
        if (p.program->running() && !info.empty()) {
          seen.performance = text;
          seen.computer = info;
        }
        return false;
      },
      timeout_ms);
  return seen;
}

// Waits for the end and gives the exit code (STILL_ACTIVE on time-out).
DWORD exit_code_of(e2e::ProgramWithOutput& p, int timeout_ms = e2e::kTimeoutMs) {
  if (!e2e::wait_exit(*p.program, timeout_ms)) return STILL_ACTIVE;
  return p.program->exit_code();
}

// The figure text of the computer information line with this label.
Text box_value(const Text& box, const Text& label_and_tab, const Text& unit) {
  const size_t at = box.find(label_and_tab);
  if (at == Text::npos) return "(no " + label_and_tab + ")";
  const size_t from = at + label_and_tab.size();
  return box.substr(from, box.find(unit + "\r\n", from) - from);
}

TEST(Unattended, ReportAndJsonAgreeWithTheBoxesAndWithEachOther) {
  Folder folder;
  const std::wstring report = folder / L"\x62A5\x544A 1.txt";  // 报告 1.txt
  const std::wstring json = folder / L"result 1.json";
  e2e::ProgramWithOutput p;
  e2e::start_program_with_output(p, L"/report " + quoted(report) + L" --JSON " + quoted(json),
                                 {{"QUELMO_SEAM_LOOPS", kSmall}});
  ASSERT_NE(p.program, nullptr);
  const Followed seen = follow_run(p, 180000);
  ASSERT_TRUE(seen.window_seen);
  ASSERT_FALSE(seen.computer.empty()) << "the run was not seen";
  EXPECT_EQ(exit_code_of(p), 0u) << p.read_output();
  EXPECT_EQ(p.read_output(), "");

  // The report: the one Copy would place, as UTF-8 with a byte-order mark.
  const std::string report_bytes = e2e::read_file(report);
  ASSERT_EQ(report_bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
  const Text report_text = from_utf8(report_bytes.substr(3));
  EXPECT_EQ(utf8(report_text), report_bytes.substr(3)) << "not all of it came from code page 936";
  const Text time_head = "测试（本机）时间:";
  const Text id_head = "\r\nCPU序列号:";
  const Text computer_head = "==========计算机信息==========\r\n\r\n";
  const Text performance_head = "\r\n==========运算性能信息==========\r\n\r\n";
  const size_t time_at = report_text.find(time_head);
  const size_t id_at = report_text.find(id_head);
  const size_t computer_at = report_text.find(computer_head);
  const size_t performance_at = report_text.find(performance_head);
  ASSERT_TRUE(time_at != Text::npos && id_at != Text::npos && computer_at != Text::npos &&
              performance_at != Text::npos)
      << report_text;
  const Text when = report_text.substr(time_at + time_head.size(), id_at - time_at - time_head.size());
  const size_t id_end = report_text.find("\r\n", id_at + id_head.size());
  const Text id = report_text.substr(id_at + id_head.size(), id_end - id_at - id_head.size());
  const size_t computer_from = computer_at + computer_head.size();
  const Text computer = report_text.substr(computer_from, performance_at - computer_from);
  Text performance = report_text.substr(performance_at + performance_head.size());
  performance.resize(performance.size() - 2);  // the report's last line break
  // The boxes as the window showed them, the performance box as far as it
  // was read before the end.
  EXPECT_EQ(computer, seen.computer);
  EXPECT_EQ(performance.compare(0, seen.performance.size(), seen.performance), 0) << "report:\n"
                                                                                  << performance << "\nbox:\n"
                                                                                  << seen.performance;
  EXPECT_NE(performance.find("您的计算机评分： "), Text::npos);
  EXPECT_EQ(report_text, identity_report(when, id == "Get CPU SN failed！" ? "" : id, computer, performance));

  // The JSON: the same moment, the same processor id, the boxes' figures.
  const auto j = nlohmann::json::parse(e2e::read_file(json));
  const std::string time = j["time"];
  ASSERT_EQ(time.size(), 25u) << time;
  const DateTime stamp = datetime_from_fields(std::stoi(time.substr(0, 4)), std::stoi(time.substr(5, 2)),
                                              std::stoi(time.substr(8, 2)), std::stoi(time.substr(11, 2)),
                                              std::stoi(time.substr(14, 2)), std::stoi(time.substr(17, 2)));
  EXPECT_EQ(datetime_to_text(stamp), when);
  EXPECT_TRUE(time[19] == '+' || time[19] == '-') << time;
  if (id == "Get CPU SN failed！") {
    EXPECT_TRUE(j["processor_id"].is_null());
  } else {
    EXPECT_EQ(j["processor_id"], utf8(id));
  }
  EXPECT_EQ(j["computer"]["host_name"], utf8(box_value(computer, "主机名：    \t", "")));
  EXPECT_EQ(j["computer"]["browser_path"], utf8(box_value(computer, "浏览器路径：\t", "")));
  EXPECT_EQ(j["computer"]["memory_mb"].dump(), box_value(computer, "RAM大小：  \t", " M"));
  EXPECT_EQ(j["computer"]["disk_total_gb"].dump(), box_value(computer, "硬盘总大小：  \t", " G"));
  // The computer's identity: the board's UUID as WMI gives it to this
  // process, else the 64-bit registry's MachineGuid (Wine makes a board UUID
  // of Linux's machine id; a prefix has a MachineGuid of its own).
  wchar_t guid[64] = {};
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                    KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
    DWORD size = sizeof guid - sizeof(wchar_t);
    RegQueryValueExW(key, L"MachineGuid", nullptr, nullptr, reinterpret_cast<BYTE*>(guid), &size);
    RegCloseKey(key);
  }
  const Text expected_id = machine_id_from(e2e::wmi_product_uuid(), e2e::narrow(guid));
  ASSERT_FALSE(expected_id.empty()) << "neither a board UUID nor a MachineGuid here";
  EXPECT_EQ(j["computer"]["machine_id"], expected_id);
  EXPECT_EQ(j["stages"]["addition"]["loops"], 300);
  EXPECT_EQ(j["stages"]["sort"]["elements"], 3000);
  const size_t score_at = performance.find("您的计算机评分： ") + Text("您的计算机评分： ").size();
  EXPECT_EQ(j["score"].dump(), performance.substr(score_at, performance.find("（", score_at) - score_at));
  EXPECT_EQ(j["program"]["version"], QUELMO_VERSION_TEXT);
  EXPECT_EQ(j["program"]["form"], sizeof(void*) == 8 ? "win64" : "win32");
  EXPECT_FALSE(std::string(j["program"]["build"]).empty());

  // Nothing else was left in the folder.
  EXPECT_EQ(folder.names().size(), 2u);
}

TEST(Unattended, FullSizeRunOfTheShippedProgram) {
  Folder folder;
  const std::wstring report = folder / L"pc.txt";
  const std::wstring json = folder / L"pc.json";
  e2e::ProgramWithOutput p;
  e2e::start_program_with_output(p, L"/report " + quoted(report) + L" /json " + quoted(json), {},
                                 e2e::Variant::plain);
  ASSERT_NE(p.program, nullptr);
  EXPECT_EQ(exit_code_of(p, 900000), 0u) << p.read_output();
  EXPECT_NE(e2e::read_file(report).find(utf8("您的计算机评分")), std::string::npos);
  const auto j = nlohmann::json::parse(e2e::read_file(json));
  EXPECT_TRUE(j["score"].is_number());
  EXPECT_EQ(j["stages"]["addition"]["loops"], 8000);
  EXPECT_EQ(j["stages"]["sort"]["elements"], 21000);
}

// A run that ends before any window, with its reason (or the usage) in the pipe.
struct EarlyEnd {
  const char* name;
  std::wstring arguments;  // %F stands for the test's folder
  DWORD exit_code;
  const char* says;  // a part of what the pipe holds, in code page 936
};

TEST(Unattended, CommandLinesThatEndBeforeAnyWindow) {
  const EarlyEnd rows[] = {
      {"an unknown option", L"/xml \"%F\\a.xml\"", 2, "/xml"},
      {"a missing path", L"/json", 2, "/json"},
      {"an option given twice", L"/json \"%F\\a.json\" -json \"%F\\b.json\"", 2, "-json"},
      {"one path for both", L"/report \"%F\\a.txt\" /json \"%F\\A.TXT\"", 2, "/report"},
      {"a folder that does not exist", L"/report \"%F\\no such folder\\r.txt\"", 3, "no such folder"},
      {"the usage", L"/?", 0, "/report"},
      {"the usage, long form", L"--HELP", 0, "/json"},
  };
  for (const EarlyEnd& row : rows) {
    Folder folder;
    std::wstring arguments = row.arguments;
    const std::wstring folder_path = folder / L"";
    for (size_t at; (at = arguments.find(L"%F")) != std::wstring::npos;) {
      arguments.replace(at, 2, folder_path.substr(0, folder_path.size() - 1));
    }
    e2e::ProgramWithOutput p;
    e2e::start_program_with_output(p, arguments);
    ASSERT_NE(p.program, nullptr) << row.name;
    bool window_seen = false;
    e2e::wait_until([&] {
      window_seen = window_seen || !e2e::top_windows(*p.program, kMainWindowClass).empty();
      return !p.program->running();
    });
    EXPECT_EQ(exit_code_of(p, 1000), row.exit_code) << row.name;
    EXPECT_FALSE(window_seen) << row.name;
    EXPECT_NE(p.read_output().find(utf8(row.says)), std::string::npos) << row.name;
    EXPECT_TRUE(folder.names().empty()) << row.name << ": something was written";
  }
}

// Starts an unattended run long enough for a click or two before its score;
// its main window, or nullptr (and a failure) when none shows.
HWND start_long_run(e2e::ProgramWithOutput& p, const std::wstring& arguments) {
  e2e::start_program_with_output(p, arguments, {{"QUELMO_SEAM_LOOPS", kLong}});
  if (p.program == nullptr) return nullptr;
  HWND main = e2e::wait_main_window(*p.program);
  EXPECT_NE(main, nullptr) << "no main window";
  return main;
}

TEST(Unattended, ClosedDuringTheRunEndsWithFourAndLeavesTheEarlierFile) {
  Folder folder;
  const std::wstring report = folder / L"pc.txt";
  ASSERT_TRUE(write_bytes(report, "earlier"));
  e2e::ProgramWithOutput p;
  HWND main = start_long_run(p, L"/report " + quoted(report));
  ASSERT_NE(main, nullptr);
  e2e::click(e2e::find_control(main, 按钮_退出));
  EXPECT_EQ(exit_code_of(p), 4u);
  EXPECT_EQ(e2e::read_file(report), "earlier");
  EXPECT_EQ(folder.names(), std::vector<std::wstring>{L"pc.txt"});
}

// Windows ends the session (a log-off, a shut-down): it asks every window
// (WM_QUERYENDSESSION), then tells it (WM_ENDSESSION) and, once that is
// answered, ends the process. False when the window did not agree.
bool end_session(HWND main) {
  DWORD_PTR agreed = 0;
  if (!SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &agreed) ||
      agreed == 0) {
    return false;
  }
  DWORD_PTR answered = 0;
  SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answered);
  return true;
}

TEST(Unattended, TheEndOfTheSessionEndsTheRunAsACloseWould) {
  Folder folder;
  const e2e::EarlierFiles earlier(folder, L"pc.txt", L"pc.json");
  ASSERT_TRUE(earlier.write());
  e2e::ProgramWithOutput p;
  HWND main =
      start_long_run(p, L"/report " + quoted(earlier.report_path) + L" /json " + quoted(earlier.json_path));
  ASSERT_NE(main, nullptr);
  HWND performance = e2e::find_control(main, 编辑框_性能信息);
  ASSERT_TRUE(e2e::wait_until([&] { return !e2e::window_text(performance).empty(); })) << "no run";
  ASSERT_TRUE(p.program->running()) << "the run ended before the session";
  ASSERT_TRUE(end_session(main)) << "the window refused the end of the session";
  EXPECT_EQ(exit_code_of(p, e2e::kTimeoutMs), 4u) << p.read_output();
  EXPECT_EQ(e2e::read_file(earlier.report_path), earlier.report);
  EXPECT_EQ(e2e::read_file(earlier.json_path), earlier.json);
  EXPECT_EQ(folder.names().size(), 2u) << "a temporary file was left";
}

TEST(Unattended, AnAttendedRunEndsAtOnceWithTheSession) {
  e2e::Session s;
  ASSERT_TRUE(e2e::open_session(s, {{"QUELMO_SEAM_LOOPS", kLong}}));
  ASSERT_TRUE(e2e::answer_start(s, IDYES));
  ASSERT_TRUE(e2e::wait_until([&] { return !e2e::window_text(s.performance).empty(); })) << "no run";
  ASSERT_FALSE(e2e::has_score(s)) << "the run ended before the session";
  ASSERT_TRUE(end_session(s.main)) << "the window refused the end of the session";
  ASSERT_TRUE(e2e::wait_exit(*s.program, e2e::kTimeoutMs)) << "the run goes on";
  EXPECT_EQ(s.program->exit_code(), 0u);
}

TEST(Unattended, AnExistingFileIsReplacedWhole) {
  Folder folder;
  const std::wstring json = folder / L"pc.json";
  ASSERT_TRUE(write_bytes(json, std::string(200000, 'x')));
  e2e::ProgramWithOutput p;
  e2e::start_program_with_output(p, L"-json " + quoted(json), {{"QUELMO_SEAM_LOOPS", kSmall}});
  ASSERT_NE(p.program, nullptr);
  EXPECT_EQ(exit_code_of(p, 180000), 0u) << p.read_output();
  const std::string written = e2e::read_file(json);
  EXPECT_EQ(written.find('x' + std::string(10, 'x')), std::string::npos) << "the old content is still there";
  EXPECT_NO_THROW(nlohmann::json::parse(written));
  EXPECT_EQ(folder.names().size(), 1u);
}

TEST(Unattended, ATargetLockedAgainstWritingEndsWithFiveAndStaysAsItWas) {
  Folder folder;
  const std::wstring report = folder / L"locked.txt";
  ASSERT_TRUE(write_bytes(report, "earlier"));
  // Held open for reading by another program, which lets nobody write,
  // rename or remove it.
  HANDLE held =
      CreateFileW(report.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  e2e::ProgramWithOutput p;
  e2e::start_program_with_output(p, L"/report " + quoted(report), {{"QUELMO_SEAM_LOOPS", kSmall}});
  const DWORD code = p.program != nullptr ? exit_code_of(p, 180000) : STILL_ACTIVE;
  CloseHandle(held);
  EXPECT_EQ(code, 5u);
  EXPECT_NE(p.read_output().find(utf8("无法写入文件")), std::string::npos);
  EXPECT_EQ(e2e::read_file(report), "earlier");
  EXPECT_EQ(folder.names(), std::vector<std::wstring>{L"locked.txt"});
}

TEST(Unattended, TheAboutWindowOpenWhenTheRunEndsStopsNothing) {
  Folder folder;
  const std::wstring json = folder / L"pc.json";
  e2e::ProgramWithOutput p;
  HWND main = start_long_run(p, L"/json " + quoted(json));
  ASSERT_NE(main, nullptr);
  e2e::click(e2e::find_control(main, 按钮_关于));
  const bool about_seen = e2e::wait_about_window(*p.program) != nullptr;
  EXPECT_TRUE(about_seen || !p.program->running()) << "no About window";
  EXPECT_EQ(exit_code_of(p, 300000), 0u) << p.read_output();
  EXPECT_NO_THROW(nlohmann::json::parse(e2e::read_file(json)));
}

// A fatal stop before the run (no main window) or in the middle of it (memory
// running out while WMI's answer is held): its reason told where the messages
// go, no box, exit code -1, and no file, not even a temporary one.
TEST(Unattended, AFatalStopTellsItsReasonWithoutABox) {
  struct Case {
    const char* name;
    e2e::Environment environment;
    const char* reason;
  };
  const Case cases[] = {
      {"the main window cannot be made", {{"QUELMO_SEAM_FAIL_MAIN_WINDOW", "1"}}, "无法创建程序主窗口"},
      {"memory runs out in the run",
       {{"QUELMO_SEAM_WMI_OUT_OF_MEMORY", "1"}, {"QUELMO_SEAM_SCRIPT_CLASS", "NoSuch.Class"}},
       "内存不足"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    e2e::Environment environment = c.environment;
    environment.push_back({"QUELMO_SEAM_LOOPS", kSmall});
    e2e::ProgramWithOutput p;
    e2e::start_program_with_output(p, L"/report " + quoted(folder / L"pc.txt"), environment);
    ASSERT_NE(p.program, nullptr);
    bool box_seen = false;
    e2e::wait_until([&] {
      box_seen = box_seen || e2e::message_box_open(*p.program);
      return !p.program->running();
    });
    EXPECT_EQ(exit_code_of(p, 1000), 0xFFFFFFFFu);
    EXPECT_FALSE(box_seen);
    const std::string said = p.read_output();
    EXPECT_NE(said.find(utf8(c.reason)), std::string::npos) << said;
    EXPECT_NE(said.find(utf8("程序必须结束")), std::string::npos) << said;
    EXPECT_TRUE(folder.names().empty());
  }
}

// Sent a close while its main window is still being made (as another program
// may send one to a program that has just started): the window is made whole,
// then closes as any close does. An unattended run ends with 4 and leaves the
// earlier file as it was; a plain start ends with 0. No fatal stop, no box.
TEST(Unattended, ACloseWhileTheWindowIsMadeEndsAsAClose) {
  struct Case {
    const char* name;
    bool unattended;
    DWORD exit_code;
  };
  const Case cases[] = {
      {"an unattended run", true, 4},
      {"a plain start", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const std::wstring json = folder / L"pc.json";
    ASSERT_TRUE(write_bytes(json, "earlier"));
    e2e::ProgramWithOutput p;
    e2e::start_program_with_output(p, c.unattended ? L"/json " + quoted(json) : L"",
                                   {{"QUELMO_SEAM_CLOSE_WHILE_MADE", "1"}, {"QUELMO_SEAM_LOOPS", kSmall}});
    ASSERT_NE(p.program, nullptr);
    bool box_seen = false;
    e2e::wait_until([&] {
      box_seen = box_seen || e2e::message_box_open(*p.program);
      return !p.program->running();
    });
    EXPECT_EQ(exit_code_of(p, 1000), c.exit_code);
    EXPECT_FALSE(box_seen);
    const std::string said = p.read_output();
    EXPECT_EQ(said.find(utf8("程序必须结束")), std::string::npos) << said;
    EXPECT_EQ(e2e::read_file(json), "earlier");
    EXPECT_EQ(folder.names(), std::vector<std::wstring>{L"pc.json"});
  }
}

}  // namespace
