#include "platform/physics/ContactEvents.h"

#include <algorithm>

namespace qv {

void ContactEvents::begin() {
  newContacts_.clear();
  newTriggers_.clear();
  changes_.clear();
}

void ContactEvents::addContact(uint64_t a, uint64_t b, Vec3 point) {
  newContacts_.push_back({{std::min(a, b), std::max(a, b)}, point});
}

void ContactEvents::addTrigger(uint64_t trigger, uint64_t other) {
  newTriggers_.push_back({{trigger, other}, {}});
}

const std::vector<ContactEvents::Change>& ContactEvents::finish() {
  // Mostly the same pairs as last step, found in the same order: nothing to report.
  auto sameRaw = [](const std::vector<Touching>& a, const std::vector<Touching>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!(a[i].key == b[i].key)) return false;
    return true;
  };
  if (sameRaw(newContacts_, rawContacts_) && sameRaw(newTriggers_, rawTriggers_)) return changes_;
  rawContacts_ = newContacts_;
  rawTriggers_ = newTriggers_;
  // Sorted by serials: a fixed order, whatever order the pairs were found in.
  auto byKey = [](const Touching& x, const Touching& y) {
    return x.key.a != y.key.a ? x.key.a < y.key.a : x.key.b < y.key.b;
  };
  auto sameKey = [](const Touching& x, const Touching& y) { return x.key == y.key; };
  for (auto* v : {&newContacts_, &newTriggers_}) {
    std::sort(v->begin(), v->end(), byKey);
    v->erase(std::unique(v->begin(), v->end(), sameKey), v->end());
  }
  /// Calls `fn` for the entries of `a` whose key `b` lacks (both sorted).
  auto missing = [&](const std::vector<Touching>& a, const std::vector<Touching>& b, auto&& fn) {
    size_t j = 0;
    for (const Touching& t : a) {
      while (j < b.size() && byKey(b[j], t)) ++j;
      if (j < b.size() && b[j].key == t.key) continue;
      fn(t);
    }
  };
  missing(triggers_, newTriggers_, [&](const Touching& t) { changes_.push_back({Kind::Exit, t.key, {}}); });
  missing(newTriggers_, triggers_, [&](const Touching& t) { changes_.push_back({Kind::Enter, t.key, {}}); });
  missing(newContacts_, contacts_, [&](const Touching& t) {
    changes_.push_back({Kind::Touch, t.key, t.point});
  });
  std::swap(contacts_, newContacts_);
  std::swap(triggers_, newTriggers_);
  return changes_;
}

}  // namespace qv
