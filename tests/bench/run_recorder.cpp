/*
 * Watches one Evaluation and copies each piece of text it writes into a Snapshot, split by
 * section. watch() points the single file-level Recorder at a run, seeds the seen marker and
 * registers the recorder. The run then calls texts_changed on writes and run_ended at its end,
 * possibly from worker threads. The recorder's one mutex guards the run pointer, the seen marker,
 * the record and the line observer.
 */
#include "run_recorder.h"

#include <mutex>
#include <thread>
#include <utility>

namespace {

// Every write of the run tells the recorder at once, one write at a time, so
// each piece of new text is exactly one line as the run wrote it.
class Recorder final : public RunObserver {
 public:
  void texts_changed() override {
    std::lock_guard<std::mutex> hold(guard);
    const TextsAdded added = run->text_since(seen);
    // On a new run, the earlier lines are dropped before the new text is taken, so the lines
    // always belong to the latest run.
    if (added.new_run) {
      ++state.new_runs;
      state.computer_lines.clear();
      state.performance_lines.clear();
    }
    take(Section::computer, added.computer);
    take(Section::performance, added.performance);
  }
  void run_ended() override {
    std::lock_guard<std::mutex> hold(guard);
    ++state.ends;
    state.lines_when_ended = static_cast<int>(state.performance_lines.size());
  }

  void take(Section section, const Text& line) {
    // A write that touches only one section leaves the other section unchanged.
    if (line.empty()) return;
    std::vector<Text>& lines = section == Section::computer ? state.computer_lines : state.performance_lines;
    // The index is the count before the push, so the first line of a section gets 0.
    if (observer) observer(section, lines.size(), line);
    lines.push_back(line);
  }

  std::mutex guard;
  Evaluation* run = nullptr;
  TextsSeen seen;
  run_recorder::Snapshot state;
  run_recorder::LineObserver observer;
};

Recorder recorder;

}  // namespace

namespace run_recorder {

void watch(Evaluation& run) {
  {
    std::lock_guard<std::mutex> hold(recorder.guard);
    recorder.run = &run;
    // The seen marker starts from the run's current number and text lengths rather than from zero.
    recorder.seen = TextsSeen{run.run_number(), run.text(Section::computer).size(),
                              run.text(Section::performance).size()};
    recorder.state = Snapshot();
  }
  // Registration happens outside the lock, so a callback into texts_changed during observe finds
  // the lock free.
  run.observe(&recorder);
}

void set_line_observer(LineObserver observer) {
  std::lock_guard<std::mutex> hold(recorder.guard);
  recorder.observer = std::move(observer);
}

Snapshot snapshot() {
  std::lock_guard<std::mutex> hold(recorder.guard);
  return recorder.state;
}

Snapshot wait_for(const std::function<bool(const Snapshot&)>& done, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    Snapshot now = snapshot();
    // The condition is checked before the deadline, so a condition met just late is still reported
    // as met.
    if (done(now) || std::chrono::steady_clock::now() >= until) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace run_recorder
