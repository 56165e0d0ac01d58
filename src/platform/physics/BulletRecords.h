// Bookkeeping of the Bullet world's records (internal to the physics layer).
//
// Every enabled Rigidbody and Collider has a record here that ties it to its
// Bullet objects: a body's compound shape built from the colliders below it,
// a static solid's own object, a trigger volume's or a wheel sensor's own
// object. Records are created when components register and dropped when they
// leave; flush() brings the Bullet objects up to date with what game code
// changed since the last step (new parents, trigger flags, settings,
// teleports, shapes).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/physics/BulletShapes.h"
#include "platform/physics/WheelCollider.h"
#include "platform/physics/WheelSolver.h"

namespace qv::bullet {

// Collision groups: who may touch whom. Rays carry their own group.
enum Group : int {
  kStatic = 1 << 0,  ///< solid colliders without a body, moved ones included
  kDynamic = 1 << 1,
  kKinematic = 1 << 2,
  kTrigger = 1 << 3,      ///< trigger volumes without a body
  kBodyTrigger = 1 << 4,  ///< trigger volumes on a body
  kWheel = 1 << 5,        ///< wheel sensors: they only look for trigger volumes
  kRay = 1 << 6,
};
constexpr int kMaskStatic = kDynamic | kBodyTrigger | kRay;
constexpr int kMaskDynamic = kStatic | kDynamic | kKinematic | kTrigger | kBodyTrigger | kRay;
constexpr int kMaskKinematic = kDynamic | kTrigger | kBodyTrigger | kRay;
constexpr int kMaskTrigger = kDynamic | kKinematic | kWheel;
constexpr int kMaskBodyTrigger = kStatic | kDynamic | kKinematic | kWheel;
constexpr int kMaskWheel = kTrigger | kBodyTrigger;
constexpr int kRayMask = kStatic | kDynamic | kKinematic;

/// Which record a Bullet object belongs to, in its user index.
enum Tag : int { kTagBody = 1, kTagCollider = 2 };

/// A moved object that jumps further than this within one step is placed
/// there, not swept with a huge velocity into whatever it meets.
constexpr float kMaxSweep = 1.0f;       // m
constexpr float kMaxSweepAngle = 0.5f;  // rad
/// Bodies slower than this for two seconds fall asleep (m/s, rad/s).
constexpr float kSleepLinear = 0.05f, kSleepAngular = 0.05f;
/// Bullet multiplies the two sides' friction: 0.775 each gives 0.6 per contact.
constexpr float kFriction = 0.775f;
constexpr float kGravity = 9.81f;  // m/s^2

inline btVector3 bt(Vec3 v) {
  return {v.x, v.y, v.z};
}
inline btQuaternion bt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
inline Vec3 toVec(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
inline Quat toQuat(const btQuaternion& q) {
  return {q.x(), q.y(), q.z(), q.w()};
}
inline Vec3 absScale(Vec3 s) {
  return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

/// Changes whenever the object or any of its parents is moved, turned,
/// scaled or re-parented (versions only grow; the addresses tell parents
/// apart). The parent's stamp is kept for the next call: the pieces of a
/// level share their parent, and nothing moves while the world prepares a
/// step.
struct StampCache {
  const GameObject* parent = nullptr;
  uint64_t parentStamp = 0;
  bool valid = false;
};

inline uint64_t ownStamp(const GameObject* o) {
  return o->transformVersion() * 0x9E3779B97F4A7C15ull +
         static_cast<uint64_t>(reinterpret_cast<uintptr_t>(o));
}

inline uint64_t chainStamp(const GameObject* o, StampCache* cache = nullptr) {
  if (!o) return 0;
  const GameObject* p = o->parent();
  uint64_t parent;
  if (cache && cache->valid && cache->parent == p) {
    parent = cache->parentStamp;
  } else {
    parent = chainStamp(p);
    if (cache) *cache = {p, parent, true};
  }
  return ownStamp(o) + parent * 31;
}

/// A collider's pose in the world: its object's rotation at its centre.
inline btTransform colliderPose(const GameObject& o, Vec3 center) {
  return btTransform(bt(o.rotation()), bt(o.transformPoint(center)));
}
/// The same with the object's lossy scale the caller has at hand already:
/// each of the object's world queries walks its parents again.
inline btTransform colliderPose(const GameObject& o, Vec3 center, Vec3 lossyScale) {
  const Quat r = o.rotation();
  // As GameObject::transformPoint works it out, with its rotation taken once.
  return btTransform(bt(r), bt(o.position() + r * qv::scale(lossyScale, center)));
}

enum class Kind : uint8_t { Solid, Trigger, Wheel };

struct BodyRec;

struct ColliderRec {
  uint64_t serial = 0;
  Collider* collider = nullptr;
  WheelCollider* wheel = nullptr;
  Kind kind = Kind::Solid;
  BodyRec* body = nullptr;  ///< the body whose shape this is part of
  int childIndex = -1;      ///< in the body's compound
  std::shared_ptr<btCollisionShape> shape;
  float volume = 0;
  Vec3 builtScale{-1, -1, -1};
  bool builtTriangles = false;
  /// Own Bullet object: static solids (a static or kinematic btRigidBody),
  /// trigger volumes and wheel sensors.
  std::unique_ptr<btCollisionObject> object;
  bool inWorld = false;
  bool mover = false;  ///< a static solid that game code has moved
  int group = 0, mask = 0;
  btTransform local = btTransform::getIdentity();  ///< on a body: pose in the body's frame
  uint64_t stamp = 0;
  /// Loose and in the world: its object or a parent was placed since the
  /// last step (queued in BulletRecords::movedLoose).
  bool moveQueued = false;
  /// Loose and in the world: the parents it is watched through.
  std::vector<const GameObject*> watchedParents;
};

struct BodyRec {
  uint64_t serial = 0;
  Rigidbody* rb = nullptr;
  std::unique_ptr<btRigidBody> body;
  /// The body's shape: the compound of its colliders, or the one collider's
  /// own shape when it sits at the centre of mass unturned.
  std::shared_ptr<btCollisionShape> shape;
  std::shared_ptr<btCollisionShape> placeholder;
  std::vector<ColliderRec*> members;  ///< by serial
  std::vector<ColliderRec*> solids;   ///< compound children by index
  std::vector<WheelMount> wheels;
  std::vector<ColliderRec*> wheelRecs;  ///< parallel to wheels
  bool inWorld = false, shapeDirty = true, settingsDirty = true, moved = false;
  bool kinematic = false;
  Vec3 com;
  Vec3 builtScale{-1, -1, -1};
  uint64_t stamp = 0;
  float appliedMass = -1;
  bool appliedGravity = true;
  // The moving parent that carries the body, and what it gave the body last step.
  GameObject* carrier = nullptr;
  uint64_t carrierStamp = 0;
  Vec3 carrierPos;
  Quat carrierRot;
  btVector3 carriedLin{0, 0, 0}, carriedAng{0, 0, 0};
  /// Touched a moving surface at the last step (a wheel or a contact).
  bool onMovingSurface = false;
  bool flushQueued = false;  ///< waits in BulletRecords' dirty bodies
  size_t slot = 0;           ///< index in BulletRecords::bodies() and slots()
};

/// What the per-step loops need to pass over a sleeping body, kept side by
/// side for all bodies (parallel to BulletRecords::bodies()).
struct BodySlot {
  const btRigidBody* body = nullptr;
  const Rigidbody* rb = nullptr;
  /// Asleep with nothing that could wake it but Bullet or a change of its
  /// mass or gravity (no wheels, no parent, no push pending): the step skips it.
  bool asleep = false;
  bool wheeled = false;
  float appliedMass = 0;
  bool appliedGravity = true;
};

/// The records of one Bullet world and the Bullet objects they own.
class BulletRecords {
 public:
  explicit BulletRecords(btDiscreteDynamicsWorld& world) : world_(world) {}
  ~BulletRecords() { dropBulletObjects(); }
  BulletRecords(const BulletRecords&) = delete;
  BulletRecords& operator=(const BulletRecords&) = delete;

  void addBody(Rigidbody* rb);
  void removeBody(Rigidbody* rb);
  void addCollider(Collider* c);
  void removeCollider(Collider* c);
  void bodyChanged(Rigidbody* rb);
  void bodyMoved(Rigidbody* rb);
  void colliderChanged(Collider* c);

  /// Brings the Bullet objects up to date with the components before a step
  /// (`beforeStep`) or a query. Only what game code changed is visited:
  /// bodies and colliders that registered, left or were told of a change.
  void flush();
  /// Trigger volumes (not wheels).
  int triggerCount() const { return static_cast<int>(triggers_.size()); }
  /// The trigger volumes (not wheels), in the order they came.
  const std::vector<ColliderRec*>& triggers() const { return triggers_; }

  /// The loose colliders in the world whose object or a parent of it was
  /// placed since the last call, and every mover that game code moved
  /// before, in the order they came (by serial). Clears the queue.
  void takeMovedLoose(std::vector<ColliderRec*>& out);
  /// A loose collider that game code moved: from now on it moves every step.
  void addMover(ColliderRec& c);
  /// A moved loose collider may have new parents. Most moves keep them: then
  /// the watches stand as they are (they were brought up to date with the
  /// parents' versions by takeMovedLoose, as a fresh watch would be).
  void rewatchParents(ColliderRec& c) {
    if (watchesSameParents(c)) return;
    unwatchParents(c);
    watchParents(c);
  }
  /// The kinematic bodies in the world, in the order they came.
  const std::vector<BodyRec*>& kinematicBodies() const { return kinematic_; }

  const std::vector<BodySlot>& slots() const { return slots_; }
  /// Something of ours woke the body (or may): the step visits it again.
  void markAwake(BodyRec& b) { slots_[b.slot].asleep = false; }
  /// After a step: a dynamic body Bullet put to sleep that nothing else can
  /// wake is passed over until Bullet or game code wakes it.
  void markAsleepIfIdle(BodyRec& b);
  /// Game code flipped the collider's trigger flag: rebuilt at the next flush.
  void triggerChanged(Collider* c);
  void bodyPushed(Rigidbody* rb) {
    if (BodyRec* b = find(rb)) markAwake(*b);
  }
  /// Bodies that touched a moving surface at the last step.
  std::vector<BodyRec*>& onMovingSurface() { return onMoving_; }

  void addObject(ColliderRec& c, int group, int mask);
  void removeObject(ColliderRec& c);
  /// A collider's shape at scale `s`, rebuilt only when the scale or the
  /// kind of shape changed.
  void ensureShape(ColliderRec& c, Vec3 s, bool allowTriangles);
  /// Mass, gravity, sleeping and sweeping of a body from its Rigidbody.
  void applySettings(BodyRec& b);

  /// The record of a collider a Bullet object (and compound child) stands for.
  ColliderRec* recAt(const btCollisionObject* o, int child) const {
    if (!o) return nullptr;
    if (o->getUserIndex() == kTagCollider) return static_cast<ColliderRec*>(o->getUserPointer());
    if (o->getUserIndex() != kTagBody) return nullptr;
    const BodyRec* b = static_cast<const BodyRec*>(o->getUserPointer());
    if (b->solids.empty()) return nullptr;
    if (child >= 0 && child < static_cast<int>(b->solids.size())) return b->solids[child];
    return b->solids.front();
  }
  ColliderRec* bySerial(uint64_t serial) const { return lookup(bySerial_, serial); }
  static bool hasManyColliders(const btCollisionObject* o) {
    return o->getUserIndex() == kTagBody &&
           static_cast<const BodyRec*>(o->getUserPointer())->solids.size() > 1;
  }

  std::vector<std::unique_ptr<BodyRec>>& bodies() { return bodies_; }
  std::vector<std::unique_ptr<ColliderRec>>& colliders() { return colliders_; }
  const std::vector<std::unique_ptr<BodyRec>>& bodies() const { return bodies_; }
  const std::vector<std::unique_ptr<ColliderRec>>& colliders() const { return colliders_; }

  PhysicsCounts counts() const;

 private:
  /// The record of a component, or null when it has none (not registered or gone).
  template <class Map>
  static typename Map::mapped_type lookup(const Map& records, const typename Map::key_type& key) {
    auto it = records.find(key);
    return it == records.end() ? nullptr : it->second;
  }
  BodyRec* find(const Rigidbody* rb) const { return lookup(bodyOf_, rb); }
  ColliderRec* find(const Collider* c) const { return lookup(colliderOf_, c); }
  void dropBulletObjects();
  void detach(ColliderRec& c);
  BodyRec* bodyFor(const GameObject* obj) const;
  void ensureObject(ColliderRec& c);
  void reattach();
  void placeLoose(ColliderRec& c);
  void rebuild(BodyRec& b);
  void teleport(BodyRec& b);
  void queueFlush(BodyRec& b);
  void queueMove(ColliderRec& c);
  /// Watches the parents of a loose collider for moves (moving them does not
  /// tell the collider's components).
  void watchParents(ColliderRec& c);
  void unwatchParents(ColliderRec& c);
  /// Whether the collider's parents are still the ones it is watched through.
  static bool watchesSameParents(const ColliderRec& c) {
    size_t i = 0;
    for (const GameObject* p = c.collider->gameObject()->parent(); p; p = p->parent(), ++i)
      if (i >= c.watchedParents.size() || c.watchedParents[i] != p) return false;
    return i == c.watchedParents.size();
  }
  /// Leaves the lists a loose collider is on when it leaves the world.
  void forgetLoose(ColliderRec& c);
  void checkWatchedParents();

  btDiscreteDynamicsWorld& world_;
  MeshShapeCache meshes_;
  std::vector<std::unique_ptr<BodyRec>> bodies_;         ///< in the order they came
  std::vector<std::unique_ptr<ColliderRec>> colliders_;  ///< in the order they came
  std::unordered_map<const Rigidbody*, BodyRec*> bodyOf_;
  std::unordered_map<const Collider*, ColliderRec*> colliderOf_;
  std::unordered_map<uint64_t, ColliderRec*> bySerial_;
  uint64_t nextSerial_ = 0;
  bool attachDirty_ = false;
  bool placeDirty_ = false;  ///< a collider without a body may wait to join the world
  std::vector<BodyRec*> dirtyBodies_;
  std::vector<ColliderRec*> movedLoose_;  ///< queued, in no order
  std::vector<ColliderRec*> movers_;      ///< by serial
  std::vector<BodyRec*> kinematic_;       ///< by serial
  bool kinematicDirty_ = true;
  std::vector<ColliderRec*> triggers_;
  std::vector<BodySlot> slots_;
  std::vector<BodyRec*> onMoving_;
  std::vector<ColliderRec*> flipped_;  ///< trigger flags flipped since the last flush
  /// A parent of loose colliders: its version when last looked at, and how
  /// many colliders watch it.
  struct Watch {
    Ref<GameObject> object;
    uint64_t version = 0;
    int watchers = 0;
  };
  std::unordered_map<const GameObject*, Watch> watches_;
};

}  // namespace qv::bullet
