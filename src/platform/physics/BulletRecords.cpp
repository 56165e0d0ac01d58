/*
 * Turns the game's Rigidbody and Collider components into Bullet objects and keeps the two in
 * step. Most notifications (added, changed, moved) only set dirty flags and fill queues; flush()
 * then does the costly work in a fixed order: flipped triggers, reattaching, rebuilds with
 * settings and teleports, loose colliders, and last the list of kinematic bodies. A stage may
 * raise flags that a later one reads, so the order matters. Records are owned here, while Bullet,
 * the components and the queues hold raw pointers to them, so a record has to leave all of those
 * before it is freed. Lists are kept or sorted by serial, so equal inputs reach Bullet in equal
 * order.
 */
#include "platform/physics/BulletRecords.h"

#include <algorithm>
#include <iterator>

namespace qv::bullet {

void BulletRecords::addBody(Rigidbody* rb) {
  if (!rb || find(rb)) return;
  auto rec = std::make_unique<BodyRec>();
  rec->serial = ++nextSerial_;
  rec->rb = rb;
  rb->worldHandle = rec.get();
  bodyOf_[rb] = rec.get();
  rec->slot = bodies_.size();
  // slots_ and bodies_ grow together, so `slot` indexes both. The slot's Bullet body stays null
  // until rebuild() makes it.
  slots_.push_back(BodySlot{nullptr, rb, false, false, 0, true});
  queueFlush(*rec);
  bodies_.push_back(std::move(rec));
  attachDirty_ = true;
  kinematicDirty_ = true;
}

// The members outlive the body: they lose their link to it here, and the next flush() finds them
// another body or places them on their own.
void BulletRecords::removeBody(Rigidbody* rb) {
  BodyRec* b = find(rb);
  if (!b) return;
  for (ColliderRec* c : b->members) {
    if (c->inWorld) removeObject(*c);
    c->body = nullptr;
    c->childIndex = -1;
  }
  if (b->inWorld) world_.removeRigidBody(b->body.get());
  rb->worldHandle = nullptr;
  bodyOf_.erase(rb);
  if (b->flushQueued) std::erase(dirtyBodies_, b);
  std::erase(onMoving_, b);
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(b->slot));
  // Runs while bodies_ still has its old indices: with slot 2 removed, the record at index 3 gets
  // slot 2, which matches slots_ already.
  for (size_t i = b->slot + 1; i < bodies_.size(); ++i) bodies_[i]->slot = i - 1;
  placeDirty_ = true;  // its colliders may stand on their own now
  kinematicDirty_ = true;
  // Frees the record, so everything that reads `b` has to stand above this.
  std::erase_if(bodies_, [b](const std::unique_ptr<BodyRec>& r) { return r.get() == b; });
  attachDirty_ = true;
}

void BulletRecords::addCollider(Collider* c) {
  if (!c || find(c)) return;
  auto rec = std::make_unique<ColliderRec>();
  rec->serial = ++nextSerial_;
  rec->collider = c;
  rec->wheel = dynamic_cast<WheelCollider*>(c);
  // Being a wheel wins over isTrigger: a wheel collider marked as a trigger is still kept as
  // Kind::Wheel.
  rec->kind = rec->wheel ? Kind::Wheel : c->isTrigger ? Kind::Trigger : Kind::Solid;
  c->worldHandle = rec.get();
  colliderOf_[c] = rec.get();
  bySerial_[rec->serial] = rec.get();
  // Appending keeps triggers_ in serial order, since a new record has the highest serial so far.
  if (rec->kind == Kind::Trigger) triggers_.push_back(rec.get());
  colliders_.push_back(std::move(rec));
  attachDirty_ = true;
  placeDirty_ = true;
}

