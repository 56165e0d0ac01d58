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

}  // namespace qv::bullet
