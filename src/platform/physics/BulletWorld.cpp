#include <LinearMath/btTransformUtil.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/physics/BulletShapes.h"
#include "platform/physics/RayCast.h"
#include "platform/physics/WheelCollider.h"
#include "platform/physics/WheelSolver.h"

namespace qv {

namespace {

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
/// Contact points closer than this count as touching (m).
constexpr float kTouchDistance = 0.005f;
/// Bodies slower than this for two seconds fall asleep (m/s, rad/s).
constexpr float kSleepLinear = 0.05f, kSleepAngular = 0.05f;
/// Bullet multiplies the two sides' friction: 0.775 each gives 0.6 per contact.
constexpr float kFriction = 0.775f;
constexpr float kGravity = 9.81f;

btVector3 bt(Vec3 v) {
  return {v.x, v.y, v.z};
}
btQuaternion bt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
Vec3 toVec(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
Quat toQuat(const btQuaternion& q) {
  return {q.x(), q.y(), q.z(), q.w()};
}
Vec3 absScale(Vec3 s) {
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

uint64_t ownStamp(const GameObject* o) {
  return o->transformVersion() * 0x9E3779B97F4A7C15ull +
         static_cast<uint64_t>(reinterpret_cast<uintptr_t>(o));
}

uint64_t chainStamp(const GameObject* o, StampCache* cache = nullptr) {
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
};

struct Pair {
  uint64_t a, b;
  bool operator==(const Pair&) const = default;
};

void reportError(const std::string& where, const std::exception& e) {
  if (Runtime::exists()) runtime().reportError(where, e);
}

/// Sends one contact or trigger callback to every enabled behaviour on `obj`.
template <class F>
void deliverTo(GameObject* obj, F&& call) {
  if (!obj || obj->isDestroyed()) return;
  std::vector<Ref<Component>> targets;
  targets.reserve(obj->components().size());
  for (const auto& c : obj->components()) targets.emplace_back(c.get());
  for (Ref<Component>& t : targets) {
    Component* c = t.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    try {
      call(*c);
    } catch (const std::exception& e) {
      reportError(c->type().name + " contact callback on " + c->name(), e);
    }
  }
}

class BulletWorld final : public PhysicsWorld {
 public:
  BulletWorld() {
    world_.setGravity(btVector3(0, -kGravity, 0));
    // Only moving objects need their bounds refreshed each step; we refresh
    // the ones we move by hand.
    world_.setForceUpdateAllAabbs(false);
  }

  ~BulletWorld() override { dropBulletObjects(); }

  void step(float dt) override;
  bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit) override;

  void addBody(Rigidbody* rb) override {
    if (!rb || bodyOf_.count(rb)) return;
    auto rec = std::make_unique<BodyRec>();
    rec->serial = ++nextSerial_;
    rec->rb = rb;
    rb->worldHandle = rec.get();
    bodyOf_[rb] = rec.get();
    bodies_.push_back(std::move(rec));
    attachDirty_ = true;
  }

  void removeBody(Rigidbody* rb) override {
    auto it = bodyOf_.find(rb);
    if (it == bodyOf_.end()) return;
    BodyRec* b = it->second;
    for (ColliderRec* c : b->members) {
      if (c->inWorld) removeObject(*c);
      c->body = nullptr;
      c->childIndex = -1;
    }
    if (b->inWorld) world_.removeRigidBody(b->body.get());
    rb->worldHandle = nullptr;
    bodyOf_.erase(it);
    std::erase_if(bodies_, [b](const std::unique_ptr<BodyRec>& r) { return r.get() == b; });
    attachDirty_ = true;
  }

  void addCollider(Collider* c) override {
    if (!c || colliderOf_.count(c)) return;
    auto rec = std::make_unique<ColliderRec>();
    rec->serial = ++nextSerial_;
    rec->collider = c;
    rec->wheel = dynamic_cast<WheelCollider*>(c);
    rec->kind = rec->wheel ? Kind::Wheel : c->isTrigger ? Kind::Trigger : Kind::Solid;
    c->worldHandle = rec.get();
    colliderOf_[c] = rec.get();
    bySerial_[rec->serial] = rec.get();
    colliders_.push_back(std::move(rec));
    attachDirty_ = true;
  }

  void removeCollider(Collider* c) override {
    auto it = colliderOf_.find(c);
    if (it == colliderOf_.end()) return;
    ColliderRec* rec = it->second;
    if (rec->body) detach(*rec);
    if (rec->inWorld) removeObject(*rec);
    c->worldHandle = nullptr;
    bySerial_.erase(rec->serial);
    colliderOf_.erase(it);
    std::erase_if(colliders_, [rec](const std::unique_ptr<ColliderRec>& r) { return r.get() == rec; });
  }

  void bodyChanged(Rigidbody* rb) override {
    BodyRec* b = find(rb);
    if (!b) return;
    b->settingsDirty = true;
    if (rb->isKinematic != b->kinematic) b->shapeDirty = true;
    if (!rb->automaticCenterOfMass && !(rb->centerOfMass == b->com)) b->shapeDirty = true;
  }

  void bodyMoved(Rigidbody* rb) override {
    if (BodyRec* b = find(rb)) b->moved = true;
  }

  void colliderChanged(Collider* c) override {
    // Moving the body's own object moves the whole shape; only a collider on
    // a child placed anew changes the shape.
    auto it = colliderOf_.find(c);
    if (it == colliderOf_.end() || !it->second->body) return;
    BodyRec* b = it->second->body;
    if (c->gameObject() != b->rb->gameObject()) b->shapeDirty = true;
  }

  void clear() override {
    dropBulletObjects();
    for (auto& c : colliders_) c->collider->worldHandle = nullptr;
    for (auto& b : bodies_) b->rb->worldHandle = nullptr;
    colliders_.clear();
    bodies_.clear();
    colliderOf_.clear();
    bodyOf_.clear();
    bySerial_.clear();
    contacts_.clear();
    triggers_.clear();
    rawContacts_.clear();
    rawTriggers_.clear();
    meshes_.clear();
    attachDirty_ = false;
  }

  PhysicsCounts counts() const {
    PhysicsCounts n;
    for (const auto& b : bodies_) {
      if (!b->inWorld) continue;
      if (b->kinematic) {
        ++n.kinematicBodies;
      } else {
        ++n.dynamicBodies;
        if (!b->body->isActive()) ++n.sleepingBodies;
      }
      n.wheels += static_cast<int>(b->wheels.size());
    }
    for (const auto& c : colliders_) {
      if (c->kind == Kind::Trigger) ++n.triggers;
      if (c->kind == Kind::Solid && !c->body && c->inWorld) {
        ++n.staticColliders;
        if (c->mover) ++n.movedStatics;
      }
    }
    n.manifolds = dispatcher_.getNumManifolds();
    return n;
  }

 private:
  BodyRec* find(const Rigidbody* rb) const {
    auto it = bodyOf_.find(rb);
    return it == bodyOf_.end() ? nullptr : it->second;
  }

  // ---- bookkeeping of Bullet objects ----

  void addObject(ColliderRec& c, int group, int mask) {
    c.group = group;
    c.mask = mask;
    if (c.kind == Kind::Solid)
      world_.addRigidBody(static_cast<btRigidBody*>(c.object.get()), group, mask);
    else
      world_.addCollisionObject(c.object.get(), group, mask);
    c.inWorld = true;
  }

  void removeObject(ColliderRec& c) {
    if (!c.inWorld) return;
    if (c.kind == Kind::Solid)
      world_.removeRigidBody(static_cast<btRigidBody*>(c.object.get()));
    else
      world_.removeCollisionObject(c.object.get());
    c.inWorld = false;
  }

  void dropBulletObjects() {
    for (auto& c : colliders_) removeObject(*c);
    for (auto& b : bodies_) {
      if (b->inWorld) world_.removeRigidBody(b->body.get());
      b->inWorld = false;
    }
  }

  /// Takes a collider out of its body's shape; the body is rebuilt before it
  /// is simulated again.
  void detach(ColliderRec& c) {
    BodyRec* b = c.body;
    std::erase(b->members, &c);
    if (b->inWorld) {
      world_.removeRigidBody(b->body.get());
      b->inWorld = false;
    }
    b->shapeDirty = true;
    if (c.inWorld) removeObject(c);
    if (c.kind == Kind::Solid) c.object.reset();
    c.body = nullptr;
    c.childIndex = -1;
  }

  BodyRec* bodyFor(const GameObject* obj) const {
    for (const GameObject* o = obj; o; o = o->parent()) {
      if (Rigidbody* rb = o->getComponent<Rigidbody>())
        if (BodyRec* b = find(rb)) return b;
    }
    return nullptr;
  }

  void ensureShape(ColliderRec& c, Vec3 s, bool allowTriangles) {
    if (c.shape && c.builtScale == s && c.builtTriangles == allowTriangles) return;
    BuiltShape built = buildColliderShape(*c.collider, s, allowTriangles, meshes_);
    c.shape = built.shape;
    c.volume = built.volume;
    c.builtScale = s;
    c.builtTriangles = allowTriangles;
    if (c.object) c.object->setCollisionShape(c.shape.get());
  }

  void ensureObject(ColliderRec& c) {
    if (c.object) return;
    if (c.kind == Kind::Solid) {
      btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, c.shape.get());
      ci.m_friction = kFriction;
      ci.m_restitution = 0;
      c.object = std::make_unique<btRigidBody>(ci);
    } else {
      c.object = std::make_unique<btCollisionObject>();
      c.object->setCollisionShape(c.shape.get());
      c.object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
      c.object->forceActivationState(DISABLE_DEACTIVATION);
    }
    c.object->setUserIndex(kTagCollider);
    c.object->setUserPointer(&c);
  }

  static btTransform colliderPose(const GameObject& o, Vec3 center) {
    return btTransform(bt(o.rotation()), bt(o.transformPoint(center)));
  }

  /// Re-assigns every collider to the nearest body above it.
  void reattach() {
    attachDirty_ = false;
    for (auto& up : colliders_) {
      ColliderRec& c = *up;
      BodyRec* nb = bodyFor(c.collider->gameObject());
      if (nb == c.body) continue;
      if (c.body) detach(c);
      if (c.inWorld) removeObject(c);
      if (c.kind == Kind::Solid) c.object.reset();
      c.body = nb;
      if (nb) {
        auto pos = std::lower_bound(
            nb->members.begin(), nb->members.end(), &c,
            [](const ColliderRec* a, const ColliderRec* b) { return a->serial < b->serial; });
        nb->members.insert(pos, &c);
        nb->shapeDirty = true;
      }
    }
  }

  /// A collider without a body: a static solid, a trigger volume or a loose wheel.
  void placeLoose(ColliderRec& c) {
    GameObject& o = *c.collider->gameObject();
    // Trigger volumes stay convex so that "inside" is a volume, not a surface.
    ensureShape(c, absScale(o.lossyScale()), c.kind == Kind::Solid);
    ensureObject(c);
    btTransform T = colliderPose(o, c.collider->center);
    c.object->setWorldTransform(T);
    c.object->setInterpolationWorldTransform(T);
    c.stamp = chainStamp(&o);
    c.mover = false;
    if (c.kind == Kind::Solid)
      addObject(c, kStatic, kMaskStatic);
    else if (c.kind == Kind::Trigger)
      addObject(c, kTrigger, kMaskTrigger);
    else
      addObject(c, kWheel, kMaskWheel);
  }

  void rebuild(BodyRec& b);
  void applySettings(BodyRec& b);
  void teleport(BodyRec& b);
  void flush();
  void followKinematic(BodyRec& b, float dt);
  void followLoose(ColliderRec& c, float dt);
  void prepareDynamic(BodyRec& b, float dt);
  void placeSensors();
  bool triggerNear(const BodyRec& b) const;
  void writeBack(float dt);
  void collectAndDeliverEvents();
  ColliderRec* recAt(const btCollisionObject* o, int child) const;
  static bool isMoving(const btCollisionObject* o);
  static bool hasManyColliders(const btCollisionObject* o) {
    return o->getUserIndex() == kTagBody &&
           static_cast<const BodyRec*>(o->getUserPointer())->solids.size() > 1;
  }
  void classifyContact(ColliderRec* c0, ColliderRec* c1, const btManifoldPoint& pt);

  static void moveKinematic(btRigidBody& body, const btTransform& T, float dt) {
    btTransform T0 = body.getWorldTransform();
    btVector3 lin, ang;
    btTransformUtil::calculateVelocity(T0, T, dt, lin, ang);
    if ((T.getOrigin() - T0.getOrigin()).length() > kMaxSweep || ang.length() * dt > kMaxSweepAngle) {
      body.setInterpolationWorldTransform(T);
      lin.setZero();
      ang.setZero();
    } else {
      // Bullet derives the same velocity from the previous pose at the start of its step.
      body.setInterpolationWorldTransform(T0);
    }
    body.setWorldTransform(T);
    body.setLinearVelocity(lin);
    body.setAngularVelocity(ang);
  }

  // Members in construction order: the world goes before what it uses.
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
  MeshShapeCache meshes_;

  std::vector<std::unique_ptr<BodyRec>> bodies_;         ///< in the order they came
  std::vector<std::unique_ptr<ColliderRec>> colliders_;  ///< in the order they came
  std::unordered_map<const Rigidbody*, BodyRec*> bodyOf_;
  std::unordered_map<const Collider*, ColliderRec*> colliderOf_;
  std::unordered_map<uint64_t, ColliderRec*> bySerial_;
  uint64_t nextSerial_ = 0;
  bool attachDirty_ = false;
  StampCache stamps_;  ///< valid while a step is being prepared
  int triggerCount_ = 0;

  // Pairs touching at the last step: solid pairs as (lower, higher serial),
  // trigger pairs as (trigger, other).
  struct Touching {
    Pair key;
    Vec3 point;
  };
  std::vector<Touching> contacts_, triggers_;
  std::vector<Touching> newContacts_, newTriggers_;  ///< scratch of the step, kept for its capacity
  std::vector<Touching> rawContacts_, rawTriggers_;  ///< last step's pairs in the order Bullet gave them
};

// ---- bodies -------------------------------------------------------------------

void BulletWorld::rebuild(BodyRec& b) {
  Rigidbody& rb = *b.rb;
  GameObject& obj = *rb.gameObject();
  if (b.inWorld) {
    world_.removeRigidBody(b.body.get());
    b.inWorld = false;
  }
  b.kinematic = rb.isKinematic;
  const Vec3 Po = obj.position();
  const Quat Ro = obj.rotation();
  const Quat invRo = Ro.inverse();

  struct Child {
    ColliderRec* c;
    Vec3 pos;
    Quat rot;
  };
  std::vector<Child> solids, others;
  Vec3 weighted;
  float volume = 0;
  for (ColliderRec* c : b.members) {
    GameObject& co = *c->collider->gameObject();
    Vec3 s = absScale(co.lossyScale());
    Vec3 pos = invRo * (co.transformPoint(c->collider->center) - Po);
    Quat rot = (invRo * co.rotation()).normalized();
    ensureShape(*c, s, c->kind == Kind::Solid && b.kinematic);
    if (c->kind == Kind::Solid) {
      solids.push_back({c, pos, rot});
      weighted += pos * c->volume;
      volume += c->volume;
    } else {
      others.push_back({c, pos, rot});
    }
  }
  if (rb.automaticCenterOfMass) {
    b.com = volume > 0 ? weighted / volume : Vec3{};
    rb.centerOfMass = b.com;
  } else {
    b.com = rb.centerOfMass;
  }

  b.solids.clear();
  for (size_t i = 0; i < solids.size(); ++i) {
    solids[i].c->childIndex = static_cast<int>(i);
    b.solids.push_back(solids[i].c);
  }
  std::shared_ptr<btCollisionShape> shape;
  if (solids.size() == 1 && (solids[0].pos - b.com).sqrLength() < 1e-10f &&
      angleBetween(solids[0].rot, Quat{}) < 1e-3f) {
    // Plain shapes are cheaper to collide, and only convex ones are swept.
    shape = solids[0].c->shape;
  } else {
    auto compound =
        std::make_shared<btCompoundShape>(false, static_cast<int>(std::max<size_t>(1, solids.size())));
    for (Child& kid : solids)
      compound->addChildShape(btTransform(bt(kid.rot), bt(kid.pos - b.com)), kid.c->shape.get());
    if (solids.empty()) {
      // Bullet needs some shape; this one touches nothing (mask 0 below).
      if (!b.placeholder) b.placeholder = std::make_shared<btSphereShape>(0.25f);
      compound->addChildShape(btTransform::getIdentity(), b.placeholder.get());
    }
    shape = compound;
  }
  b.wheels.clear();
  b.wheelRecs.clear();
  for (Child& o : others) {
    o.c->local = btTransform(bt(o.rot), bt(o.pos - b.com));
    if (o.c->kind == Kind::Wheel) {
      WheelMount m;
      m.wheel = o.c->wheel;
      // The mount is the wheel object's origin plus `center`, in the wheel's axes.
      m.local = o.c->local;
      m.scale = std::fabs(o.c->collider->gameObject()->lossyScale().y);
      b.wheels.push_back(m);
      b.wheelRecs.push_back(o.c);
    }
  }

  btTransform T(bt(Ro), bt(Po + Ro * b.com));
  if (!b.body) {
    btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shape.get());
    b.body = std::make_unique<btRigidBody>(ci);
    b.body->setUserIndex(kTagBody);
    b.body->setUserPointer(&b);
  } else {
    b.body->setCollisionShape(shape.get());
  }
  b.shape = shape;
  b.body->setWorldTransform(T);
  b.body->setInterpolationWorldTransform(T);
  applySettings(b);
  int group = b.kinematic ? kKinematic : kDynamic;
  int mask = solids.empty() ? 0 : b.kinematic ? kMaskKinematic : kMaskDynamic;
  world_.addRigidBody(b.body.get(), group, mask);
  b.inWorld = true;
  b.builtScale = obj.lossyScale();
  b.stamp = chainStamp(&obj);
  b.carrier = obj.parent();
  if (b.carrier) {
    b.carrierStamp = chainStamp(b.carrier);
    b.carrierPos = b.carrier->position();
    b.carrierRot = b.carrier->rotation();
  }
  b.carriedLin.setZero();
  b.carriedAng.setZero();
  b.shapeDirty = b.settingsDirty = b.moved = false;