void BulletRecords::removeCollider(Collider* c) {
  ColliderRec* rec = find(c);
  if (!rec) return;
  // detach() clears rec->body, so the next line then runs for a former member too, and no queue
  // keeps a pointer to the record.
  if (rec->body) detach(*rec);
  if (!rec->body) forgetLoose(*rec);
  if (rec->inWorld) removeObject(*rec);
  if (rec->kind == Kind::Trigger) std::erase(triggers_, rec);
  std::erase(flipped_, rec);
  c->worldHandle = nullptr;
  bySerial_.erase(rec->serial);
  colliderOf_.erase(c);
  std::erase_if(colliders_, [rec](const std::unique_ptr<ColliderRec>& r) { return r.get() == rec; });
}

void BulletRecords::bodyChanged(Rigidbody* rb) {
  BodyRec* b = find(rb);
  if (!b) return;
  queueFlush(*b);
  b->settingsDirty = true;
  // Switching between kinematic and dynamic changes the collision filter and whether triangle
  // shapes are allowed, so new settings alone are not enough.
  if (rb->isKinematic != b->kinematic) b->shapeDirty = true;
  // The child shapes are placed relative to the centre of mass, so a new centre moves them all.
  if (!rb->automaticCenterOfMass && !(rb->centerOfMass == b->com)) b->shapeDirty = true;
}

// Only noted here: teleport() reads the object's pose at the next flush(), so several moves before
// it cost one teleport.
void BulletRecords::bodyMoved(Rigidbody* rb) {
  if (BodyRec* b = find(rb)) {
    b->moved = true;
    queueFlush(*b);
  }
}

void BulletRecords::colliderChanged(Collider* c) {
  // Moving the body's own object moves the whole shape; only a collider on
  // a child placed anew changes the shape.
  ColliderRec* found = find(c);
  if (!found) return;
  ColliderRec& rec = *found;
  if (!rec.body) {
    // A loose collider follows its object at the next step.
    if (rec.inWorld) queueMove(rec);
    return;
  }
  BodyRec* b = rec.body;
  if (c->gameObject() != b->rb->gameObject()) {
    b->shapeDirty = true;
    queueFlush(*b);
  }
}

void BulletRecords::queueFlush(BodyRec& b) {
  if (b.flushQueued) return;
  b.flushQueued = true;
  dirtyBodies_.push_back(&b);
}

// The flag outlives the queue: takeMovedLoose() empties movedLoose_ but leaves moveQueued set, and
// the motion step reads it to tell a collider that moved from a mover standing still, then clears
// it.
void BulletRecords::queueMove(ColliderRec& c) {
  if (c.moveQueued) return;
  c.moveQueued = true;
  movedLoose_.push_back(&c);
}

// Counts watchers per ancestor, so colliders under one lift share a single entry. Each call counts
// up again, so forgetLoose() has to come between two placings of the same collider.
void BulletRecords::watchParents(ColliderRec& c) {
  for (const GameObject* p = c.collider->gameObject()->parent(); p; p = p->parent()) {
    Watch& w = watches_[p];
    if (w.watchers++ == 0) {
      w.object = Ref<GameObject>(const_cast<GameObject*>(p));
      w.version = p->transformVersion();
    }
    c.watchedParents.push_back(p);
  }
}

void BulletRecords::unwatchParents(ColliderRec& c) {
  // Goes by the ancestors noted when watching began, as the hierarchy may have changed since. The
  // pointers serve only as keys, and an entry may already be gone because checkWatchedParents()
  // dropped it with its object.
  for (const GameObject* p : c.watchedParents) {
    auto it = watches_.find(p);
    if (it != watches_.end() && --it->second.watchers <= 0) watches_.erase(it);
  }
  c.watchedParents.clear();
}

// Clears what only a collider without a body has: its watches, its place in the move queue and its
// mover status.
void BulletRecords::forgetLoose(ColliderRec& c) {
  unwatchParents(c);
  if (c.moveQueued) {
    std::erase(movedLoose_, &c);
    c.moveQueued = false;
  }
  if (c.mover) {
    std::erase(movers_, &c);
    c.mover = false;
  }
}

