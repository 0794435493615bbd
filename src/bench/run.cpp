// The start of an evaluation run: the boxes emptied, the computer
// information collected, the first stage launched.
#include "bench/run.h"

#include "sysinfo/collectors.h"

namespace {
ComputerFacts run_facts;  // main thread: written by the collectors, read once the run has ended
}  // namespace

void start_evaluation() {
  reset_evaluation();
  run_facts = ComputerFacts{};
  collect_processor_info(run_facts);
  collect_drive_and_memory_info(run_facts);
  collect_host_info(run_facts);
  launch_addition_stage();
}

RunRecord current_run() { return RunRecord{run_facts, evaluation_state}; }
