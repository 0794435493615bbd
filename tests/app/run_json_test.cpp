// The JSON of one unattended run, rendered from the run's record: texts
// escaped and turned into UTF-8, every number the figure its line shows (the
// line made from the same record), null where a value is missing, the time
// with its offset.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <nlohmann/json.hpp>
#include <limits>
#include <string>

#include "app/run_json.h"
#include "bench/stages.h"
#include "sysinfo/sysinfo_core.h"

namespace {

// Code page 936 to UTF-8, as Windows converts it for the program.
std::string gbk_to_utf8(const Text& text) {
#if defined(_WIN32)
  // Empty text returns at once, without calling either conversion.
  if (text.empty()) return std::string();
  // In each pair of calls, the first passes no output buffer and only measures the length needed;
  // the second converts into a buffer of exactly that size. Lengths are passed explicitly, so no
  // terminator is counted or written.
  const int n = MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
  return out;
#else
  // Elsewhere, iconv converts from GBK. The output is sized at three bytes per input byte plus
  // one: a character of one or two GBK bytes becomes at most three UTF-8 bytes.
  iconv_t cd = iconv_open("UTF-8", "GBK");
  std::string out(text.size() * 3 + 1, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* to = out.data();
  size_t out_left = out.size();
  iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  // out_left is the part of the buffer iconv did not fill, so the string is cut to exactly the
  // bytes written.
  out.resize(out.size() - out_left);
  return out;
#endif
}

// One finished run's record with the given figures, the boxes made from it
// by the line builders as the program makes them, and what the file says
// beside it.
struct ExampleRun {
  ComputerFacts computer;
  EvaluationState evaluation{};
  RunContext context;

  // The record passed to run_json; its two trailing texts are left empty.
  RunRecord record() const { return RunRecord{computer, evaluation, Text(), Text()}; }

  // Built from the same figures the record holds, so any difference between a JSON number and its
  // box line must come from formatting. figure_text finds each line by the CRLF that ends it.
  Text computer_box() const {
    const ComputerFacts& c = computer;
    return clock_line(c.clock_mhz) + data_width_line(c.data_width) + manufacturer_line(c.manufacturer) +
           core_count_line(c.logical_processors) + drive_total_line(c.disk_total_kb) +
           drive_free_line(c.disk_free_kb) + drive_used_line(c.disk_used_kb) +
           drive_ratio_line(c.share_used_kb, c.share_total_kb) + memory_line(c.memory_mb) +
           host_line(c.host_name) + machine_type_line(c.machine_type) + browser_line(c.browser_path);
  }

  Text performance_box() const {
    Text box;
    // Only the three threaded stages are listed, each adding a launch, average, total and end
    // line. The sort's three lines and the score line follow, sixteen lines in all, with the
    // addition launch line first.
    const std::pair<Stage, const StageBlock*> stages[] = {{Stage::addition, &evaluation.addition},
                                                          {Stage::multiplication, &evaluation.multiplication},
                                                          {Stage::logarithm, &evaluation.logarithm}};
    for (const auto& [which, block] : stages) {
      box += launch_line(which, block->thread_count, block->loop_count) +
             average_line(which, block->thread_ms_total, block->thread_count) +
             total_line(which, block->elapsed_ms) + end_line(which);
    }
    return box + sort_start_line(evaluation.sort_elements) + sort_time_line(evaluation.sort_ms) +
           sort_end_line() + score_line(evaluation.score);
  }

  // gbk_to_utf8 is the converter run_json is given. The record's texts are in code page 936 and
  // must reach the file as UTF-8.
  std::string json() const { return run_json(record(), context, gbk_to_utf8); }
};

StageBlock block(int32_t threads, int32_t loops, float thread_ms_total, int32_t elapsed_ms) {
  // Zero-initialised, so the fields not set here, such as the others and lost percentages, start
  // at 0.
  StageBlock b{};
  b.thread_count = threads;
  b.loop_count = loops;
  b.thread_ms_total = thread_ms_total;
  b.elapsed_ms = elapsed_ms;
  return b;
}

// A fixed run whose figures give known box text: 976748544 KB divided by 1048576 is 931.5 G, and
// 73400320 KB is exactly 70 G. Each stage's thread_ms_total is its thread count times one
// per-thread figure (64 × 1234 ms for addition). The score comes from 2350 + 70000 + 5650 = 78000
// ms of stages and 1020 ms of sort.
ExampleRun example(const Text& id, const Text& count, const Text& host, const Text& browser) {
  ExampleRun r;
  ComputerFacts& c = r.computer;
  c.clock_mhz = 2400;
  c.data_width = 64;
  c.manufacturer = "Advanced Micro Devices";
  c.logical_processors = count;
  c.disk_total_kb = 976748544;  // 931.5 G
  c.disk_free_kb = 73400320;    // 70 G
  c.disk_used_kb = 903348224;   // 861.5 G
  c.share_used_kb = c.disk_used_kb;
  c.share_total_kb = c.disk_total_kb;  // 90 %
  c.memory_mb = 16384;
  c.host_name = host;
  c.machine_type = "笔记本";
  c.browser_path = browser;
  EvaluationState& e = r.evaluation;
  e.addition = block(64, 8000, 64 * 1234.0f, 2350);
  e.multiplication = block(64, 7000, 64 * 1000.0f, 70000);
  e.logarithm = block(61, 6000, 61 * 5600.0f, 5650);
  e.sort_elements = 21000;
  e.sort_ms = 1020;
  e.score = final_score(2350 + 70000 + 5650, 1020);
  // The last argument is the offset from UTC in minutes; 480 is written +08:00, as the time test
  // below shows.
  r.context.time = iso_local_time(2026, 12, 11, 18, 57, 48, 480);
  r.context.processor_id = id;
  r.context.version = "1.0";
  r.context.form = "win32";
  r.context.build = "0123456789ab";
  return r;
}

// The text between `label` (at the start of a line) and `unit` in `box`.
Text figure_text(const Text& box, const Text& label, const Text& unit) {
  // Walks the box line by line on CRLF. A last line without CRLF runs to the end of the box,
  // because end is npos there and at jumps to the box's size.
  size_t at = 0;
  while (at < box.size()) {
    const size_t end = box.find("\r\n", at);
    const Text line = box.substr(at, end - at);
    at = end == Text::npos ? box.size() : end + 2;
    if (line.compare(0, label.size(), label) != 0) continue;
    const Text rest = line.substr(label.size());
    // Returns what follows the label, up to the first unit; if the unit is absent, the rest of the
    // line. With an empty label the first line matches: for the launch line "64线程…" and unit "线程",
    // that gives "64".
    return rest.substr(0, rest.find(unit));
  }
  // No line has the label: the text returned names the missing label, so the comparison fails and
  // shows which line was not found.
  return "(no line " + label + ")";
}

TEST(RunJson, EveryNumberIsTheFigureItsLineShows) {
  // The browser path starts with a quotation mark, so escaping is exercised alongside the figures.
  const ExampleRun r = example("178BFBFF00A10F11", "16", "pc-1", "\"C:\\B\\b.exe");
  const auto json = nlohmann::ordered_json::parse(r.json());
  const Text c = r.computer_box();
  const Text p = r.performance_box();
  // The example's drive figures as the box shows them.
  EXPECT_NE(c.find("\t931.5 G\r\n"), Text::npos) << c;
  EXPECT_NE(c.find("\t70 G\r\n"), Text::npos) << c;
  EXPECT_NE(c.find("\t861.5 G\r\n"), Text::npos) << c;
  EXPECT_NE(c.find("\t90 %\r\n"), Text::npos) << c;
  struct Row {
    const char* pointer;
    Text box, label, unit;
  };
  // logical_processors has no unit after it, so its figure is cut at the CR that ends the line.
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
    // Each pointer addresses the value by its path of keys, for example computer then clock_mhz.
    const auto& value = json.at(nlohmann::ordered_json::json_pointer(row.pointer));
    EXPECT_TRUE(value.is_number()) << row.pointer;
    // The token as the file writes it is the line's own figure, digit for digit.
    EXPECT_EQ(value.dump(), figure_text(row.box, row.label, row.unit)) << row.pointer;
  }
  // Whole figures are integers, those with decimals are not.
  EXPECT_TRUE(json["computer"]["disk_free_gb"].is_number_integer());             // "70"
  // 70000 ms of multiplication shows as 70 s, a whole figure, so the file must write it as an
  // integer too.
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
  // ordered_json keeps keys in the order the file wrote them, so items() walks them as written.
  // The empty processor id and browser path still have their keys.
  const auto json = nlohmann::ordered_json::parse(example("", "2", "h", "").json());
  std::string keys;
  for (const auto& [key, value] : json.items()) keys += key + " ";
  EXPECT_EQ(keys, "time processor_id computer stages score others_percent lost_percent program ");
  keys.clear();
  for (const auto& [key, value] : json["stages"]["addition"].items()) keys += key + " ";
  EXPECT_EQ(keys, "threads loops average_s total_s others_percent lost_percent ");
  keys.clear();
  for (const auto& [key, value] : json["stages"]["sort"].items()) keys += key + " ";
  EXPECT_EQ(keys, "elements total_s others_percent lost_percent ");
  keys.clear();
  for (const auto& [key, value] : json["computer"].items()) keys += key + " ";
  EXPECT_EQ(keys,
            "clock_mhz data_width manufacturer logical_processors disk_total_gb disk_free_gb disk_used_gb "
            "disk_used_percent memory_mb host_name machine_type browser_path machine_id ");
}

TEST(RunJson, TextsAreEscapedAndUtf8) {
  struct Row {
    const char* name;
    Text host;
    const char* written;  // as the file writes the host name
  };
  // written includes the key and the ": " separator, so the test also fixes how the file spaces a
  // member.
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
    const std::string text = example("", "2", row.host, "").json();
    EXPECT_NE(text.find(row.written), std::string::npos) << row.name << "\n" << text;
    // The parsed host must equal the record's text after gbk_to_utf8, the same conversion the file
    // applies, so what is checked is both the escaping and the encoding.
    EXPECT_EQ(nlohmann::json::parse(text)["computer"]["host_name"], gbk_to_utf8(row.host)) << row.name;
  }
  // A browser path with a leading quote, backslashes and short-name tildes: every quote and
  // backslash must come out escaped, and the Chinese part must come out in UTF-8.
  const std::string text = example("", "2", "h", "\"C:\\Progra~1\\浏览器~1\\b.exe").json();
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
  // The processor id is null only when empty. The count is a number only when it is a run of
  // decimal digits, at most 18 of them, a leading zero allowed. A sign, a decimal point, other
  // characters, an empty count or 19 digits give null.
  const Row rows[] = {
      {"no processor id", "", "8", true, false},
      {"a processor id", "BFEBFBFF000906EA", "8", false, false},
      {"count with forged lines cleaned", "X", "2??主机名：", false, true},
      {"count with decimals", "X", "1.5", false, true},
      {"empty count", "X", "", false, true},
      {"count of a 32-bit system", "X", "32", false, false},
      {"count with a leading zero", "X", "08", false, false},
      {"count of 18 digits, the longest written", "X", "123456789012345678", false, false},
      {"count of 19 digits", "X", "1234567890123456789", false, true},
      {"negative count", "X", "-4", false, true},
  };
  for (const Row& row : rows) {
    // Each row varies only the id and the count; the host is "h" and the browser path empty.
    const auto json = nlohmann::json::parse(example(row.id, row.count, "h", "").json());
    EXPECT_EQ(json["processor_id"].is_null(), row.id_null) << row.name;
    EXPECT_EQ(json["computer"]["logical_processors"].is_null(), row.count_null) << row.name;
  }
}

