// The Bullet world: runs one step through its pieces.
//
//   BulletRecords   the records of bodies and colliders and their Bullet objects
//   BodyMotion      moved and carried bodies, the wheels, the pose write-back
//   placeSensors    trigger volumes on bodies and the wheels' sensors
//   collectContacts Bullet's contact points as pairs of colliders
//   ContactEvents   which pairs began or ended touching (no Bullet in it)
//   deliverContacts the changes as calls on the behaviours
//   castRay         ray queries (RayCast.h)
#include <btBulletDynamicsCommon.h>

#include "platform/physics/BulletContacts.h"
#include "platform/physics/BulletMotion.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/physics/BulletRecords.h"
#include "platform/physics/BulletSensors.h"
#include "platform/physics/BulletStepWorld.h"
#include "platform/physics/ContactEvents.h"
#include "platform/physics/RayCast.h"

namespace qv {

namespace {

using namespace bullet;

/// Every scene starts on a new world, and Bullet's default pools (4,096
/// contact manifolds and as many collision algorithms, some 5 MB) are filled
/// in when the world is made: that was a large share of a level start. A
/// level has far fewer touching pairs; past the pools Bullet takes memory
/// from the heap, with the same results.
btDefaultCollisionConstructionInfo poolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}

class BulletWorld final : public PhysicsWorld {
 public:
  BulletWorld() {
    world_.setGravity(btVector3(0, -kGravity, 0));
    // Only moving objects need their bounds refreshed each step; we refresh
    // the ones we move by hand.
    world_.setForceUpdateAllAabbs(false);
    dispatcher_.setNearCallback(&sensorNearCallback);
  }

  void step(float dt) override;
  bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit) override {
    return cast(origin, direction, maxDistance, kRayMask, hit);
  }
  bool raycastStatic(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit) override {
    return cast(origin, direction, maxDistance, kStatic, hit);
  }

  void addBody(Rigidbody* rb) override { records_.addBody(rb); }
  void removeBody(Rigidbody* rb) override { records_.removeBody(rb); }
  void addCollider(Collider* c) override { records_.addCollider(c); }
  void removeCollider(Collider* c) override { records_.removeCollider(c); }
  void bodyChanged(Rigidbody* rb) override { records_.bodyChanged(rb); }
  void bodyMoved(Rigidbody* rb) override { records_.bodyMoved(rb); }
  void bodyPushed(Rigidbody* rb) override { records_.bodyPushed(rb); }
  void triggerChanged(Collider* c) override { records_.triggerChanged(c); }
  void colliderChanged(Collider* c) override { records_.colliderChanged(c); }

  PhysicsCounts counts() const { return records_.counts(); }

 private:
  bool cast(Vec3 origin, Vec3 direction, float maxDistance, int mask, RaycastHit* hit);

  // Members in construction order: the world goes before what it uses, and
  // the records (which take their objects out of the world) go before it.
  btDefaultCollisionConfiguration config_{poolSizes()};
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  BulletStepWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
  BulletRecords records_{world_};
  BodyMotion motion_{world_, records_};
  ContactEvents contacts_;
  RestingManifolds resting_;
};

void BulletWorld::step(float dt) {
  if (dt <= 0) return;
  records_.flush();
  motion_.beforeStep(dt);
  placeSensors(records_);
  world_.stepSimulation(dt, 0, dt);
  motion_.afterStep(dt);
  motion_.beginMovingSurfaces();
  contacts_.begin();
  collectContacts(records_, dispatcher_, contacts_, resting_,
                  [this](const btPersistentManifold& m) { motion_.markManifold(m); });
  deliverContacts(records_, contacts_.finish());
}

bool BulletWorld::cast(Vec3 origin, Vec3 direction, float maxDistance, int mask, RaycastHit* hit) {
  // Flushes only what game code changed; nothing when nothing did.
  records_.flush();
  Vec3 d = direction.normalized();
  if (d.sqrLength() == 0 || maxDistance <= 0) return false;
  btVector3 from = bt(origin), to = bt(origin + d * maxDistance);
  RayHit r;
  if (!castRay(world_, from, to, kRay, mask, nullptr, r)) return false;
  ColliderRec* rec = records_.recAt(r.object, r.child);
  if (hit) {
    hit->collider = rec ? rec->collider : nullptr;
    hit->point = toVec(from.lerp(to, r.fraction));
    hit->normal = toVec(r.normal.normalized());
    hit->distance = r.fraction * maxDistance;
  }
  return true;
}

}  // namespace

std::shared_ptr<PhysicsWorld> makeBulletPhysics() {
  return std::make_shared<BulletWorld>();
}

PhysicsCounts physicsCounts(const PhysicsWorld& world) {
  if (auto* w = dynamic_cast<const BulletWorld*>(&world)) return w->counts();
  return {};
}

}  // namespace qv
