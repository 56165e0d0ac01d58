/*
 * Lays a template of scenery chunks round a box on the ground plane. LevelPlace picks the place
 * for the current mode, finds the spawned level among the runtime's roots, measures it with
 * solidBounds and hands the box to Place::arrange. A place that was handed no box arranges itself
 * from its own start. The layout may run only once, because arrange reads each chunk's authored
 * pose and overwrites it: a second pass would take placed poses for offsets.
 */
#include "game/place/Place.h"

#include <algorithm>
#include <cmath>

#include "game/levelrun/GameManager.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"
#include "session/PlaySelection.h"

namespace qv {

QV_DEFINE_COMPONENT(PlaceAnchor, Component)
void PlaceAnchor::reflect(ClassBuilder<PlaceAnchor>& r) {
  r.field("edge", &PlaceAnchor::edge)
      .field("along", &PlaceAnchor::along, range(-1, 1))
      .field("stretch", &PlaceAnchor::stretch);
}

QV_DEFINE_COMPONENT(Place, Component)
void Place::reflect(ClassBuilder<Place>& r) {
  r.field("margin_m", &Place::margin_m, unit("m"), min(0))
      .field("sideLength_m", &Place::sideLength_m, unit("m"), min(1))
      .field("around_m", &Place::around_m, unit("m"), min(0));
}

QV_DEFINE_COMPONENT(LevelPlace, Component)
void LevelPlace::reflect(ClassBuilder<LevelPlace>& r) {
  r.field("places", &LevelPlace::places).field("spawned", &LevelPlace::spawned);
}

// The first point sets both ends of each range; widening from the zero defaults would pull the
// world origin into the box.
void PlaceBounds::add(Vec3 p) {
  if (!valid) {
    minX = maxX = p.x;
    minZ = maxZ = p.z;
    valid = true;
    return;
  }
  minX = std::min(minX, p.x);
  maxX = std::max(maxX, p.x);
  minZ = std::min(minZ, p.z);
  maxZ = std::max(maxZ, p.z);
}

namespace {

/// Half the local box a collider fills round its centre.
Vec3 halfSizeOf(const Collider& c) {
  if (auto* b = dynamic_cast<const BoxCollider*>(&c)) return b->size * 0.5f;
  if (auto* m = dynamic_cast<const MeshCollider*>(&c)) return m->size * 0.5f;
  if (auto* s = dynamic_cast<const SphereCollider*>(&c)) return Vec3::one() * s->radius;
  if (auto* y = dynamic_cast<const CylinderCollider*>(&c)) return {y->radius, y->height * 0.5f, y->radius};
  if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
    Vec3 half = Vec3::one() * k->radius;
    // The height is taken as the overall length, and the reach along the axis is at least the
    // radius: radius 1 with height 1 gives 1, not 0.5.
    const float along = std::max(k->radius, k->height * 0.5f);
    (k->direction == 0 ? half.x : k->direction == 2 ? half.z : half.y) = along;
    return half;
  }
  // Other collider types count as a unit cube.
  return Vec3::one() * 0.5f;
}

float edgeYaw(const std::string& edge) {
  if (edge == "east") return 90;
  if (edge == "south") return 180;
  if (edge == "west") return 270;
  return 0;
}

}  // namespace

PlaceBounds solidBounds(GameObject& root) {
  PlaceBounds b;
  root.forEachDescendant([&](GameObject* o) {
    for (auto& comp : o->components()) {
      auto* c = dynamic_cast<Collider*>(comp.get());
      // Triggers are left out so that a zone reaching past the ground does not push the scenery
      // outward.
      if (!c || c->isTrigger) continue;
      const Vec3 half = halfSizeOf(*c);
      // Bits 0, 1 and 2 of i pick the signs of x, y and z, so i = 5 is the corner (+x, -y, +z).
      // All eight are needed because on a turned object a different corner may lie outermost.
      for (int i = 0; i < 8; ++i)
        b.add(o->transformPoint(
            c->center + Vec3{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z}));
    }
  });
  return b;
}

void Place::start() {
  if (arranged_) return;
  // Nothing handed it a level: surround the box round where it stands.
  const Vec3 at = gameObject()->position();
  PlaceBounds b;
  b.add(at - around_m);
  b.add(at + around_m);
  arrange(b);
}

void Place::arrange(const PlaceBounds& bounds) {
  // Invalid bounds return before arranged_ is set, so a later call can still lay the place out.
  if (arranged_ || !bounds.valid) return;
  arranged_ = true;
  const Vec3 centre{(bounds.minX + bounds.maxX) * 0.5f, gameObject()->position().y,
                    (bounds.minZ + bounds.maxZ) * 0.5f};
  const float halfX = (bounds.maxX - bounds.minX) * 0.5f;
  const float halfZ = (bounds.maxZ - bounds.minZ) * 0.5f;
  GameObject* root = gameObject();
  for (int i = 0; i < root->childCount(); ++i) {
    GameObject* chunk = root->child(i);
    auto* anchor = chunk->getComponent<PlaceAnchor>();
    if (!anchor) continue;
    const float yaw = edgeYaw(anchor->edge);
    const bool acrossX = anchor->edge == "north" || anchor->edge == "south";
    const float halfAlong = acrossX ? halfX : halfZ;
    const float halfOut = acrossX ? halfZ : halfX;
    // A 90 m edge with chunks made for 60 m gives s = 1.5. The same factor goes on offset.x below,
    // so chunks side by side still meet.
    const float s = anchor->stretch ? 2.0f * halfAlong / sideLength_m : 1.0f;
    const Quat turn = Quat::euler(0, yaw, 0);
    // The authored pose is an offset in the edge's frame.
    const Vec3 offset = chunk->localPosition();
    // For a box of x 0..40 and z 0..90 with margin 2, an east chunk at along 1 with no offset gets
    // local x 45 and z 22. Turned by 90 degrees and added to the centre (20, 45), it stands at x
    // 42, z 0, beside the south corner.
    const Vec3 local{anchor->along * halfAlong + offset.x * s, offset.y, halfOut + margin_m + offset.z};
    Vec3 scale = chunk->localScale();
    scale.x *= s;
    chunk->setLocalScale(scale);
    chunk->setPositionAndRotation(centre + turn * local, turn * chunk->localRotation());
  }
}

void LevelPlace::start() {
  const int mode = PlaySelection::_current_mode;
  // Modes and levels count from 1, so mode 1 reads places[0]; a mode with no place set gets no
  // scenery.
  if (mode < 1 || mode > static_cast<int>(places.size()) || !places[mode - 1]) return;
  GameManager* run = GameManager::_instance;
  if (!run) return;
  // The level the run spawned is the root named as its template's root.
  const auto& levels = run->levelsOfCurrentMode();
  const int level = PlaySelection::_current_level;
  if (level < 1 || level > static_cast<int>(levels.size()) || !levels[level - 1]) return;
  const std::string& levelName = levels[level - 1].root->name;
  Runtime& rt = runtime();
  GameObject* levelRoot = nullptr;
  for (const auto& r : rt.roots())
    if (r->name == levelName) levelRoot = r.get();
  // The run must have spawned its level before this start, or there is nothing to measure and no
  // place appears.
  if (!levelRoot) return;
  GameObject* place = rt.instantiate(places[mode - 1]);
  spawned = place;
  if (auto* p = place->getComponent<Place>()) p->arrange(solidBounds(*levelRoot));
}

}  // namespace qv