void BulletRecords::addMover(ColliderRec& c) {
  c.mover = true;
  // takeMovedLoose() merges movers_ without sorting it, so it has to stay in serial order.
  auto pos =
      std::lower_bound(movers_.begin(), movers_.end(), &c,
                       [](const ColliderRec* a, const ColliderRec* b) { return a->serial < b->serial; });
  movers_.insert(pos, &c);
}

/// Moving an object tells only its own components; the loose colliders below
/// a parent that moved are found here, by the parent's transform version.
void BulletRecords::checkWatchedParents() {
  const TypeInfo& colliderType = Collider::staticType();
  for (auto it = watches_.begin(); it != watches_.end();) {
    Watch& w = it->second;
    GameObject* o = w.object.get();
    if (!o) {
      // Gone; the colliders below it went with it or were moved away.
      it = watches_.erase(it);
      continue;
    }
    if (o->transformVersion() != w.version) {
      w.version = o->transformVersion();
      o->forEachDescendant(
          [&](GameObject* d) {
            for (const auto& comp : d->components()) {
              if (!comp->type().isA(colliderType)) continue;
              ColliderRec* rec = find(static_cast<const Collider*>(comp.get()));
              // Colliders of a body are left out, as they move with it. One found below two
              // changed ancestors is still queued once, thanks to queueMove()'s flag.
              if (rec && !rec->body && rec->inWorld) queueMove(*rec);
            }
          },
          false);
    }
    ++it;
  }
}

