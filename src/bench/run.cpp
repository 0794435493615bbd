// The start of an evaluation run on Windows: the texts emptied, the computer
// information collected, the first stage launched.
#include "bench/evaluation.h"
#include "sysinfo/collectors.h"

void start_evaluation(Evaluation& run) {
  run.reset_evaluation();
  const LineSink computer_line = [&run](const Text& line) { run.write(Section::computer, line); };
  collect_processor_info(run.facts(), computer_line);
  collect_drive_and_memory_info(run.facts(), computer_line);
  collect_host_info(run.facts(), computer_line);
  run.launch_addition_stage();
}
