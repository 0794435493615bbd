// The three collectors of the computer information box. Each line is built
// completely and handed on before the next value is computed; each value is
// kept in the run's facts as its line shows it.
#include "sysinfo/collectors.h"

#include "sysinfo/cpu_info.h"
#include "sysinfo/sysinfo_win.h"

void collect_processor_info(ComputerFacts& facts, const LineSink& line) {
  CPUInfo info;
  query_cpu_info(info);
  facts.clock_mhz = measure_cpu_clock_mhz();
  line(clock_line(facts.clock_mhz));
  facts.data_width = cpu_data_width();
  line(data_width_line(facts.data_width));
  facts.manufacturer = info.manufacturer;
  line(manufacturer_line(facts.manufacturer));
  facts.logical_processors = number_of_processors_text();
  line(core_count_line(facts.logical_processors));
}

void collect_drive_and_memory_info(ComputerFacts& facts, const LineSink& line) {
  read_drive_lines(system_drive_queries, facts, line);
  facts.memory_mb = physical_memory_mb();
  line(memory_line(facts.memory_mb));
}

void collect_host_info(ComputerFacts& facts, const LineSink& line) {
  facts.host_name = host_name();
  line(host_line(facts.host_name));
  facts.machine_type = machine_type_name();
  line(machine_type_line(facts.machine_type));
  facts.browser_path =
      clean_outside_text(shorten_browser_path(browser_command(browser_queries.get())), kBrowserPathCeiling);
  line(browser_line(facts.browser_path));
}