void BulletRecords::takeMovedLoose(std::vector<ColliderRec*>& out) {
  checkWatchedParents();
  out.clear();
  // The movers are kept by serial already: only the few queued this step
  // are sorted, then merged in (a mover may be queued as well).
  auto bySerial = [](const ColliderRec* a, const ColliderRec* b) { return a->serial < b->serial; };
  if (movedLoose_.empty()) {
    out.assign(movers_.begin(), movers_.end());
    return;
  }
  std::sort(movedLoose_.begin(), movedLoose_.end(), bySerial);
  out.reserve(movers_.size() + movedLoose_.size());
  std::merge(movers_.begin(), movers_.end(), movedLoose_.begin(), movedLoose_.end(), std::back_inserter(out),
             bySerial);
  movedLoose_.clear();
  // Serials are unique, so a mover that was also queued sits next to itself after the merge.
  // Movers 2, 5 and queued 5, 3: sorted to 3, 5, merged to 2, 3, 5, 5, and left as 2, 3, 5.
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Bodies and static colliders count only while in the world, triggers whether or not they are.
// Sleeping bodies are also counted as dynamic, moved statics also as static; loose wheels are not
// counted.
PhysicsCounts BulletRecords::counts() const {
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
  n.manifolds = world_.getDispatcher()->getNumManifolds();
  return n;
}

void BulletRecords::addObject(ColliderRec& c, int group, int mask) {
  // Remembered so that a collider can be taken out and added again with the same filter, as
  // happens when a static one becomes a mover.
  c.group = group;
  c.mask = mask;
  // The cast relies on ensureObject() making a btRigidBody for solids only, so `kind` may not
  // change while the object lives; flush() drops the object before it changes the kind.
  if (c.kind == Kind::Solid)
    world_.addRigidBody(static_cast<btRigidBody*>(c.object.get()), group, mask);
  else
    world_.addCollisionObject(c.object.get(), group, mask);
  c.inWorld = true;
}

void BulletRecords::removeObject(ColliderRec& c) {
  if (!c.inWorld) return;
  if (c.kind == Kind::Solid)
    world_.removeRigidBody(static_cast<btRigidBody*>(c.object.get()));
  else
    world_.removeCollisionObject(c.object.get());
  c.inWorld = false;
}

// Empties the Bullet world but keeps the records and their objects.
void BulletRecords::dropBulletObjects() {
  for (auto& c : colliders_) removeObject(*c);
  for (auto& b : bodies_) {
    if (b->inWorld) world_.removeRigidBody(b->body.get());
    b->inWorld = false;
  }
}

/// Takes a collider out of its body's shape; the body is rebuilt before it
/// is simulated again.
void BulletRecords::detach(ColliderRec& c) {
  BodyRec* b = c.body;
  std::erase(b->members, &c);
  // The body leaves the world at once because its compound holds only a raw pointer to this
  // collider's shape, which may be freed before the rebuild.
  if (b->inWorld) {
    world_.removeRigidBody(b->body.get());
    b->inWorld = false;
  }
  b->shapeDirty = true;
  queueFlush(*b);
  placeDirty_ = true;
  kinematicDirty_ = true;
  if (c.inWorld) removeObject(c);
  if (c.kind == Kind::Solid) c.object.reset();
  c.body = nullptr;
  c.childIndex = -1;
}

// The search starts at the object itself. A Rigidbody without a record is passed over, so its
// colliders go to the next recorded body further up.
BodyRec* BulletRecords::bodyFor(const GameObject* obj) const {
  for (const GameObject* o = obj; o; o = o->parent()) {
    if (Rigidbody* rb = o->getComponent<Rigidbody>())
      if (BodyRec* b = find(rb)) return b;
  }
  return nullptr;
}

void BulletRecords::ensureShape(ColliderRec& c, Vec3 s, bool allowTriangles) {
  if (c.shape && c.builtScale == s && c.builtTriangles == allowTriangles) return;
  BuiltShape built = buildColliderShape(*c.collider, s, allowTriangles, meshes_);
  c.shape = built.shape;
  c.volume = built.volume;
  c.builtScale = s;
  c.builtTriangles = allowTriangles;
  // The assignment above may have freed the old shape, so an existing object must be pointed at
  // the new one. A body's compound is not updated here; rebuild() makes a new one.
  if (c.object) c.object->setCollisionShape(c.shape.get());
}

void BulletRecords::ensureObject(ColliderRec& c) {
  if (c.object) return;
  if (c.kind == Kind::Solid) {
    // Mass 0 makes the body static in Bullet.
    btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, c.shape.get());
    ci.m_friction = kFriction;
    ci.m_restitution = 0;
    c.object = std::make_unique<btRigidBody>(ci);
  } else {
    c.object = std::make_unique<btCollisionObject>();
    c.object->setCollisionShape(c.shape.get());
    c.object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // Bullet skips pairs in which both sides are inactive, so the volume stays active to keep
    // meeting bodies that fell asleep inside it.
    c.object->forceActivationState(DISABLE_DEACTIVATION);
  }
  // The index tells which kind of record the user pointer leads to, so code that starts from a
  // Bullet object must check it before casting.
  c.object->setUserIndex(kTagCollider);
  c.object->setUserPointer(&c);
}

/// Re-assigns every collider to the nearest body above it.
void BulletRecords::reattach() {
  attachDirty_ = false;
  for (auto& up : colliders_) {
    ColliderRec& c = *up;
    BodyRec* nb = bodyFor(c.collider->gameObject());
    if (nb == c.body) continue;
    if (c.body) detach(c);
    forgetLoose(c);
    if (c.inWorld) removeObject(c);
    // Inside a body a solid is only a child shape, and outside it placeLoose() makes a fresh
    // object. Triggers and wheels keep theirs either way.
    if (c.kind == Kind::Solid) c.object.reset();
    c.body = nb;
    if (nb) {
      // Members stay in serial order, so the order of child shapes does not depend on when each
      // collider was attached.
      auto pos =
          std::lower_bound(nb->members.begin(), nb->members.end(), &c,
                           [](const ColliderRec* a, const ColliderRec* b) { return a->serial < b->serial; });
      nb->members.insert(pos, &c);
      nb->shapeDirty = true;
      queueFlush(*nb);
    } else {
      placeDirty_ = true;
    }
  }
}