  // Trigger volumes and wheel sensors of the body follow it as their own
  // objects; the sensors join the world only near a trigger (placeSensors).
  for (Child& o : others) {
    ColliderRec& c = *o.c;
    ensureObject(c);
    if (c.inWorld) removeObject(c);
    btTransform W = T * c.local;
    c.object->setWorldTransform(W);
    c.object->setInterpolationWorldTransform(W);
    if (c.kind == Kind::Trigger) addObject(c, kBodyTrigger, kMaskBodyTrigger);
  }
}

void BulletWorld::applySettings(BodyRec& b) {
  btRigidBody& body = *b.body;
  Rigidbody& rb = *b.rb;
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.kinematic) {
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.setGravity(btVector3(0, 0, 0));
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body.setCollisionFlags(flags);
    float m = std::max(rb.mass, 1e-3f);
    btVector3 inertia;
    body.getCollisionShape()->calculateLocalInertia(m, inertia);
    body.setMassProps(m, inertia);
    body.setFlags((body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY) |
                  (rb.useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY));
    body.setGravity(rb.useGravity ? btVector3(0, -kGravity, 0) : btVector3(0, 0, 0));
    body.setLinearVelocity(bt(rb.velocity()));
    body.setAngularVelocity(bt(rb.angularVelocity()));
    if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
    body.activate(true);
  }
  body.updateInertiaTensor();
  // Drag is applied by us, as (1 - dt * drag) per step.
  body.setDamping(0, 0);
  body.setSleepingThresholds(kSleepLinear, kSleepAngular);
  body.setFriction(kFriction);
  body.setRestitution(0);
  // Fast small bodies are swept, so they neither pass through thin things nor
  // land deep inside the ground (and pop out turning).
  btVector3 lo, hi;
  body.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
  btVector3 half = (hi - lo) * 0.5f;
  btScalar smallest = std::max(btScalar(0.01), std::min({half.x(), half.y(), half.z()}));
  body.setCcdMotionThreshold(b.kinematic ? 0 : smallest * 0.1f);
  body.setCcdSweptSphereRadius(smallest * 0.8f);
  b.appliedMass = rb.mass;
  b.appliedGravity = rb.useGravity;
  b.settingsDirty = false;
}

