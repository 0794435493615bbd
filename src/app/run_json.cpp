#include "app/run_json.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <utility>
#include <vector>

#include "bench/stages.h"
#include "sysinfo/sysinfo_core.h"

namespace {

// A JSON value as the file writes it: a number token (a figure's text, made
// by the routine its line uses), a quoted string, null, or an object whose
// members keep their order.
struct Member;
struct Value {
  std::string token;            // a scalar's text
  std::vector<Member> members;  // an object's
  bool object;
};
struct Member {
  std::string name;
  Value value;
};

using Members = std::vector<Member>;

Value null() { return Value{"null", {}, false}; }

// Whether the text is a number as JSON writes one: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number(const Text& text) {
  size_t at = 0;
  const auto digits = [&] {
    const size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  if (at < text.size() && text[at] == '-') ++at;
  const size_t whole_from = at;
  const size_t whole = digits();
  if (whole == 0 || (whole > 1 && text[whole_from] == '0')) return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (digits() == 0) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  return at == text.size();
}

// A figure as its line shows it; null should its text be none that JSON
// knows (the texts of infinities and NaNs, which no finished run shows).
Value number(const Text& figure) { return json_number(figure) ? Value{figure, {}, false} : null(); }
Value object(Members members) { return Value{{}, std::move(members), true}; }

// Escaping as JSON wants it; bytes that are not UTF-8 become U+FFFD.
Value string(const std::string& utf8) {
  return Value{
      nlohmann::json(utf8).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), {}, false};
}

void write(const Value& value, int depth, std::string& out) {
  if (!value.object) {
    out += value.token;
    return;
  }
  const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
  out += "{\n";
  for (size_t i = 0; i < value.members.size(); ++i) {
    out += indent + string(value.members[i].name).token + ": ";
    write(value.members[i].value, depth + 1, out);
    out += i + 1 < value.members.size() ? ",\n" : "\n";
  }
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + "}";
}

// The processor count as the environment gives it: a number only when it is
// a whole one of at most 18 digits (written without leading zeros).
Value whole_count(const Text& text) {
  if (text.empty() || text.size() > 18) return null();
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return null();
    value = value * 10 + (c - '0');
  }
  return number(std::to_string(value));
}

// A share of processor time (others_percent, lost_percent): a whole
// percent, or null when it could not be told.
Value share(int32_t percent) { return percent < 0 ? null() : number(int_to_text(percent)); }

Value stage(const StageBlock& block, Stage which) {
  return object({{"threads", number(int_to_text(block.thread_count))},
                 {"loops", number(int_to_text(block.loop_count))},
                 {"average_s", number(average_text(block.thread_ms_total, block.thread_count))},
                 {"total_s", number(total_text(which, block.elapsed_ms))},
                 {"others_percent", share(block.others_percent)},
                 {"lost_percent", share(block.lost_percent)}});
}

}  // namespace

std::string run_json(const RunRecord& run, const RunContext& context,
                     std::string (*to_utf8)(const Text& text)) {
  const ComputerFacts& c = run.computer;
  const EvaluationState& e = run.evaluation;
  const Value root = object({
      {"time", string(to_utf8(context.time))},
      {"processor_id", context.processor_id.empty() ? null() : string(to_utf8(context.processor_id))},
      {"computer",
       object({{"clock_mhz", number(clock_text(c.clock_mhz))},
               {"data_width", number(int_to_text(c.data_width))},
               {"manufacturer", string(to_utf8(c.manufacturer))},
               {"logical_processors", whole_count(c.logical_processors)},
               {"disk_total_gb", number(gigabytes_text(c.disk_total_kb))},
               {"disk_free_gb", number(gigabytes_text(c.disk_free_kb))},
               {"disk_used_gb", number(gigabytes_text(c.disk_used_kb))},
               {"disk_used_percent", number(used_share_text(c.share_used_kb, c.share_total_kb))},
               {"memory_mb", number(int_to_text(c.memory_mb))},
               {"host_name", string(to_utf8(c.host_name))},
               {"machine_type", string(to_utf8(c.machine_type))},
               {"browser_path", string(to_utf8(c.browser_path))},
               {"machine_id", context.machine_id.empty() ? null() : string(to_utf8(context.machine_id))}})},
      {"stages", object({{"addition", stage(e.addition, Stage::addition)},
                         {"multiplication", stage(e.multiplication, Stage::multiplication)},
                         {"logarithm", stage(e.logarithm, Stage::logarithm)},
                         {"sort", object({{"elements", number(int_to_text(e.sort_elements))},
                                          {"total_s", number(sort_time_text(e.sort_ms))},
                                          {"others_percent", share(e.sort_others_percent)},
                                          {"lost_percent", share(e.sort_lost_percent)}})}})},
      {"score", number(score_text(e.score))},
      {"others_percent", share(e.others_percent)},
      {"lost_percent", share(e.lost_percent)},
      {"program", object({{"version", string(to_utf8(context.version))},
                          {"form", string(to_utf8(context.form))},
                          {"build", string(to_utf8(context.build))}})},
  });
  std::string out;
  write(root, 0, out);
  return out + "\n";
}

Text iso_local_time(int year, int month, int day, int hour, int minute, int second, int offset_minutes) {
  const char sign = offset_minutes < 0 ? '-' : '+';
  const int offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", year, month, day, hour,
                minute, second, sign, offset / 60, offset % 60);
  return buffer;
}