/// A collider without a body: a static solid, a trigger volume or a loose wheel.
void BulletRecords::placeLoose(ColliderRec& c) {
  GameObject& o = *c.collider->gameObject();
  // Trigger volumes stay convex so that "inside" is a volume, not a surface.
  ensureShape(c, absScale(o.lossyScale()), c.kind == Kind::Solid);
  ensureObject(c);
  btTransform T = colliderPose(o, c.collider->center);
  // The pose is set before the object is added, so the broadphase files it in the right place.
  c.object->setWorldTransform(T);
  c.object->setInterpolationWorldTransform(T);
  c.stamp = chainStamp(&o);
  // Starts as a plain static; followLoose() makes it a mover the first time its object moves.
  c.mover = false;
  if (c.kind == Kind::Solid)
    addObject(c, kStatic, kMaskStatic);
  else if (c.kind == Kind::Trigger)
    addObject(c, kTrigger, kMaskTrigger);
  else
    addObject(c, kWheel, kMaskWheel);
  watchParents(c);
}

// ---- bodies ----

void BulletRecords::rebuild(BodyRec& b) {
  Rigidbody& rb = *b.rb;
  GameObject& obj = *rb.gameObject();
  // Bullet takes the filter group and mask when a body is added, so it leaves the world here and
  // joins again once all is set.
  if (b.inWorld) {
    world_.removeRigidBody(b.body.get());
    b.inWorld = false;
  }
  b.kinematic = rb.isKinematic;
  kinematicDirty_ = true;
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
    // Child poses undo only the body's position and rotation. Scale is built into the shapes
    // instead: with an unrotated body at x = 10, a collider at world x = 12 gets pos.x = 2.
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
    // Average of the solids' positions weighted by volume: volume 1 at x = 0 and volume 3 at x = 4
    // give 12 / 4 = 3. Triggers and wheels do not count, and without any volume the centre is the
    // object's origin.
    b.com = volume > 0 ? weighted / volume : Vec3{};
    rb.centerOfMass = b.com;
  } else {
    b.com = rb.centerOfMass;
  }

  b.solids.clear();
  for (size_t i = 0; i < solids.size(); ++i) {
    // The compound gets its children in this same order, so childIndex is also Bullet's child
    // number.
    solids[i].c->childIndex = static_cast<int>(i);
    b.solids.push_back(solids[i].c);
  }
  std::shared_ptr<btCollisionShape> shape;
  // A plain shape has no child transform, so it must sit on the centre of mass (within 1e-5) and
  // be unrotated. With an automatic centre a lone solid meets the first condition even when it is
  // offset from the object.
  if (solids.size() == 1 && (solids[0].pos - b.com).sqrLength() < 1e-10f &&
      angleBetween(solids[0].rot, Quat{}) < 1e-3f) {
    // Plain shapes are cheaper to collide, and only convex ones are swept.
    shape = solids[0].c->shape;
  } else {
    auto compound =
        std::make_shared<btCompoundShape>(false, static_cast<int>(std::max<size_t>(1, solids.size())));
    // The compound does not own its children; the collider records keep those shapes alive.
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
  slots_[b.slot].wheeled = false;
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
      slots_[b.slot].wheeled = true;
    }
  }

  // Bullet's origin of a body is its centre of mass, not the object's origin. An unrotated object
  // at y = 1 with com.y = 0.5 gives a body at y = 1.5, and writeBack() subtracts the 0.5 again.
  btTransform T(bt(Ro), bt(Po + Ro * b.com));
  if (!b.body) {
    btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shape.get());
    b.body = std::make_unique<btRigidBody>(ci);
    b.body->setUserIndex(kTagBody);
    b.body->setUserPointer(&b);
    slots_[b.slot].body = b.body.get();
  } else {
    b.body->setCollisionShape(shape.get());
  }
  // Stored only after the body points at the new shape, since this may free the previous one.
  b.shape = shape;
  b.body->setWorldTransform(T);
  b.body->setInterpolationWorldTransform(T);
  // Has to follow the new shape, from which the inertia is computed, and precede addRigidBody,
  // which reads the static and kinematic flags.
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
  // The new build already has the current settings and pose, so flush() skips both for a body it
  // rebuilt.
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

