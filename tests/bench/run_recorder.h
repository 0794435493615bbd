// A recording observer of a run, for the evaluation's tests: it takes each
// line the run writes as the run tells of it, the way the main window does,
// and notes the run's end. Thread-safe: workers write from their own threads.
#pragma once

#include <thread>  // steady_clock and durations; <chrono> itself does not build with the GBK charset
#include <functional>
#include <vector>

#include "bench/evaluation.h"

namespace run_recorder {

struct Snapshot {
  std::vector<Text> computer_lines;     // the lines written since the run began
  std::vector<Text> performance_lines;  // the lines written since the run began
  int new_runs = 0;                     // how often the texts were emptied for a new run
  int ends = 0;                         // how often the run told of its end
  int lines_when_ended = -1;            // performance lines when the run last told of its end
};

// Empties the record and makes the recorder `run`'s observer.
void watch(Evaluation& run);
Snapshot snapshot();

// Called for every line while the run writes it (before the run's write
// returns), with the section, the number of lines the section held before it
// and the line, on the writing thread. A test moves a fake clock here, or
// reads the run's figures at the moment the line is written. watch() keeps
// it; nullptr removes it.
using LineObserver = std::function<void(Section section, size_t index, const Text& line)>;
void set_line_observer(LineObserver observer);

// Polls until `done` holds for the recorded state or the deadline passes;
// returns the last snapshot either way.
Snapshot wait_for(const std::function<bool(const Snapshot&)>& done,
                  std::chrono::milliseconds deadline = std::chrono::seconds(60));

}  // namespace run_recorder
