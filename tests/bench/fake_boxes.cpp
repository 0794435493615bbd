/*
 * Records what the program would write to its two boxes and start button, standing in for the
 * window, with one mutex guarding the record and the observer. clear() resets the record and
 * installs kRecording's four functions as the box operations, so the recording starts only after
 * it is called. Tests read copies through snapshot() or poll them with wait_for.
 */
#include "fake_boxes.h"

#include "bench/evaluation.h"

#include <mutex>
#include <thread>
#include <utility>

namespace {
std::mutex guard;
fake_boxes::Snapshot state;
fake_boxes::AppendObserver observer;

// Any box other than computer_info maps to the performance lines.
std::vector<Text>& lines_of(Box box) {
  return box == Box::computer_info ? state.computer_lines : state.performance_lines;
}

void append(Box box, const Text& text) {
  std::lock_guard<std::mutex> hold(guard);
  // The observer runs while the lock is held, so it must not call snapshot() or any other entry
  // here, since they take the same non-recursive mutex.
  if (observer) observer(box, lines_of(box).size(), text);
  lines_of(box).push_back(text);
}

void set_text(Box box, const Text& text) {
  std::lock_guard<std::mutex> hold(guard);
  ++state.set_calls;
  lines_of(box).clear();
  // Setting empty text leaves no line, so get_text then returns an empty Text.
  if (!text.empty()) lines_of(box).push_back(text);
}

Text get_text(Box box) {
  std::lock_guard<std::mutex> hold(guard);
  Text all;
  for (const Text& line : lines_of(box)) all += line;
  return all;
}

void set_start_enabled(bool enabled) {
  std::lock_guard<std::mutex> hold(guard);
  state.button_changes.push_back(enabled);
  // The performance line count is updated only when the button is enabled; disabling it leaves the
  // count unchanged.
  if (enabled) state.lines_before_last_enable = static_cast<int>(state.performance_lines.size());
}

const BoxOperations kRecording = {append, set_text, get_text, set_start_enabled};

}  // namespace

namespace fake_boxes {

void clear() {
  std::lock_guard<std::mutex> hold(guard);
  state = Snapshot();
  set_box_operations(&kRecording);
  // In the program's place too: the end of a run enables the start button.
  set_run_ended_handler([] { set_start_button_enabled(true); });
}

void set_append_observer(AppendObserver new_observer) {
  std::lock_guard<std::mutex> hold(guard);
  observer = std::move(new_observer);
}

Snapshot snapshot() {
  std::lock_guard<std::mutex> hold(guard);
  return state;
}

Snapshot wait_for(const std::function<bool(const Snapshot&)>& done, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    Snapshot now = snapshot();
    // The condition is checked before the deadline, so a condition that is met late still wins. A
    // return comes at most about 2 ms after the deadline.
    if (done(now) || std::chrono::steady_clock::now() >= until) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace fake_boxes
