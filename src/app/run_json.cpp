#include "app/run_json.h"

#include <nlohmann/json.hpp>

#include "bench/stages.h"
#include "sysinfo/sysinfo_core.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// The box's lines without their "\r\n".
std::vector<Text> lines_of(const Text& box) {
  std::vector<Text> lines;
  size_t at = 0;
  while (at < box.size()) {
    const size_t end = box.find("\r\n", at);
    if (end == Text::npos) {
      lines.push_back(box.substr(at));
      break;
    }
    lines.push_back(box.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// No drive at all: only the drive lines' labels are wanted of it.
uint32_t no_drives() { return 0; }
unsigned no_type(const char*) { return 0; }
int64_t no_size(char) { return 0; }
const DriveQueries kNoDrives = {no_drives, no_type, no_size, no_size};

bool starts_with(const Text& text, const Text& head) { return text.compare(0, head.size(), head) == 0; }

bool ends_with(const Text& text, const Text& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The figure a line shows as the number nearest to its text: a whole figure
// as an integer, one with decimals as a double; null for anything else.
Json figure(const Text& text) {
  if (text.empty()) return nullptr;
  size_t at = text[0] == '-' ? 1 : 0;
  size_t digits = 0;
  size_t dots = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.') {
      ++dots;
    } else {
      return nullptr;
    }
  }
  if (digits == 0 || dots > 1) return nullptr;
  if (dots == 0) {
    errno = 0;
    const long long whole = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == 0) return whole;
  }
  return std::strtod(text.c_str(), nullptr);
}

// A line's label: what its builder writes before the value (a computer
// information line's label ends in its tab).
Text label_of(const Text& line_with_empty_value) {
  const size_t tab = line_with_empty_value.find('\t');
  return line_with_empty_value.substr(0, tab == Text::npos ? 0 : tab + 1);
}

// The value of the computer information line with this label, less the unit.
Text value_of(const std::vector<Text>& lines, const Text& label, const Text& unit = Text()) {
  for (const Text& line : lines) {
    if (!starts_with(line, label)) continue;
    Text value = line.substr(label.size());
    if (!unit.empty() && ends_with(value, unit)) value.resize(value.size() - unit.size());
    return value;
  }
  return Text();
}

// The figure between `label` at the start of a line and `unit`.
Json figure_after(const std::vector<Text>& lines, const Text& label, const Text& unit) {
  for (const Text& line : lines) {
    if (!starts_with(line, label)) continue;
    Text value = line.substr(label.size());
    const size_t end = value.find(unit);
    if (end != Text::npos) value.resize(end);
    return figure(value);
  }
  return nullptr;
}

// What a bench line builder writes before its figure, found by building the
// line with a figure of 0 ("加法总耗时：0 秒" gives "加法总耗时：").
Text head_before_zero(const Text& line, const Text& zero_and_unit) {
  const size_t at = line.find(zero_and_unit);
  return line.substr(0, at == Text::npos ? 0 : at);
}

// The two whole figures of a launch line: "64线程、两层8000循环加法开始测试.....".
// Its shape is the builder's with figures 0 and 0.
void launch_figures(const std::vector<Text>& lines, Stage which, Json& threads, Json& loops) {
  threads = nullptr;
  loops = nullptr;
  const Text shape = launch_line(which, 0, 0);                  // "0线程、两层0循环…"
  const Text middle = shape.substr(1, shape.find('0', 1) - 1);  // "线程、两层"
  Text title = shape.substr(1 + middle.size() + 1);             // "循环加法开始测试.....\r\n"
  if (ends_with(title, "\r\n")) title.resize(title.size() - 2);
  for (const Text& line : lines) {
    const size_t at_middle = line.find(middle);
    if (at_middle == Text::npos || !ends_with(line, title)) continue;
    threads = figure(line.substr(0, at_middle));
    const size_t from = at_middle + middle.size();
    loops = figure(line.substr(from, line.size() - title.size() - from));
    return;
  }
}

Json stage(const std::vector<Text>& lines, Stage which) {
  Json threads, loops;
  launch_figures(lines, which, threads, loops);
  Json object;
  object["threads"] = threads;
  object["loops"] = loops;
  object["average_s"] = figure_after(lines, head_before_zero(average_line(which, 0, 1), "0 秒"), " 秒");
  object["total_s"] = figure_after(lines, head_before_zero(total_line(which, 0), "0 秒"), " 秒");
  return object;
}

Json text_or_null(const Text& text, std::string (*to_utf8)(const Text&)) {
  if (text.empty()) return nullptr;
  return to_utf8(text);
}

}  // namespace

