// The places round the levels: every level of each mode is surrounded by its
// mode's place, laid outside its fences and ground, with nothing solid and
// nothing in the level; a place fits a lot of any size; the showroom stands
// in the city.
#include "game/place/Place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/Physics.h"
#include "platform/render/Model.h"
#include "platform/render/Render.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

/// A box on the ground plane, from what a test reads itself.
struct Rect {
  float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
  void add(Vec3 p) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
  }
  bool empty() const { return x0 > x1; }
  /// The interiors overlap (touching edges do not count), to a centimetre.
  bool overlaps(const Rect& o) const {
    const float e = 0.01f;
    return x0 < o.x1 - e && o.x0 < x1 - e && z0 < o.z1 - e && o.z0 < z1 - e;
  }
};

std::string describe(const Rect& r) {
  return "x " + std::to_string(r.x0) + ".." + std::to_string(r.x1) + ", z " + std::to_string(r.z0) + ".." +
         std::to_string(r.z1);
}

/// The corners of a box collider's box, world.
void addBox(Rect& r, const GameObject& o, Vec3 center, Vec3 size) {
  for (int i = 0; i < 8; ++i)
    r.add(o.transformPoint(
        center + Vec3{i & 1 ? size.x : -size.x, i & 2 ? size.y : -size.y, i & 4 ? size.z : -size.z} * 0.5f));
}

class Places : public GameFixture {
 protected:
  /// Where everything a renderer of the model draws lies, world: every vertex.
  Rect drawn(GameObject& o, float* top_y = nullptr) {
    Rect r;
    auto* mr = o.getComponent<MeshRenderer>();
    if (!mr || mr->model.empty()) return r;
    auto model = game->content().model(mr->model);
    EXPECT_TRUE(model) << mr->model;
    if (!model) return r;
    int node = mr->node.empty() ? -1 : model->findNode(mr->node);
    EXPECT_TRUE(mr->node.empty() || node >= 0) << mr->model << " has no node " << mr->node;
    for (const ModelDraw& d : model->draws(node))
      for (const ModelVertex& v : model->primitives[d.primitive].vertices) {
        Vec3 p = o.transformPoint(mr->center + scale(mr->size, d.transform.transformPoint(v.position)));
        r.add(p);
        if (top_y) *top_y = std::max(*top_y, p.y);
      }
    return r;
  }

  GameObject* placeOfRun() {
    for (const auto& root : rt().roots())
      if (auto* lp = root->getComponent<LevelPlace>()) return lp->spawned.get();
    return nullptr;
  }

  /// The fenced area and the lot's ground, read from the level's pieces.
  static Rect fencedArea(GameObject& level, Rect* ground) {
    Rect fences;
    level.forEachDescendant([&](GameObject* o) {
      auto* box = o->getComponent<BoxCollider>();
      if (!box) return;
      if (o->name.rfind("fence", 0) == 0) addBox(fences, *o, box->center, box->size);
      if (o->name.find("ground") != std::string::npos) addBox(*ground, *o, box->center, box->size);
    });
    return fences;
  }

  /// Every collider and body under the place: there should be none, and
  /// none may reach into `area` whatever a designer adds.
  static void expectNothingSolidInside(GameObject& place, const Rect& area, const std::string& where) {
    place.forEachDescendant([&](GameObject* o) {
      EXPECT_EQ(o->getComponent<Rigidbody>(), nullptr) << where << ": " << o->name << " has a body";
      for (auto& c : o->components())
        if (auto* col = dynamic_cast<Collider*>(c.get())) {
          Rect r;
          auto* box = dynamic_cast<BoxCollider*>(col);
          addBox(r, *o, col->center, box ? box->size : Vec3::one());
          EXPECT_FALSE(r.overlaps(area))
              << where << ": a collider of " << o->name << " is in the fenced area";
        }
    });
  }
};

TEST_F(Places, EveryLevelOfEachModeStandsInItsModesPlaceOutsideItsFences) {
  struct Mode {
    int mode;
    const char* place;
    const char* prefix;
  } modes[] = {{1, "City", "Level_1_"}, {2, "Harbour", "Level_2_"}};
  for (const Mode& m : modes) {
    const int count = static_cast<int>(play(m.mode, 1).levelsOfCurrentMode().size());
    ASSERT_GE(count, 1);
    for (int level = 1; level <= count; ++level) {
      GameManager& gm = play(m.mode, level);
      const std::string where = std::string(m.prefix) + std::to_string(level);
      GameObject* levelRoot = find(gm.levelsOfCurrentMode()[level - 1].root->name);
      ASSERT_NE(levelRoot, nullptr) << where;
      GameObject* place = placeOfRun();
      ASSERT_NE(place, nullptr) << where << " has no place";
      EXPECT_EQ(place->name, m.place) << where;
      // Not part of the level: the fall limit and the contact rules never see it.
      for (GameObject* up = place; up; up = up->parent()) EXPECT_NE(up, levelRoot) << where;

      Rect ground;
      const Rect fenced = fencedArea(*levelRoot, &ground);
      ASSERT_FALSE(fenced.empty()) << where;
      ASSERT_FALSE(ground.empty()) << where;
      Rect lot = fenced;
      lot.add({ground.x0, 0, ground.z0});
      lot.add({ground.x1, 0, ground.z1});
      expectNothingSolidInside(*place, fenced, where);

      // Each chunk stands outside the lot; together they close all four sides.
      bool beyond[4] = {};  // +z, +x, -z, -x
      int chunks = 0;
      for (int i = 0; i < place->childCount(); ++i) {
        GameObject* chunk = place->child(i);
        float top = -1e30f;
        Rect r = drawn(*chunk, &top);
        if (r.empty()) continue;
        if (!chunk->getComponent<PlaceAnchor>()) {
          // The one unanchored part lies under everything: the far ground or the sea.
          EXPECT_LT(top, 0.0f) << where << ": " << chunk->name << " rises above the lot";
          continue;
        }
        ++chunks;
        EXPECT_FALSE(r.overlaps(lot)) << where << ": " << chunk->name << " (" << describe(r)
                                      << ") reaches into the lot (" << describe(lot) << ")";
        beyond[0] |= r.z0 >= lot.z1 - 0.01f && r.x0 < lot.x1 && r.x1 > lot.x0;
        beyond[1] |= r.x0 >= lot.x1 - 0.01f && r.z0 < lot.z1 && r.z1 > lot.z0;
        beyond[2] |= r.z1 <= lot.z0 + 0.01f && r.x0 < lot.x1 && r.x1 > lot.x0;
        beyond[3] |= r.x1 <= lot.x0 + 0.01f && r.z0 < lot.z1 && r.z1 > lot.z0;
      }
      EXPECT_GE(chunks, 4) << where;
      for (int side = 0; side < 4; ++side)
        EXPECT_TRUE(beyond[side]) << where << ": side " << side << " is bare";
    }
  }
}

