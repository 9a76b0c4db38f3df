// An array with the declared lower and upper bounds of the system's shared
// tables (for example 0..2047 for the screen font, 1..5 for the mouse
// settings). Routines that are handed a table check its bounds and refuse
// when they are not the ones they expect; indexing outside them is a
// programming error and aborts.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <vector>

namespace pagima {

template <typename T>
class BoundedArray {
 public:
  BoundedArray(int lower, int upper)
      : lower_(lower), upper_(upper), items_(upper >= lower ? static_cast<std::size_t>(upper - lower + 1) : 0) {}

  int Lower() const { return lower_; }
  int Upper() const { return upper_; }
  bool HasBounds(int lower, int upper) const { return lower_ == lower && upper_ == upper; }

  T& operator[](int index) { return items_[Offset(index)]; }
  const T& operator[](int index) const { return items_[Offset(index)]; }

  T* data() { return items_.data(); }
  const T* data() const { return items_.data(); }
  std::size_t size() const { return items_.size(); }

 private:
  std::size_t Offset(int index) const {
    if (index < lower_ || index > upper_) std::abort();
    return static_cast<std::size_t>(index - lower_);
  }

  int lower_;
  int upper_;
  std::vector<T> items_;
};

}  // namespace pagima