void BulletWorld::teleport(BodyRec& b) {
  b.moved = false;
  if (b.kinematic) return;  // kinematic bodies follow their object every step
  GameObject& obj = *b.rb->gameObject();
  if (!(obj.lossyScale() == b.builtScale)) {
    rebuild(b);
    return;
  }
  Quat r = obj.rotation();
  btTransform T(bt(r), bt(obj.position() + r * b.com));
  b.body->setWorldTransform(T);
  b.body->setInterpolationWorldTransform(T);
  b.body->activate(true);
  if (b.inWorld) world_.updateSingleAabb(b.body.get());
  b.carrier = obj.parent();
  if (b.carrier) {
    b.carrierStamp = chainStamp(b.carrier);
    b.carrierPos = b.carrier->position();
    b.carrierRot = b.carrier->rotation();
  }
  b.carriedLin.setZero();
  b.carriedAng.setZero();
}

void BulletWorld::flush() {
  // Game code may flip isTrigger after the collider was enabled.
  triggerCount_ = 0;
  for (auto& up : colliders_) {
    ColliderRec& c = *up;
    triggerCount_ += c.collider->isTrigger && c.kind != Kind::Wheel;
    if (c.kind == Kind::Wheel || (c.kind == Kind::Trigger) == c.collider->isTrigger) continue;
    BodyRec* b = c.body;
    if (b) detach(c);
    if (c.inWorld) removeObject(c);
    c.object.reset();
    c.kind = c.collider->isTrigger ? Kind::Trigger : Kind::Solid;
    if (b) {
      c.body = b;
      auto pos =
          std::lower_bound(b->members.begin(), b->members.end(), &c,
                           [](const ColliderRec* x, const ColliderRec* y) { return x->serial < y->serial; });
      b->members.insert(pos, &c);
    }
  }
  if (attachDirty_) reattach();
  for (auto& up : bodies_) {
    BodyRec& b = *up;
    if (b.shapeDirty) {
      rebuild(b);
      continue;
    }
    if (b.settingsDirty) applySettings(b);
    if (b.moved) teleport(b);
  }
  for (auto& up : colliders_)
    if (!up->body && !up->inWorld) placeLoose(*up);
}