TEST(RunJson, MachineIdOrNull) {
  ExampleRun r = example("X", "2", "h", "");
  // Until the context is given a machine id, the key is present with null. Once one is set, it is
  // written as the same string.
  EXPECT_TRUE(nlohmann::json::parse(r.json())["computer"]["machine_id"].is_null());
  r.context.machine_id = "4C4C4544-0042-3510-8052-B4C04F4B4E31";
  EXPECT_EQ(nlohmann::json::parse(r.json())["computer"]["machine_id"],
            "4C4C4544-0042-3510-8052-B4C04F4B4E31");
}

// A score whose text has an exponent (a very slow or very quick run) is the
// number its line shows; one that is not finite has no number.
TEST(RunJson, ScoresWithAnExponentAreNumbers) {
  struct Row {
    const char* name;
    float score;
    const char* token;  // as the file writes it; "null" for none
  };
  // The token must be the score line's own text. That includes an exponent with a sign and three
  // digits, which still parses as a JSON number. A score that is not finite is written as null.
  const Row rows[] = {
      {"below a million", 999999.f, "999999"},
      {"a million: exponent with a sign and three digits", 999999.5f, "1e+006"},
      {"above a million, with decimals", 1234567.f, "1.23457e+006"},
      {"a negative exponent", 1.5e-5f, "1.5e-005"},
      {"infinite", std::numeric_limits<float>::infinity(), "null"},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const Row& row : rows) {
    ExampleRun r = example("", "2", "h", "");
    r.evaluation.score = row.score;
    const std::string text = r.json();
    EXPECT_NE(text.find(std::string("\"score\": ") + row.token + ",\n"), std::string::npos)
        << row.name << "\n"
        << text;
    // Parsed with exceptions off (no callback), so malformed output shows as discarded instead of
    // throwing, and the row's name is reported.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << row.name;
    // For a number token, the score line of the same evaluation must show the very same
    // characters.
    if (std::string(row.token) != "null") {
      EXPECT_EQ(figure_text(r.performance_box(), "您的计算机评分： ", "（"), row.token) << row.name;
      EXPECT_TRUE(json["score"].is_number()) << row.name;
    }
  }
}

