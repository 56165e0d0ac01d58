// Contact and trigger events of the Bullet world (internal to the physics
// layer): Bullet's contact points become pairs of colliders for the diff in
// ContactEvents, and its changes become calls on the behaviours.
#pragma once

#include "platform/physics/BulletRecords.h"
#include "platform/physics/ContactEvents.h"

namespace qv::bullet {

/// Hands every touching pair of Bullet's manifolds to `events` (between its
/// begin() and finish()): solids that touch, and colliders inside a trigger
/// volume (a wheel sensor only counts inside a trigger volume). Pairs within
/// one body are left out.
void collectContacts(const BulletRecords& records, btDispatcher& dispatcher, ContactEvents& events);

/// Calls onCollisionEnter, onTriggerEnter and onTriggerExit on the enabled
/// behaviours of both colliders' objects and of their bodies' objects. A
/// collider that was disabled leaves no exit behind: its pairs just end.
void deliverContacts(const BulletRecords& records, const std::vector<ContactEvents::Change>& changes);

}  // namespace qv::bullet
