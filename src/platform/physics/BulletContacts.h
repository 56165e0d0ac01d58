// Contact and trigger events of the Bullet world (internal to the physics
// layer): Bullet's contact points become pairs of colliders for the diff in
// ContactEvents, and its changes become calls on the behaviours.
#pragma once

#include <functional>

#include "platform/physics/BulletRecords.h"
#include "platform/physics/ContactEvents.h"

namespace qv::bullet {

/// What each manifold gave at the last step, so that a manifold Bullet left
/// alone (both sides asleep or static, before and after the step) gives the
/// same pairs again without being read: most of a level rests.
class RestingManifolds {
 public:
  struct Found {
    bool trigger;
    uint64_t a, b;
    Vec3 point;
  };
  struct Entry {
    const btCollisionObject* o0;
    const btCollisionObject* o1;
    int contacts;
    bool resting;           ///< both sides asleep or static when it was read
    uint32_t first, count;  ///< in found
  };
  /// Starts a step: the last step's entries become the ones to reuse.
  void begin();
  /// The last step's entry of a manifold that still joins the same two
  /// objects with as many points, or null. Manifolds are tagged through
  /// Bullet's unused companion ids (a new manifold starts at zero).
  const Entry* last(const btPersistentManifold& m) const;
  const Found* lastFound(const Entry& e) const { return &found_[1 - cur_][e.first]; }
  /// Records this step's entry for `m` with what it gave.
  void keep(btPersistentManifold& m, bool resting, const Found* found, uint32_t count);

 private:
  std::vector<Entry> entries_[2];
  std::vector<Found> found_[2];
  int cur_ = 0;
  int tag_ = 0;  ///< this step's tag, never 0
};

/// Hands every touching pair of Bullet's manifolds to `events` (between its
/// begin() and finish()): solids that touch, and colliders inside a trigger
/// volume (a wheel sensor only counts inside a trigger volume). Pairs within
/// one body are left out. A manifold whose two sides rested at the last step
/// and still rest was not touched by Bullet's step: its pairs of the last
/// step are handed on from `resting` without reading it again.
/// `awake` sees every manifold with points that was read (one side awake).
void collectContacts(const BulletRecords& records, btDispatcher& dispatcher, ContactEvents& events,
                     RestingManifolds& resting,
                     const std::function<void(const btPersistentManifold&)>& awake);

/// Calls onCollisionEnter, onTriggerEnter and onTriggerExit on the enabled
/// behaviours of both colliders' objects and of their bodies' objects. A
/// collider that was disabled leaves no exit behind: its pairs just end.
void deliverContacts(const BulletRecords& records, const std::vector<ContactEvents::Change>& changes);

}  // namespace qv::bullet