// The share of the computer's processor time that other programs took: a
// whole percent where it was measured, null where it could not be told.
TEST(RunJson, SharesAsAWholePercentOrNull) {
  struct Row {
    const char* name;
    int32_t stage, sort, run;
  };
  // Percentages from 0 to 100 are written as given, and a negative one, -1 here, is written as
  // null. The sort's share is set apart from the stages', so one can be null while the others are
  // not.
  const Row rows[] = {
      {"idle computer", 0, 0, 0},
      {"busy computer", 97, 88, 93},
      {"a whole percent at the ends", 100, 1, 100},
      {"unknown everywhere", -1, -1, -1},
      {"unknown for the sort alone", 12, -1, 11},
  };
  for (const Row& row : rows) {
    ExampleRun r = example("", "2", "h", "");
    r.evaluation.addition.others_percent = row.stage;
    r.evaluation.multiplication.others_percent = row.stage;
    r.evaluation.logarithm.others_percent = row.stage;
    r.evaluation.sort_others_percent = row.sort;
    r.evaluation.others_percent = row.run;
    // The share the program did not get, beside it: figures of its own
    // (unknown where the other is).
    const auto half = [](int32_t percent) { return percent < 0 ? percent : percent / 2; };
    r.evaluation.addition.lost_percent = half(row.stage);
    r.evaluation.multiplication.lost_percent = half(row.stage);
    r.evaluation.logarithm.lost_percent = half(row.stage);
    r.evaluation.sort_lost_percent = half(row.sort);
    r.evaluation.lost_percent = half(row.run);
    const auto json = nlohmann::json::parse(r.json());
    const auto expect_share = [&](const nlohmann::json& value, int32_t percent, const char* where) {
      // Any negative percentage must be null in the file, and any other value that exact integer.
      if (percent < 0) {
        EXPECT_TRUE(value.is_null()) << row.name << ", " << where << ": " << value;
      } else {
        EXPECT_EQ(value, percent) << row.name << ", " << where;
      }
    };
    for (const char* stage : {"addition", "multiplication", "logarithm"}) {
      expect_share(json["stages"][stage]["others_percent"], row.stage, stage);
    }
    expect_share(json["stages"]["sort"]["others_percent"], row.sort, "sort");
    expect_share(json["others_percent"], row.run, "run");
    for (const char* stage : {"addition", "multiplication", "logarithm"}) {
      expect_share(json["stages"][stage]["lost_percent"], half(row.stage), stage);
    }
    expect_share(json["stages"]["sort"]["lost_percent"], half(row.sort), "sort, lost");
    expect_share(json["lost_percent"], half(row.run), "run, lost");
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
  // The offset is given in minutes, positive to the east. The file writes a sign, then hours and
  // minutes with two digits each: 330 gives +05:30 and -210 gives -03:30.
  for (const Row& row : rows)
    EXPECT_EQ(iso_local_time(2026, 12, 11, 18, 57, 48, row.offset), row.text) << row.name;
  // Month, day, hour, minute, second and offset all get a leading zero: 1, 2, 3, 4, 5 and 60
  // minutes become 01, 02, 03, 04, 05 and +01:00.
  EXPECT_EQ(iso_local_time(2027, 1, 2, 3, 4, 5, 60), "2027-01-02T03:04:05+01:00");
}

}  // namespace