void BulletWorld::followKinematic(BodyRec& b, float dt) {
  GameObject& o = *b.rb->gameObject();
  uint64_t s = chainStamp(&o, &stamps_);
  if (s == b.stamp) {
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    return;
  }
  b.stamp = s;
  Quat r = o.rotation();
  moveKinematic(*b.body, btTransform(bt(r), bt(o.position() + r * b.com)), dt);
}

void BulletWorld::followLoose(ColliderRec& c, float dt) {
  GameObject& o = *c.collider->gameObject();
  uint64_t s = chainStamp(&o, &stamps_);
  if (s == c.stamp) {
    if (c.mover) {
      auto* rb = static_cast<btRigidBody*>(c.object.get());
      rb->setLinearVelocity(btVector3(0, 0, 0));
      rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    return;
  }
  c.stamp = s;
  Vec3 scale = absScale(o.lossyScale());
  if (!(scale == c.builtScale)) {
    ensureShape(c, scale, c.kind == Kind::Solid);
    world_.updateSingleAabb(c.object.get());
  }
  btTransform T = colliderPose(o, c.collider->center);
  if (c.kind != Kind::Solid) {
    c.object->setWorldTransform(T);
    return;
  }
  auto* rb = static_cast<btRigidBody*>(c.object.get());
  if (!c.mover) {
    // First time game code moves it: from now on it is a kinematic body in
    // Bullet, so it pushes and carries with its velocity.
    int group = c.group, mask = c.mask;
    removeObject(c);
    rb->setCollisionFlags((rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                          btCollisionObject::CF_KINEMATIC_OBJECT);
    rb->forceActivationState(DISABLE_DEACTIVATION);
    addObject(c, group, mask);
    c.mover = true;
  }
  moveKinematic(*rb, T, dt);
}

void BulletWorld::prepareDynamic(BodyRec& b, float dt) {
  btRigidBody& body = *b.body;
  Rigidbody& rb = *b.rb;
  GameObject& o = *rb.gameObject();
  GameObject* p = o.parent();
  // Most of a level sleeps: a sleeping body without wheels stays asleep
  // unless pushed or carried off.
  if (!body.isActive() && b.wheels.empty() && p == b.carrier && rb.pendingForce == Vec3{} &&
      rb.pendingTorque == Vec3{} && (!p || chainStamp(p, &stamps_) == b.carrierStamp) &&
      rb.mass == b.appliedMass && rb.useGravity == b.appliedGravity)
    return;
  if (rb.mass != b.appliedMass || rb.useGravity != b.appliedGravity) applySettings(b);

  // The moving parent's motion of this step, as a velocity at the body.
  bool carrierMoved = false;
  Vec3 carrierPos;
  Quat carrierRot;
  if (p != b.carrier) {
    // New parent (or none): what the old one gave stays the body's own.
    b.carrier = p;
    b.carriedLin.setZero();
    b.carriedAng.setZero();
    if (p) {
      b.carrierStamp = chainStamp(p);
      b.carrierPos = p->position();
      b.carrierRot = p->rotation();
    }
  } else if (p) {
    uint64_t s = chainStamp(p, &stamps_);
    if (s != b.carrierStamp) {
      carrierMoved = true;
      b.carrierStamp = s;
      carrierPos = p->position();
      carrierRot = p->rotation();
    }
  }

  bool wheelsWake = false;
  for (const WheelMount& m : b.wheels) {
    if (m.wheel->motorTorque != 0) wheelsWake = true;
    if (const btRigidBody* g = m.ground ? btRigidBody::upcast(m.ground) : nullptr;
        g && !g->isStaticObject() &&
        (g->getLinearVelocity().length2() > 1e-8f || g->getAngularVelocity().length2() > 1e-8f))
      wheelsWake = true;
  }
  bool pushed = !(rb.pendingForce == Vec3{}) || !(rb.pendingTorque == Vec3{});
  if (!body.isActive()) {
    if (!carrierMoved && !wheelsWake && !pushed) {
      b.carriedLin.setZero();
      b.carriedAng.setZero();
      for (WheelMount& m : b.wheels) m.wheel->spin = 0;
      return;
    }
    body.activate(true);
  }

  btVector3 v = body.getLinearVelocity() - b.carriedLin;
  btVector3 w = body.getAngularVelocity() - b.carriedAng;
  v *= std::max(0.0f, 1.0f - dt * std::max(0.0f, rb.drag));
  w *= std::max(0.0f, 1.0f - dt * std::max(0.0f, rb.angularDrag));
  if (pushed) {
    v += bt(rb.pendingForce) * (body.getInvMass() * dt);
    w += body.getInvInertiaTensorWorld() * bt(rb.pendingTorque) * dt;
    rb.pendingForce = rb.pendingTorque = Vec3{};
  }

  btVector3 carryLin(0, 0, 0), carryAng(0, 0, 0);
  if (carrierMoved) {
    Quat dq = (carrierRot * b.carrierRot.inverse()).normalized();
    Vec3 x = toVec(body.getCenterOfMassPosition());
    Vec3 x2 = carrierPos + dq * (x - b.carrierPos);
    btTransform T0(btQuaternion::getIdentity(), bt(x)), T1(bt(dq), bt(x2));
    btTransformUtil::calculateVelocity(T0, T1, dt, carryLin, carryAng);
    bool jump = (x2 - x).length() > kMaxSweep || carryAng.length() * dt > kMaxSweepAngle;
    if (jump || !b.onMovingSurface) {
      // Placed where the parent's motion takes it. Standing on a moving
      // surface (a turning platform) it is carried by velocity instead, so
      // the surface's own motion does not carry it a second time.
      btTransform T(bt(dq) * body.getWorldTransform().getRotation(), bt(x2));
      body.setWorldTransform(T);
      body.setInterpolationWorldTransform(T);
      world_.updateSingleAabb(&body);
      btQuaternion turn = bt(dq);
      v = quatRotate(turn, v);
      w = quatRotate(turn, w);
      carryLin.setZero();
      carryAng.setZero();
    }
    b.carrierPos = carrierPos;
    b.carrierRot = carrierRot;
  }
  v += carryLin;
  w += carryAng;
  b.carriedLin = carryLin;
  b.carriedAng = carryAng;
  body.setLinearVelocity(v);
  body.setAngularVelocity(w);

  if (!b.wheels.empty())
    solveWheels(body, b.wheels.data(), static_cast<int>(b.wheels.size()), world_, dt, kRay, kRayMask);
}

bool BulletWorld::isMoving(const btCollisionObject* o) {
  const btRigidBody* rb = o ? btRigidBody::upcast(o) : nullptr;
  return rb && rb->isKinematicObject() &&
         (rb->getLinearVelocity().length2() > 1e-8f || rb->getAngularVelocity().length2() > 1e-8f);
}

bool BulletWorld::triggerNear(const BodyRec& b) const {
  if (triggerCount_ == 0) return false;
  btVector3 lo, hi;
  b.body->getAabb(lo, hi);
  btVector3 reach(0, 0, 0);
  for (const WheelMount& m : b.wheels) {
    btScalar r = (m.wheel->radius + m.wheel->suspensionDistance) * m.scale + btScalar(0.5);
    reach.setMax(btVector3(r, r, r));
  }
  lo -= reach;
  hi += reach;
  for (const auto& c : colliders_) {
    if (c->kind != Kind::Trigger || !c->inWorld || c->body == &b) continue;
    const btBroadphaseProxy* p = c->object->getBroadphaseHandle();
    if (p && TestAabbAgainstAabb2(lo, hi, p->m_aabbMin, p->m_aabbMax)) return true;
  }
  return false;
}

void BulletWorld::placeSensors() {
  for (auto& up : bodies_) {
    BodyRec& b = *up;
    if (!b.inWorld || (!b.kinematic && !b.body->isActive())) continue;
    const btTransform& T = b.body->getWorldTransform();
    // Wheels only look for trigger volumes: out of reach of any, their
    // sensors leave the world and cost nothing.
    bool sensing = !b.wheels.empty() && triggerNear(b);
    for (ColliderRec* c : b.members) {
      if (c->kind == Kind::Solid || !c->object) continue;
      btTransform W = T * c->local;
      if (c->kind == Kind::Wheel) {
        float travel = c->wheel->travel >= 0 ? c->wheel->travel : c->wheel->worldSuspensionDistance();
        W.setOrigin(W.getOrigin() - W.getBasis().getColumn(1) * travel);
        if (!sensing) {
          if (c->inWorld) removeObject(*c);
          continue;
        }
        c->object->setWorldTransform(W);
        if (!c->inWorld) {
          c->object->setInterpolationWorldTransform(W);
          addObject(*c, kWheel, kMaskWheel);
        }
        continue;
      }
      c->object->setWorldTransform(W);
    }
  }
}

void BulletWorld::writeBack(float dt) {
  for (auto& up : bodies_) {
    BodyRec& b = *up;
    if (!b.inWorld) continue;
    Rigidbody& rb = *b.rb;
    if (b.kinematic) {
      rb.setSimulatedState(Vec3{}, Vec3{}, false);
      for (WheelMount& m : b.wheels) m.wheel->spin = 0;
      continue;
    }
    btRigidBody& body = *b.body;
    if (!body.isActive()) {
      if (!rb.isSleeping()) rb.setSimulatedState(Vec3{}, Vec3{}, true);
      continue;
    }
    const btTransform& T = body.getWorldTransform();
    Quat r = toQuat(T.getRotation());
    rb.gameObject()->setWorldPoseSilently(toVec(T.getOrigin()) - r * b.com, r);
    rb.setSimulatedState(toVec(body.getLinearVelocity()), toVec(body.getAngularVelocity()), false);
    for (size_t i = 0; i < b.wheels.size(); ++i) {
      WheelCollider& w = *b.wheels[i].wheel;
      w.spinAngle = std::fmod(w.spinAngle + w.spin * dt * kRad2Deg, 360.0f);
      ColliderRec* ground = recAt(b.wheels[i].ground, b.wheels[i].groundChild);
      Collider* groundCollider = ground ? ground->collider : nullptr;
      if (w.groundCollider.get() != groundCollider) w.groundCollider = groundCollider;
    }
  }
}

ColliderRec* BulletWorld::recAt(const btCollisionObject* o, int child) const {
  if (!o) return nullptr;
  if (o->getUserIndex() == kTagCollider) return static_cast<ColliderRec*>(o->getUserPointer());
  if (o->getUserIndex() != kTagBody) return nullptr;
  const BodyRec* b = static_cast<const BodyRec*>(o->getUserPointer());
  if (b->solids.empty()) return nullptr;
  if (child >= 0 && child < static_cast<int>(b->solids.size())) return b->solids[child];
  return b->solids.front();
}

void BulletWorld::step(float dt) {
  if (dt <= 0) return;
  flush();
  stamps_.valid = false;
  // Objects that game code moves first, so the wheels see their ground's velocity.
  for (auto& b : bodies_)
    if (b->inWorld && b->kinematic) followKinematic(*b, dt);
  for (auto& c : colliders_)
    if (!c->body && c->inWorld) followLoose(*c, dt);
  for (auto& b : bodies_)
    if (b->inWorld && !b->kinematic) prepareDynamic(*b, dt);
  stamps_.valid = false;
  placeSensors();
  world_.stepSimulation(dt, 0, dt);
  writeBack(dt);
  collectAndDeliverEvents();
}

// ---- events ---------------------------------------------------------------------

void BulletWorld::classifyContact(ColliderRec* c0, ColliderRec* c1, const btManifoldPoint& pt) {
  if (!c0 || !c1 || c0 == c1) return;
  bool t0 = c0->kind != Kind::Solid, t1 = c1->kind != Kind::Solid;
  if (t0 || t1) {
    if (pt.getDistance() > 0) return;
    ColliderRec* trig = nullptr;
    ColliderRec* other = nullptr;
    if (t0 && t1) {
      // Of two sensors only a wheel in a trigger volume counts.
      if (c0->kind == Kind::Trigger && c1->kind == Kind::Wheel) trig = c0, other = c1;
      if (c1->kind == Kind::Trigger && c0->kind == Kind::Wheel) trig = c1, other = c0;
      if (!trig) return;
    } else {
      trig = t0 ? c0 : c1;
      other = t0 ? c1 : c0;
      if (trig->kind != Kind::Trigger) return;
    }
    if (trig->body && trig->body == other->body) return;
    newTriggers_.push_back({{trig->serial, other->serial}, {}});
  } else {
    if (pt.getDistance() > kTouchDistance) return;
    if (c0->body && c0->body == c1->body) return;
    newContacts_.push_back({{std::min(c0->serial, c1->serial), std::max(c0->serial, c1->serial)},
                            toVec((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f)});
  }
}

void BulletWorld::collectAndDeliverEvents() {
  newContacts_.clear();
  newTriggers_.clear();
  for (auto& b : bodies_) {
    b->onMovingSurface = false;
    for (const WheelMount& m : b->wheels)
      if (isMoving(m.ground)) b->onMovingSurface = true;
  }
  int manifolds = dispatcher_.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    int n = m->getNumContacts();
    if (n == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (o0->getUserIndex() == kTagBody && isMoving(o1))
      static_cast<BodyRec*>(o0->getUserPointer())->onMovingSurface = true;
    if (o1->getUserIndex() == kTagBody && isMoving(o0))
      static_cast<BodyRec*>(o1->getUserPointer())->onMovingSurface = true;
    if (!hasManyColliders(o0) && !hasManyColliders(o1)) {
      // One collider on each side: the deepest point speaks for the pair.
      int deepest = 0;
      for (int j = 1; j < n; ++j)
        if (m->getContactPoint(j).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = j;
      classifyContact(recAt(o0, -1), recAt(o1, -1), m->getContactPoint(deepest));
      continue;
    }
    for (int j = 0; j < n; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      classifyContact(recAt(o0, pt.m_index0), recAt(o1, pt.m_index1), pt);
    }
  }
  // Mostly the same pairs as last step, found in the same order: nothing to report.
  auto sameRaw = [](const std::vector<Touching>& a, const std::vector<Touching>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!(a[i].key == b[i].key)) return false;
    return true;
  };
  if (sameRaw(newContacts_, rawContacts_) && sameRaw(newTriggers_, rawTriggers_)) return;
  rawContacts_ = newContacts_;
  rawTriggers_ = newTriggers_;
  // Sorted by serials: a fixed order, whatever order Bullet found them in.
  auto byKey = [](const Touching& x, const Touching& y) {
    return x.key.a != y.key.a ? x.key.a < y.key.a : x.key.b < y.key.b;
  };
  auto sameKey = [](const Touching& x, const Touching& y) { return x.key == y.key; };
  for (auto* v : {&newContacts_, &newTriggers_}) {
    std::sort(v->begin(), v->end(), byKey);
    v->erase(std::unique(v->begin(), v->end(), sameKey), v->end());
  }

  enum class Ev { Touch, Enter, Exit };
  struct Event {
    Ev kind;
    Ref<Collider> self, other;
    Ref<GameObject> selfObject, bodyObject, otherObject;
    Vec3 point;
  };
  std::vector<Event> events;
  auto side = [&](Ev kind, ColliderRec* self, ColliderRec* other, Vec3 point) {
    Event e{kind,
            Ref<Collider>(self->collider),
            Ref<Collider>(other->collider),
            Ref<GameObject>(self->collider->gameObject()),
            nullptr,
            Ref<GameObject>(other->collider->gameObject()),
            point};
    if (self->body) e.bodyObject = Ref<GameObject>(self->body->rb->gameObject());
    events.push_back(std::move(e));
  };
  auto lookup = [&](uint64_t serial) -> ColliderRec* {
    auto it = bySerial_.find(serial);
    return it == bySerial_.end() ? nullptr : it->second;
  };
  /// Calls `fn` for the entries of `a` whose key `b` lacks (both sorted).
  auto missing = [&](const std::vector<Touching>& a, const std::vector<Touching>& b, auto&& fn) {
    size_t j = 0;
    for (const Touching& t : a) {
      while (j < b.size() && byKey(b[j], t)) ++j;
      if (j < b.size() && b[j].key == t.key) continue;
      fn(t);
    }
  };

  // Leaving first, then entering, then new touches. A collider that was
  // disabled leaves no exit behind: its pairs just end.
  missing(triggers_, newTriggers_, [&](const Touching& t) {
    ColliderRec* trig = lookup(t.key.a);
    ColliderRec* other = lookup(t.key.b);
    if (!trig || !other) return;
    side(Ev::Exit, trig, other, {});
    side(Ev::Exit, other, trig, {});
  });
  missing(newTriggers_, triggers_, [&](const Touching& t) {
    ColliderRec* trig = lookup(t.key.a);
    ColliderRec* other = lookup(t.key.b);
    side(Ev::Enter, trig, other, {});
    side(Ev::Enter, other, trig, {});
  });
  missing(newContacts_, contacts_, [&](const Touching& t) {
    ColliderRec* a = lookup(t.key.a);
    ColliderRec* b = lookup(t.key.b);
    side(Ev::Touch, a, b, t.point);
    side(Ev::Touch, b, a, t.point);
  });
  std::swap(contacts_, newContacts_);
  std::swap(triggers_, newTriggers_);

  for (Event& e : events) {
    auto call = [&](Component& c) {
      Collider* other = e.other.get();
      if (!other) return;
      switch (e.kind) {
        case Ev::Touch: {
          Collision col;
          col.collider = other;
          col.gameObject = e.otherObject.get();
          col.ownCollider = e.self.get();
          col.point = e.point;
          c.onCollisionEnter(col);
          break;
        }
        case Ev::Enter:
          c.onTriggerEnter(other);
          break;
        case Ev::Exit:
          c.onTriggerExit(other);
          break;
      }
    };
    GameObject* own = e.selfObject.get();
    GameObject* body = e.bodyObject.get();
    deliverTo(own, call);
    if (body && body != own) deliverTo(body, call);
  }
}

// ---- queries --------------------------------------------------------------------

bool BulletWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit) {
  flush();
  Vec3 d = direction.normalized();
  if (d.sqrLength() == 0 || maxDistance <= 0) return false;
  btVector3 from = bt(origin), to = bt(origin + d * maxDistance);
  RayHit r;
  if (!castRay(world_, from, to, kRay, kRayMask, nullptr, r)) return false;
  if (hit) {
    ColliderRec* rec = recAt(r.object, r.child);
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
