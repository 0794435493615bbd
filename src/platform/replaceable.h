// A table of functions that a layer calls through (the system's queries, say):
// its own unless a test has put another in its place, as the seam build does
// from its start-up. No product path looks at a switch; it calls whatever
// table is in place.
#pragma once

#include <atomic>

template <typename Table>
class Replaceable {
 public:
  explicit Replaceable(const Table& own) : own_(own) {}
  Replaceable(const Replaceable&) = delete;
  Replaceable& operator=(const Replaceable&) = delete;

  // The table in place. Any thread.
  const Table& get() const {
    const Table* other = replacement_.load(std::memory_order_acquire);
    return other != nullptr ? *other : own_;
  }
  // Puts `other` in place (nullptr: the own table again). Before the calls
  // it should affect; `other` must outlive them.
  void replace(const Table* other) { replacement_.store(other, std::memory_order_release); }

 private:
  const Table& own_;
  std::atomic<const Table*> replacement_{nullptr};
};
