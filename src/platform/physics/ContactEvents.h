// Which pairs of colliders touch, step after step, and what changed.
//
// Each step the world reports every touching pair it finds (in whatever
// order, duplicates allowed); finish() compares them with the last step's
// and yields, in a fixed order, the trigger pairs that ended, the trigger
// pairs that began and the solid pairs that began touching. Colliders are
// named by serial numbers that are never reused, so a pair whose collider
// has gone can be recognised by the caller. Knows nothing of the physics
// engine: the world turns its contact points into calls of add*().
#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/Math.h"

namespace qv {

class ContactEvents {
 public:
  struct Pair {
    uint64_t a, b;
    bool operator==(const Pair&) const = default;
  };
  enum class Kind : uint8_t {
    Exit,   ///< a trigger pair stopped overlapping: a = trigger, b = other
    Enter,  ///< a trigger pair began overlapping: a = trigger, b = other
    Touch,  ///< two solids began touching: a < b, with a contact point
  };
  struct Change {
    Kind kind;
    Pair pair;
    Vec3 point;  ///< world; Touch only
  };

  /// Starts collecting the pairs of a step.
  void begin();
  /// Two solid colliders touch at `point` (either order).
  void addContact(uint64_t a, uint64_t b, Vec3 point);
  /// Collider `other` overlaps trigger volume `trigger`.
  void addTrigger(uint64_t trigger, uint64_t other);
  /// Ends the step: what changed since the last one, exits first, then
  /// enters, then touches, each sorted by pair. Pairs that go on touching
  /// report nothing. Valid until the next begin().
  const std::vector<Change>& finish();

 private:
  struct Touching {
    Pair key;
    Vec3 point;
  };
  // Pairs touching at the last step: solid pairs as (lower, higher serial),
  // trigger pairs as (trigger, other).
  std::vector<Touching> contacts_, triggers_;
  std::vector<Touching> newContacts_, newTriggers_;  ///< scratch of the step, kept for its capacity
  std::vector<Touching> rawContacts_, rawTriggers_;  ///< last step's pairs in the order they were found
  std::vector<Change> changes_;
};

}  // namespace qv
