// The start of an evaluation run: the boxes emptied, the computer information
// collected, the first stage launched.
#include "bench/run.h"

#include "bench/evaluation.h"
#include "sysinfo/sysinfo.h"

void start_evaluation() {
  reset_evaluation();
  collect_processor_info();
  collect_drive_and_memory_info();
  collect_host_info();
  launch_addition_stage();
}
