// A bounded record of what happened: the most recent entries, up to a cap,
// and how many older ones were let go. The driver and tests read it; a long
// session must not keep every line, event and sound it ever produced.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace qv {

template <class T>
class History {
 public:
  explicit History(size_t capacity) : capacity_(capacity ? capacity : 1) {}

  void push(T entry) {
    items_.push_back(std::move(entry));
    ++fresh_;
    if (items_.size() > capacity_) {
      items_.pop_front();
      ++dropped_;
      if (fresh_ > items_.size()) {
        fresh_ = items_.size();
        ++droppedUndrained_;
      }
    }
  }

  /// The entries since the last drain that are still kept; `dropped` (if
  /// given) is how many more there were that the cap let go unread.
  std::vector<T> drain(size_t* dropped = nullptr) {
    std::vector<T> out(items_.end() - static_cast<long>(fresh_), items_.end());
    fresh_ = 0;
    if (dropped) *dropped = droppedUndrained_;
    droppedUndrained_ = 0;
    return out;
  }

  /// The kept entries, oldest first.
  const std::deque<T>& all() const { return items_; }
  /// Every entry let go since start.
  size_t dropped() const { return dropped_; }
  size_t capacity() const { return capacity_; }

 private:
  size_t capacity_;
  std::deque<T> items_;
  size_t fresh_ = 0;             ///< entries at the back not yet drained
  size_t dropped_ = 0;           ///< all entries let go
  size_t droppedUndrained_ = 0;  ///< let go before a drain saw them
};

}  // namespace qv
