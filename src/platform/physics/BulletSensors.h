// Sensors of the bodies (internal to the physics layer): the trigger volumes
// on a body and its wheels' sensors, which only look for trigger volumes.
#pragma once

#include "platform/physics/BulletRecords.h"

namespace qv::bullet {

/// Places every awake body's trigger volumes and wheel sensors where the
/// body is. A wheel sensor sits at the wheel's centre along its travel and
/// is in the world only while a trigger volume is within the wheels' reach;
/// elsewhere it costs nothing.
void placeSensors(BulletRecords& records);

/// The dispatcher's pass over a pair of overlapping bounds. A wheel sensor
/// whose centre lies inside a trigger volume (a box, a sphere or an upright
/// cylinder) that its manifold already found it in is in it still: the
/// pair's manifold is kept as it is, where GJK and EPA would work out a deep
/// penetration again only for it to say the same (a trigger pair is only
/// "in" or "out"). Every other pair, and the same pair near the volume's
/// edge, goes through Bullet's own collision.
void sensorNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                        const btDispatcherInfo& info);

}  // namespace qv::bullet