TEST_F(Places, APlaceClosesARingRoundALotOfAnySize) {
  // Lots far from the shipped ones' 60 m square: long, narrow, off the origin.
  struct Case {
    float x0, x1, z0, z1;
  } cases[] = {{-30, 30, -30, 30}, {-70, 20, -12, 18}, {5, 25, -90, -10}, {-32.1f, 30, -31, 30}};
  for (const char* path : {"places/city", "places/harbour"}) {
    TemplateRef ref = game->content().findTemplate(path);
    ASSERT_TRUE(ref) << path;
    for (const Case& c : cases) {
      GameObject* place = rt().instantiate(ref);
      auto* p = place->getComponent<Place>();
      ASSERT_NE(p, nullptr) << path;
      PlaceBounds b;
      b.add({c.x0, 0, c.z0});
      b.add({c.x1, 0, c.z1});
      p->arrange(b);
      rt().runPendingStarts();  // its own start must not lay it out again round itself
      const Rect lot{c.x0, c.x1, c.z0, c.z1};
      const std::string where = std::string(path) + " round " + describe(lot);
      // Sample the ring just outside the lot: every point is under some chunk's drawing.
      std::vector<Rect> parts;
      for (int i = 0; i < place->childCount(); ++i) {
        if (!place->child(i)->getComponent<PlaceAnchor>()) continue;
        Rect r = drawn(*place->child(i));
        EXPECT_FALSE(r.overlaps(lot)) << where << ": " << place->child(i)->name << " " << describe(r);
        parts.push_back(r);
      }
      auto covered = [&](float x, float z) {
        for (const Rect& r : parts)
          if (x >= r.x0 && x <= r.x1 && z >= r.z0 && z <= r.z1) return true;
        return false;
      };
      for (float t = 0; t <= 1.0f; t += 0.05f) {
        const float x = c.x0 + (c.x1 - c.x0) * t, z = c.z0 + (c.z1 - c.z0) * t;
        for (float out : {1.0f, 20.0f}) {
          EXPECT_TRUE(covered(x, c.z1 + out)) << where << " open at x " << x << " north, " << out << " m out";
          EXPECT_TRUE(covered(x, c.z0 - out)) << where << " open at x " << x << " south, " << out << " m out";
          EXPECT_TRUE(covered(c.x1 + out, z)) << where << " open at z " << z << " east, " << out << " m out";
          EXPECT_TRUE(covered(c.x0 - out, z)) << where << " open at z " << z << " west, " << out << " m out";
        }
      }
      for (float out : {1.0f, 20.0f}) {
        EXPECT_TRUE(covered(c.x1 + out, c.z1 + out)) << where << " open at the north-east corner";
        EXPECT_TRUE(covered(c.x0 - out, c.z0 - out)) << where << " open at the south-west corner";
      }
      rt().destroy(place);
    }
  }
}

TEST_F(Places, TheGarageShowroomStandsInTheCity) {
  rt().loadSceneNow(rt().sceneIndex("MainMenu"));
  rt().runPendingStarts();
  GameObject* showroom = find("Showroom");
  ASSERT_NE(showroom, nullptr);
  Place* place = nullptr;
  showroom->forEachDescendant([&](GameObject* o) {
    if (auto* p = o->getComponent<Place>()) place = p;
  });
  ASSERT_NE(place, nullptr) << "the showroom has no place";
  EXPECT_TRUE(place->arranged());
  // Round the turntable, not over it: nothing drawn within 12 m of the car.
  const Rect turntable{-12, 12, -12, 12};
  int buildings = 0;
  for (int i = 0; i < place->gameObject()->childCount(); ++i) {
    GameObject* chunk = place->gameObject()->child(i);
    if (!chunk->getComponent<PlaceAnchor>()) continue;
    float top = -1e30f;
    Rect r = drawn(*chunk, &top);
    EXPECT_FALSE(r.overlaps(turntable)) << chunk->name << " " << describe(r);
    buildings += top > 8.0f;
  }
  EXPECT_GE(buildings, 2) << "no buildings behind the garage cars";
}

}  // namespace
}  // namespace qv
