// The place round a level: the streets and blocks of a city car park, the
// quays and yards of a harbour. A place is a template of chunks, each made
// for one edge of a nominal lot; it is laid round the level's solid bounds
// (its ground and fences) when the level starts, so one place fits levels of
// every size. Scenery only: no colliders, nothing in the playable area, no
// part of the level object (so the fall limit and the contact rules never
// see it).
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

/// A box on the ground plane, world metres.
struct PlaceBounds {
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  bool valid = false;
  void add(Vec3 p);
  bool contains(float x, float z) const { return valid && x > minX && x < maxX && z > minZ && z < maxZ; }
};

/// The world box (x and z) of every solid collider under `root`: a level's ground, fences and walls.
PlaceBounds solidBounds(GameObject& root);

/// Where one chunk of a place stands: at an edge of the bounds, turned so its
/// +z points away from the lot, its authored position an offset in that edge's
/// frame (x along the edge, z outward).
class PlaceAnchor : public Component {
  QV_COMPONENT(PlaceAnchor)
 public:
  std::string edge = "north";  ///< "north" (+z), "east" (+x), "south" or "west"
  float along = 0;             ///< -1 the edge's start, 0 its middle, 1 its end (the next edge's corner)
  bool stretch = false;        ///< scale along the edge so a chunk made for Place::sideLength_m spans it
};

/// The root of a place template: lays its anchored children round a box.
class Place : public Component {
  QV_COMPONENT(Place)
 public:
  float margin_m = 0;        ///< gap between the bounds and the chunks
  float sideLength_m = 60;   ///< the edge length the chunks are made for
  Vec3 around_m{30, 0, 30};  ///< half size of the box it surrounds when no level hands one (the showroom)

  void start() override;
  /// Puts every anchored child round `bounds` (once; later calls do nothing).
  void arrange(const PlaceBounds& bounds);
  bool arranged() const { return arranged_; }

 private:
  bool arranged_ = false;
};

/// In the driving scene: spawns the place of the current mode round the level
/// the level run spawned.
class LevelPlace : public Component {
  QV_COMPONENT(LevelPlace)
 public:
  std::vector<TemplateRef> places;  ///< by mode: [0] mode 1, [1] mode 2
  Ref<GameObject> spawned;          ///< the place of this run, once started

  void start() override;
};

}  // namespace qv