// Needs b.body to exist with its final shape, as inertia and sweep sizes come from it.
void BulletRecords::applySettings(BodyRec& b) {
  markAwake(b);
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
    // Bullet takes mass 0 as static, so a dynamic body gets at least 0.001.
    float m = std::max(rb.mass, 1e-3f);
    btVector3 inertia;
    body.getCollisionShape()->calculateLocalInertia(m, inertia);
    body.setMassProps(m, inertia);
    // Without this flag, addRigidBody would replace the zero gravity set below with the world's
    // own.
    body.setFlags((body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY) |
                  (rb.useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY));
    body.setGravity(rb.useGravity ? btVector3(0, -kGravity, 0) : btVector3(0, 0, 0));
    // Taken from the component, so a rebuilt body goes on with the velocity it had.
    body.setLinearVelocity(bt(rb.velocity()));
    body.setAngularVelocity(bt(rb.angularVelocity()));
    // Left over from being kinematic. Bullet's ordinary state changes do not leave
    // DISABLE_DEACTIVATION, so it has to be forced or the body would never sleep.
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
  // Sizes come from the thinnest half extent: a box 0.2 thick has 0.1, so it is swept once it
  // moves more than 0.01 in a step, with a sphere of radius 0.08. The 0.01 floor above keeps the
  // threshold from reaching 0, which turns sweeping off.
  body.setCcdMotionThreshold(b.kinematic ? 0 : smallest * 0.1f);
  body.setCcdSweptSphereRadius(smallest * 0.8f);
  // Keeps the raw mass, not the clamped one: the step compares it with rb.mass, and a mass of 0
  // would otherwise look changed every time.
  b.appliedMass = rb.mass;
  b.appliedGravity = rb.useGravity;
  b.settingsDirty = false;
}

// Once marked, the body is passed over by its slot alone, on mass, gravity and Bullet's active
// flag. So anything else that would need per-step work (wheels, a parent or carrier, a waiting
// push) rules it out.
void BulletRecords::markAsleepIfIdle(BodyRec& b) {
  const Rigidbody& rb = *b.rb;
  if (!b.wheels.empty() || rb.gameObject()->parent() || b.carrier || !(rb.pendingForce == Vec3{}) ||
      !(rb.pendingTorque == Vec3{}) || rb.mass != b.appliedMass || rb.useGravity != b.appliedGravity)
    return;
  BodySlot& s = slots_[b.slot];
  s.asleep = true;
  s.appliedMass = b.appliedMass;
  s.appliedGravity = b.appliedGravity;
}

void BulletRecords::teleport(BodyRec& b) {
  markAwake(b);
  b.moved = false;
  if (b.kinematic) return;  // kinematic bodies follow their object every step
  GameObject& obj = *b.rb->gameObject();
  // Scale is part of the shapes, so a new one needs a full rebuild, which also sets the pose.
  if (!(obj.lossyScale() == b.builtScale)) {
    rebuild(b);
    return;
  }
  Quat r = obj.rotation();
  btTransform T(bt(r), bt(obj.position() + r * b.com));
  b.body->setWorldTransform(T);
  // Both poses are set, so the jump is not taken for motion.
  b.body->setInterpolationWorldTransform(T);
  b.body->activate(true);
  if (b.inWorld) world_.updateSingleAabb(b.body.get());
  // The parent's pose is noted afresh: its motion up to now is already in the new placement and
  // must not carry the body again.
  b.carrier = obj.parent();
  if (b.carrier) {
    b.carrierStamp = chainStamp(b.carrier);
    b.carrierPos = b.carrier->position();
    b.carrierRot = b.carrier->rotation();
  }
  b.carriedLin.setZero();
  b.carriedAng.setZero();
}