std::string run_json(const RunRecord& record, std::string (*to_utf8)(const Text& text)) {
  const std::vector<Text> computer = lines_of(record.computer_info);
  const std::vector<Text> performance = lines_of(record.performance_info);

  Json json;
  json["time"] = to_utf8(record.time);
  json["processor_id"] = text_or_null(record.processor_id, to_utf8);

  Json facts;
  facts["clock_mhz"] = figure(value_of(computer, label_of(clock_line(0)), " Mhz"));
  facts["data_width"] = figure(value_of(computer, label_of(data_width_line(0)), " 位"));
  facts["manufacturer"] = to_utf8(value_of(computer, label_of(manufacturer_line(""))));
  // The count as the environment gives it: a number only when it is a whole one.
  Json count = figure(value_of(computer, label_of(core_count_line(""))));
  facts["logical_processors"] = count.is_number_integer() ? count : Json(nullptr);
  facts["disk_total_gb"] = figure(value_of(computer, label_of(drive_total_line(kNoDrives)), " G"));
  facts["disk_free_gb"] = figure(value_of(computer, label_of(drive_free_line(kNoDrives)), " G"));
  facts["disk_used_gb"] = figure(value_of(computer, label_of(drive_used_line(kNoDrives)), " G"));
  facts["disk_used_percent"] = figure(value_of(computer, label_of(drive_ratio_line(kNoDrives)), " %"));
  facts["memory_mb"] = figure(value_of(computer, label_of(memory_line(0)), " M"));
  facts["host_name"] = to_utf8(value_of(computer, label_of(host_line(""))));
  facts["machine_type"] = to_utf8(value_of(computer, label_of(machine_type_line(""))));
  facts["browser_path"] = to_utf8(value_of(computer, label_of(browser_line(""))));
  json["computer"] = facts;

  Json stages;
  stages["addition"] = stage(performance, Stage::addition);
  stages["multiplication"] = stage(performance, Stage::multiplication);
  stages["logarithm"] = stage(performance, Stage::logarithm);
  Json sort;
  sort["elements"] = nullptr;
  const Text sort_title =
      sort_start_line(0).substr(1, sort_start_line(0).size() - 3);  // "元素数组排序开始....."
  for (const Text& line : performance) {
    if (ends_with(line, sort_title))
      sort["elements"] = figure(line.substr(0, line.size() - sort_title.size()));
  }
  sort["total_s"] = figure_after(performance, head_before_zero(sort_time_line(0), "0 秒"), " 秒");
  stages["sort"] = sort;
  json["stages"] = stages;
  const Text score_shape = score_line(0.0f);  // "您的计算机评分： 0（…）"
  json["score"] = figure_after(performance, head_before_zero(score_shape, "0（"), "（");

  Json program;
  program["version"] = to_utf8(record.version);
  program["form"] = to_utf8(record.form);
  program["build"] = to_utf8(record.build);
  json["program"] = program;
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

Text iso_local_time(int year, int month, int day, int hour, int minute, int second, int offset_minutes) {
  const char sign = offset_minutes < 0 ? '-' : '+';
  const int offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", year, month, day, hour,
                minute, second, sign, offset / 60, offset % 60);
  return buffer;
}
