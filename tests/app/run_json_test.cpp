// The JSON of one unattended run, built from the boxes' lines as the program
// writes them: texts escaped and turned into UTF-8, every number the figure
// its line shows, null where a value is missing, the time with its offset.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <nlohmann/json.hpp>
#include <string>

#include "app/run_json.h"
#include "bench/stages.h"
#include "sysinfo/sysinfo_core.h"

namespace {

// Code page 936 to UTF-8, as Windows converts it for the program.
std::string gbk_to_utf8(const Text& text) {
#if defined(_WIN32)
  if (text.empty()) return std::string();
  const int n = MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
  return out;
#else
  iconv_t cd = iconv_open("UTF-8", "GBK");
  std::string out(text.size() * 3 + 1, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* to = out.data();
  size_t out_left = out.size();
  iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
#endif
}

Text tab() { return "\t"; }

// The performance box of a finished run with the given figures.
Text performance_box() {
  return launch_line(Stage::addition, 64, 8000) + average_line(Stage::addition, 64 * 1234.0f, 64) +
         total_line(Stage::addition, 2350) + end_line(Stage::addition) +
         launch_line(Stage::multiplication, 64, 7000) +
         average_line(Stage::multiplication, 64 * 1000.0f, 64) + total_line(Stage::multiplication, 70000) +
         end_line(Stage::multiplication) + launch_line(Stage::logarithm, 61, 6000) +
         average_line(Stage::logarithm, 61 * 5600.0f, 61) + total_line(Stage::logarithm, 5650) +
         end_line(Stage::logarithm) + sort_start_line(21000) + sort_time_line(1020) + sort_end_line() +
         score_line(final_score(2350 + 70000 + 5650, 1020));
}

Text computer_box(const Text& count, const Text& host, const Text& browser) {
  return clock_line(2400) + data_width_line(64) + manufacturer_line("Advanced Micro Devices") +
         core_count_line(count) + "硬盘总大小：  " + tab() + "931.5 G\r\n" + "硬盘剩余空间：" + tab() +
         "70 G\r\n" + "硬盘占用：    " + tab() + "861.5 G\r\n" + "硬盘占用比例：" + tab() + "90 %\r\n" +
         memory_line(16384) + host_line(host) + machine_type_line("笔记本") + browser_line(browser);
}

RunRecord record(const Text& id, const Text& count, const Text& host, const Text& browser) {
  RunRecord r;
  r.time = iso_local_time(2026, 12, 11, 18, 57, 48, 480);
  r.processor_id = id;
  r.computer_info = computer_box(count, host, browser);
  r.performance_info = performance_box();
  r.version = "1.0";
  r.form = "win32";
  r.build = "0123456789ab";
  return r;
}

// The text between `label` (at the start of a line) and `unit` in `box`.
Text figure_text(const Text& box, const Text& label, const Text& unit) {
  size_t at = 0;
  while (at < box.size()) {
    const size_t end = box.find("\r\n", at);
    const Text line = box.substr(at, end - at);
    at = end == Text::npos ? box.size() : end + 2;
    if (line.compare(0, label.size(), label) != 0) continue;
    const Text rest = line.substr(label.size());
    return rest.substr(0, rest.find(unit));
  }
  return "(no line " + label + ")";
}

TEST(RunJson, EveryNumberIsTheFigureItsLineShows) {
  const RunRecord r = record("178BFBFF00A10F11", "16", "pc-1", "\"C:\\B\\b.exe");
  const auto json = nlohmann::ordered_json::parse(run_json(r, gbk_to_utf8));
  const Text& c = r.computer_info;
  const Text& p = r.performance_info;
  struct Row {
    const char* pointer;
    Text box, label, unit;
  };
  const Row rows[] = {
      {"/computer/clock_mhz", c, "CPU时钟频率： \t", " Mhz"},
      {"/computer/data_width", c, "CPU数据宽度： \t", " 位"},
      {"/computer/logical_processors", c, "核心(线程)数：\t", "\r"},
      {"/computer/disk_total_gb", c, "硬盘总大小：  \t", " G"},
      {"/computer/disk_free_gb", c, "硬盘剩余空间：\t", " G"},
      {"/computer/disk_used_gb", c, "硬盘占用：    \t", " G"},
      {"/computer/disk_used_percent", c, "硬盘占用比例：\t", " %"},
      {"/computer/memory_mb", c, "RAM大小：  \t", " M"},
      {"/stages/addition/average_s", p, "单线程加法平均耗时：", " 秒"},
      {"/stages/addition/total_s", p, "加法总耗时：", " 秒"},
      {"/stages/multiplication/average_s", p, "单线程乘法平均耗时：", " 秒"},
      {"/stages/multiplication/total_s", p, "乘法总耗时：", " 秒"},
      {"/stages/logarithm/average_s", p, "单线程对数运算平均耗时：", " 秒"},
      {"/stages/logarithm/total_s", p, "对数运算总耗时：", " 秒"},
      {"/stages/sort/total_s", p, "排序运算总耗时：", " 秒"},
      {"/stages/addition/threads", p, "", "线程"},
      {"/score", p, "您的计算机评分： ", "（"},
  };
  for (const Row& row : rows) {
    const auto& value = json.at(nlohmann::ordered_json::json_pointer(row.pointer));
    EXPECT_TRUE(value.is_number()) << row.pointer;
    // The token as the file writes it is the line's own figure, digit for digit.
    EXPECT_EQ(value.dump(), figure_text(row.box, row.label, row.unit)) << row.pointer;
  }
  // Whole figures are integers, those with decimals are not.
  EXPECT_TRUE(json["computer"]["disk_free_gb"].is_number_integer());             // "70"
  EXPECT_TRUE(json["stages"]["multiplication"]["total_s"].is_number_integer());  // "70"
  EXPECT_TRUE(json["computer"]["disk_total_gb"].is_number_float());              // "931.5"
  EXPECT_EQ(json["stages"]["multiplication"]["loops"], 7000);
  EXPECT_EQ(json["stages"]["logarithm"]["threads"], 61);
  EXPECT_EQ(json["stages"]["logarithm"]["loops"], 6000);
  EXPECT_EQ(json["stages"]["sort"]["elements"], 21000);
  EXPECT_EQ(json["processor_id"], "178BFBFF00A10F11");
  EXPECT_EQ(json["program"]["version"], "1.0");
  EXPECT_EQ(json["program"]["form"], "win32");
  EXPECT_EQ(json["program"]["build"], "0123456789ab");
}

TEST(RunJson, KeysInTheirOrder) {
  const auto json = nlohmann::ordered_json::parse(run_json(record("", "2", "h", ""), gbk_to_utf8));
  std::string keys;
  for (const auto& [key, value] : json.items()) keys += key + " ";
  EXPECT_EQ(keys, "time processor_id computer stages score program ");
  keys.clear();
  for (const auto& [key, value] : json["computer"].items()) keys += key + " ";
  EXPECT_EQ(keys,
            "clock_mhz data_width manufacturer logical_processors disk_total_gb disk_free_gb disk_used_gb "
            "disk_used_percent memory_mb host_name machine_type browser_path ");
}

TEST(RunJson, TextsAreEscapedAndUtf8) {
  struct Row {
    const char* name;
    Text host;
    const char* written;  // as the file writes the host name
  };
  const Row rows[] = {
      {"quotation mark", "a\"b", "\"host_name\": \"a\\\"b\""},
      {"backslash", "a\\b", "\"host_name\": \"a\\\\b\""},
      {"tab", "a\tb", "\"host_name\": \"a\\tb\""},
      {"control byte",
       "a\x01"
       "b",
       "\"host_name\": \"a\\u0001b\""},
      {"Chinese as UTF-8", "机房一号", "\"host_name\": \"\xE6\x9C\xBA\xE6\x88\xBF\xE4\xB8\x80\xE5\x8F\xB7\""},
      {"the ellipsis of a cut value", "abc…", "\"host_name\": \"abc\xE2\x80\xA6\""},
  };
  for (const Row& row : rows) {
    const std::string text = run_json(record("", "2", row.host, ""), gbk_to_utf8);
    EXPECT_NE(text.find(row.written), std::string::npos) << row.name << "\n" << text;
    EXPECT_EQ(nlohmann::json::parse(text)["computer"]["host_name"], gbk_to_utf8(row.host)) << row.name;
  }
  const std::string text = run_json(record("", "2", "h", "\"C:\\Progra~1\\浏览器~1\\b.exe"), gbk_to_utf8);
  EXPECT_NE(
      text.find(
          "\"browser_path\": \"\\\"C:\\\\Progra~1\\\\\xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8~1\\\\b.exe\""),
      std::string::npos)
      << text;
}

TEST(RunJson, NullForWhatIsMissing) {
  struct Row {
    const char* name;
    Text id, count;
    bool id_null, count_null;
  };
  const Row rows[] = {
      {"no processor id", "", "8", true, false},
      {"a processor id", "BFEBFBFF000906EA", "8", false, false},
      {"count with forged lines cleaned", "X", "2??主机名：", false, true},
      {"count with decimals", "X", "1.5", false, true},
      {"empty count", "X", "", false, true},
      {"count of a 32-bit system", "X", "32", false, false},
  };
  for (const Row& row : rows) {
    const auto json = nlohmann::json::parse(run_json(record(row.id, row.count, "h", ""), gbk_to_utf8));
    EXPECT_EQ(json["processor_id"].is_null(), row.id_null) << row.name;
    EXPECT_EQ(json["computer"]["logical_processors"].is_null(), row.count_null) << row.name;
  }
}

TEST(RunJson, TimeCarriesItsOffsetFromUtc) {
  struct Row {
    const char* name;
    int offset;
    const char* text;
  };
  const Row rows[] = {
      {"UTC", 0, "2026-12-11T18:57:48+00:00"},
      {"east, Beijing", 480, "2026-12-11T18:57:48+08:00"},
      {"east, half hour (India)", 330, "2026-12-11T18:57:48+05:30"},
      {"east, three quarters (Nepal)", 345, "2026-12-11T18:57:48+05:45"},
      {"west, New York", -300, "2026-12-11T18:57:48-05:00"},
      {"west, half hour (Newfoundland)", -210, "2026-12-11T18:57:48-03:30"},
      {"furthest east", 840, "2026-12-11T18:57:48+14:00"},
      {"furthest west", -720, "2026-12-11T18:57:48-12:00"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(iso_local_time(2026, 12, 11, 18, 57, 48, row.offset), row.text) << row.name;
  EXPECT_EQ(iso_local_time(2027, 1, 2, 3, 4, 5, 60), "2027-01-02T03:04:05+01:00");
}

}  // namespace