// Only queued: flush() compares the kind with isTrigger, so flipping back before then costs
// nothing.
void BulletRecords::triggerChanged(Collider* c) {
  ColliderRec* rec = find(c);
  if (!rec || rec->kind == Kind::Wheel) return;
  if (std::find(flipped_.begin(), flipped_.end(), rec) == flipped_.end()) flipped_.push_back(rec);
}

void BulletRecords::flush() {
  if (!flipped_.empty()) {
    // Turned into a trigger volume or back since the collider was enabled.
    std::sort(flipped_.begin(), flipped_.end(),
              [](const ColliderRec* a, const ColliderRec* b) { return a->serial < b->serial; });
    for (ColliderRec* cp : flipped_) {
      ColliderRec& c = *cp;
      if ((c.kind == Kind::Trigger) == c.collider->isTrigger) continue;  // flipped back
      BodyRec* b = c.body;
      // Must run under the old kind, because removeObject() picks the Bullet call by it.
      if (b) detach(c);
      if (!b) forgetLoose(c);
      if (c.inWorld) removeObject(c);
      c.object.reset();
      if (c.kind == Kind::Trigger) std::erase(triggers_, &c);
      c.kind = c.collider->isTrigger ? Kind::Trigger : Kind::Solid;
      if (c.kind == Kind::Trigger) {
        auto pos = std::lower_bound(
            triggers_.begin(), triggers_.end(), &c,
            [](const ColliderRec* x, const ColliderRec* y) { return x->serial < y->serial; });
        triggers_.insert(pos, &c);
      }
      placeDirty_ = true;
      if (b) {
        // detach() cleared the link and already queued the rebuild. Putting the collider back here
        // lets reattach() see nothing to do if the nearest body is still the same.
        c.body = b;
        auto pos = std::lower_bound(
            b->members.begin(), b->members.end(), &c,
            [](const ColliderRec* x, const ColliderRec* y) { return x->serial < y->serial; });
        b->members.insert(pos, &c);
      }
    }
    flipped_.clear();
  }
  // Before the bodies are flushed, because reattaching queues those whose members changed.
  if (attachDirty_) reattach();
  if (!dirtyBodies_.empty()) {
    // In the order the bodies came, as Bullet is handed them.
    std::sort(dirtyBodies_.begin(), dirtyBodies_.end(),
              [](const BodyRec* a, const BodyRec* b) { return a->serial < b->serial; });
    std::vector<BodyRec*> batch;
    // The loop walks its own list, so a body queued meanwhile goes into the emptied dirtyBodies_
    // and waits for the next flush.
    batch.swap(dirtyBodies_);
    for (BodyRec* bp : batch) {
      BodyRec& b = *bp;
      b.flushQueued = false;
      if (b.shapeDirty) {
        rebuild(b);
        continue;
      }
      if (b.settingsDirty) applySettings(b);
      if (b.moved) teleport(b);
    }
  }
  // Needs the body links settled above, as only colliders without a body that are not yet in the
  // world are placed.
  if (placeDirty_) {
    placeDirty_ = false;
    for (auto& up : colliders_)
      if (!up->body && !up->inWorld) placeLoose(*up);
  }
  // Last, because rebuilds change both inWorld and `kinematic`. The list follows the order of
  // bodies_.
  if (kinematicDirty_) {
    kinematicDirty_ = false;
    kinematic_.clear();
    for (auto& b : bodies_)
      if (b->inWorld && b->kinematic) kinematic_.push_back(b.get());
  }
}

}  // namespace qv::bullet
