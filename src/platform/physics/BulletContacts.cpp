/*
 * Turns Bullet's contact manifolds into touch and trigger events and delivers them to components.
 * In each step collectContacts walks the manifolds, classifies their points and feeds the pairs to
 * ContactEvents; the changes drawn from those pairs later go to deliverContacts, which runs the
 * callbacks. RestingManifolds remembers the pairs of the last step and of this one, so a manifold
 * asleep on both sides is replayed instead of classified again. Its begin() must run once before
 * the last() and keep() calls of a step, since it swaps the two buffers.
 */
#include "platform/physics/BulletContacts.h"

#include <string>

#include "platform/core/Runtime.h"

namespace qv::bullet {

namespace {

/// Contact points closer than this count as touching (m).
constexpr float kTouchDistance = 0.005f;

// Without a runtime the error is dropped.
void reportError(const std::string& where, const std::exception& e) {
  if (Runtime::exists()) runtime().reportError(where, e);
}

/// Sends one contact or trigger callback to every enabled behaviour on `obj`.
template <class F>
void deliverTo(GameObject* obj, F&& call) {
  if (!obj || obj->isDestroyed()) return;
  // Works from a list of references taken beforehand, because a callback may add or destroy
  // components while the loop runs. Each one is checked again just before its call.
  std::vector<Ref<Component>> targets;
  targets.reserve(obj->components().size());
  for (const auto& c : obj->components()) targets.emplace_back(c.get());
  for (Ref<Component>& t : targets) {
    Component* c = t.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    // Caught per component, so one that throws does not keep the rest from being called.
    try {
      call(*c);
    } catch (const std::exception& e) {
      reportError(c->type().name + " contact callback on " + c->name(), e);
    }
  }
}

using Found = RestingManifolds::Found;

// Appends at most one pair for the point. In a trigger pair the trigger's serial comes first; a
// solid pair keeps the order given.
void classifyContact(const ColliderRec* c0, const ColliderRec* c1, const btManifoldPoint& pt,
                     std::vector<Found>& events) {
  if (!c0 || !c1 || c0 == c1) return;
  bool t0 = c0->kind != Kind::Solid, t1 = c1->kind != Kind::Solid;
  if (t0 || t1) {
    // Sensors need real overlap, whereas solids below still count as touching across a gap of up
    // to 5 mm.
    if (pt.getDistance() > 0) return;
    const ColliderRec* trig = nullptr;
    const ColliderRec* other = nullptr;
    if (t0 && t1) {
      // Of two sensors only a wheel in a trigger volume counts.
      if (c0->kind == Kind::Trigger && c1->kind == Kind::Wheel) trig = c0, other = c1;
      if (c1->kind == Kind::Trigger && c0->kind == Kind::Wheel) trig = c1, other = c0;
      if (!trig) return;
    } else {
      trig = t0 ? c0 : c1;
      other = t0 ? c1 : c0;
      // A sensor that is not a trigger, such as a wheel, gives no event against a solid.
      if (trig->kind != Kind::Trigger) return;
    }
    // Colliders of one body do not report each other. The null test comes first so that two
    // colliders without a body are not taken for one body.
    if (trig->body && trig->body == other->body) return;
    events.push_back({true, trig->serial, other->serial, {}});
  } else {
    if (pt.getDistance() > kTouchDistance) return;
    if (c0->body && c0->body == c1->body) return;
    // The point reported is midway between the two surfaces.
    events.push_back(
        {false, c0->serial, c1->serial, toVec((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f)});
  }
}

}  // namespace

void RestingManifolds::begin() {
  // Last step's lists become the ones last() reads, and the older pair is emptied for reuse.
  cur_ = 1 - cur_;
  entries_[cur_].clear();
  found_[cur_].clear();
  // The tag stays within 1 to 2^30, so it cannot overflow; last() steps back over the same wrap.
  tag_ = tag_ >= (1 << 30) ? 1 : tag_ + 1;
}

const RestingManifolds::Entry* RestingManifolds::last(const btPersistentManifold& m) const {
  int prevTag = tag_ == 1 ? (1 << 30) : tag_ - 1;
  const std::vector<Entry>& prev = entries_[1 - cur_];
  // The manifold carries its entry number plus one and the tag of the step that wrote it. A zero
  // number or a tag from any other step means there is no entry to trust.
  if (m.m_companionIdB != prevTag || m.m_companionIdA <= 0 ||
      static_cast<size_t>(m.m_companionIdA) > prev.size())
    return nullptr;
  const Entry& e = prev[static_cast<size_t>(m.m_companionIdA - 1)];
  // Bullet reuses manifold memory, so the bodies and the contact count must match as well.
  if (e.o0 != m.getBody0() || e.o1 != m.getBody1() || e.contacts != m.getNumContacts()) return nullptr;
  return &e;
}

// Copies the pairs to the end of this step's list, so `found` must not point into that list, which
// may reallocate as it grows.
void RestingManifolds::keep(btPersistentManifold& m, bool resting, const Found* found, uint32_t count) {
  std::vector<Found>& f = found_[cur_];
  std::vector<Entry>& e = entries_[cur_];
  e.push_back(
      {m.getBody0(), m.getBody1(), m.getNumContacts(), resting, static_cast<uint32_t>(f.size()), count});
  f.insert(f.end(), found, found + count);
  // Taken after the push, so it is the index plus one: the first entry gets 1.
  m.m_companionIdA = static_cast<int>(e.size());
  m.m_companionIdB = tag_;
}

void collectContacts(const BulletRecords& records, btDispatcher& dispatcher, ContactEvents& events,
                     RestingManifolds& resting,
                     const std::function<void(const btPersistentManifold&)>& awake) {
  resting.begin();
  std::vector<Found> found;
  auto hand = [&](const Found* f, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      if (f[i].trigger)
        events.addTrigger(f[i].a, f[i].b);
      else
        events.addContact(f[i].a, f[i].b, f[i].point);
    }
  };
  int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    int n = m->getNumContacts();
    // An empty manifold is not kept, so its stamp goes stale and the next step with points
    // classifies it afresh.
    if (n == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    // Bullet only updates a manifold with an awake side (static objects
    // count as asleep). Asleep on both sides before and after this step, it
    // holds what it held: the same pairs as last step.
    const bool restsNow = !o0->isActive() && !o1->isActive();
    if (restsNow) {
      // The entry must have been resting too: in the step where a pair falls asleep its points may
      // just have changed, so it is classified once more.
      if (const RestingManifolds::Entry* e = resting.last(*m); e && e->resting) {
        const Found* f = resting.lastFound(*e);
        hand(f, e->count);
        resting.keep(*m, true, f, e->count);
        continue;
      }
    }
    if (!restsNow) awake(*m);
    found.clear();
    // With several colliders on a side, each point can belong to a different pair, so the other
    // branch classifies every point by its own child index.
    if (!BulletRecords::hasManyColliders(o0) && !BulletRecords::hasManyColliders(o1)) {
      // One collider on each side: the deepest point speaks for the pair.
      int deepest = 0;
      for (int j = 1; j < n; ++j)
        if (m->getContactPoint(j).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = j;
      classifyContact(records.recAt(o0, -1), records.recAt(o1, -1), m->getContactPoint(deepest), found);
    } else {
      for (int j = 0; j < n; ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        classifyContact(records.recAt(o0, pt.m_index0), records.recAt(o1, pt.m_index1), pt, found);
      }
    }
    hand(found.data(), static_cast<uint32_t>(found.size()));
    resting.keep(*m, restsNow, found.data(), static_cast<uint32_t>(found.size()));
  }
}

// Works in two passes: the first resolves serials into references, the second runs the callbacks.
void deliverContacts(const BulletRecords& records, const std::vector<ContactEvents::Change>& changes) {
  if (changes.empty()) return;
  using EventKind = ContactEvents::Kind;
  // Everything is looked up before the first callback runs: a callback may
  // disable colliders, which drops their records.
  struct Event {
    EventKind kind;
    Ref<Collider> self, other;
    Ref<GameObject> selfObject, bodyObject, otherObject;
    Vec3 point;
  };
  std::vector<Event> events;
  auto side = [&](EventKind kind, const ColliderRec* self, const ColliderRec* other, Vec3 point) {
    Event e{kind,
            Ref<Collider>(self->collider),
            Ref<Collider>(other->collider),
            Ref<GameObject>(self->collider->gameObject()),
            nullptr,
            Ref<GameObject>(other->collider->gameObject()),
            point};
    // Stays empty for a collider without a body.
    if (self->body) e.bodyObject = Ref<GameObject>(self->body->rb->gameObject());
    events.push_back(std::move(e));
  };
  for (const ContactEvents::Change& ch : changes) {
    const ColliderRec* a = records.bySerial(ch.pair.a);
    const ColliderRec* b = records.bySerial(ch.pair.b);
    if (!a || !b) continue;  // a collider that has gone
    // Each side gets its own event, with itself as self and the other collider as the argument.
    side(ch.kind, a, b, ch.point);
    side(ch.kind, b, a, ch.point);
  }

  for (Event& e : events) {
    auto call = [&](Component& c) {
      Collider* other = e.other.get();
      // An earlier callback may have destroyed the other collider.
      if (!other) return;
      switch (e.kind) {
        case EventKind::Touch: {
          Collision col;
          col.collider = other;
          col.gameObject = e.otherObject.get();
          col.ownCollider = e.self.get();
          col.point = e.point;
          c.onCollisionEnter(col);
          break;
        }
        case EventKind::Enter:
          c.onTriggerEnter(other);
          break;
        case EventKind::Exit:
          c.onTriggerExit(other);
          break;
      }
    };
    GameObject* own = e.selfObject.get();
    GameObject* body = e.bodyObject.get();
    deliverTo(own, call);
    // A collider on a child object also notifies the object that holds the body; the comparison
    // prevents a double call when they are the same.
    if (body && body != own) deliverTo(body, call);
  }
}

}  // namespace qv::bullet
