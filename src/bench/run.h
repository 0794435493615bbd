// The start of a run (Windows only): the boxes emptied, the computer
// information collected and the first stage launched, on the main thread.
// The run goes on in the stages' workers; set_run_ended_handler
// (bench/evaluation.h) tells when it is over.
#pragma once

#include "bench/evaluation.h"
#include "sysinfo/sysinfo_core.h"

void start_evaluation();

// One run's record: the facts the collectors read (kept here, emptied at
// each start) and the figures the stages measured (the evaluation record).
// Both boxes' lines were made from these values as the run went; once the
// run has ended, the record is read on the main thread only.
struct RunRecord {
  const ComputerFacts& computer;
  const EvaluationState& evaluation;
};
RunRecord current_run();
