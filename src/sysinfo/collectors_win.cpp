// The three collectors of the computer information box. Each line is built
// completely and appended before the next value is computed; each value is
// kept in the run's facts as its line shows it.
#include "sysinfo/collectors.h"

#include "sysinfo/cpu_info.h"
#include "sysinfo/sysinfo_win.h"
#include "platform/boxes.h"

namespace {
void append_computer_line(const Text& line) { append_to_box(Box::computer_info, line); }
}  // namespace

void collect_processor_info(ComputerFacts& facts) {
  CPUInfo local;
  CPUInfo& info = cpu_info != nullptr ? *cpu_info : local;
  query_cpu_info(info);
  facts.clock_mhz = measure_cpu_clock_mhz();
  append_computer_line(clock_line(facts.clock_mhz));
  facts.data_width = cpu_data_width();
  append_computer_line(data_width_line(facts.data_width));
  facts.manufacturer = info.manufacturer;
  append_computer_line(manufacturer_line(facts.manufacturer));
  facts.logical_processors = number_of_processors_text();
  append_computer_line(core_count_line(facts.logical_processors));
}

void collect_drive_and_memory_info(ComputerFacts& facts) {
  read_drive_lines(system_drive_queries, facts, append_computer_line);
  facts.memory_mb = physical_memory_mb();
  append_computer_line(memory_line(facts.memory_mb));
}

void collect_host_info(ComputerFacts& facts) {
  facts.host_name = host_name();
  append_computer_line(host_line(facts.host_name));
  facts.machine_type = machine_type_name();
  append_computer_line(machine_type_line(facts.machine_type));
  facts.browser_path =
      clean_outside_text(shorten_browser_path(browser_command(browser_queries.get())), kBrowserPathCeiling);
  append_computer_line(browser_line(facts.browser_path));
}
