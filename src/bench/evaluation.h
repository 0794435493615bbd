// The process-wide record of the performance evaluation and its staged workers.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct StageBlock {
  int32_t start_tick;
  int32_t thread_count;
  int32_t loop_count;
  float thread_ms_total;  // each addition made in double precision
  int32_t elapsed_ms;     // the stage's time as its total line shows it
};

struct EvaluationState {
  LockHandle lock_handle;
  int32_t addition_done;
  int32_t multiplication_done;
  int32_t logarithm_done;
  float score;  // ms sum during a run, the score in seconds after the sort stage
  StageBlock addition;
  StageBlock multiplication;
  StageBlock logarithm;
  int32_t sort_elements;
  int32_t sort_ms;
};

extern EvaluationState evaluation_state;

// Main thread, after the user confirmed: empties both boxes, zeroes the per-run
// fields, deletes the previous run's lock and creates a new one.
void reset_evaluation();

// True from reset_evaluation until the score line of that run is written.
bool evaluation_in_progress();

// Called once a run is over (its score line written; a new run may start),
// on the thread that wrote the score. nullptr: nobody.
void set_run_ended_handler(void (*handler)());

// Ends the evaluation for good (the main window has gone, or the process is
// ending): from here on no stage launches workers, the workers leave their
// loops at their next pass and none of them reports in, so none touches the
// lock or a box again. The one place the shutdown flag is set. Any thread.
void stop_evaluation();

void launch_addition_stage();
void launch_multiplication_stage();
void launch_logarithm_stage();
void run_sort_stage();
