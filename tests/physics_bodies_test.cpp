// Rigid bodies and colliders on the Bullet world: shapes, drag, kinematic
// freezing, disabling colliders, moved static colliders, carrying by a
// moving parent, ray casts.
#include <gtest/gtest.h>

#include <cmath>

#include "support/PhysicsFixture.h"

namespace qv {
namespace {

using test::PhysicsScene;

// ---- shapes: every collider kind rests where its authored size says ----

struct ShapeCase {
  // Serves as the object's name and, through the last argument of the suite below, as the test's
  // name, so it must be unique and hold just letters, digits and underscores.
  const char* name;
  // Runs while the object is still outside the scene, so a case may also change its scale or give
  // it children, and the body is built from the finished result.
  std::function<void(GameObject&)> add;  ///< adds the collider to the body's object
  // This is the height of the object's origin, not of the collider's middle: the distance from the
  // origin down to the collider's lowest point.
  float restY;                           ///< expected object height at rest on y = 0
};

class ShapeRest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeRest, FallsOntoGroundAndRestsAtItsSize) {
  const ShapeCase& c = GetParam();
  PhysicsScene s;
  s.ground();
  auto obj = std::make_unique<GameObject>(c.name);
  // The start follows restY, so every shape falls the same half metre, a fraction of a second
  // under earth gravity, and the 4 s below are mostly time to settle.
  obj->setLocalPosition({0, c.restY + 0.5f, 0});  // a short drop: this is about sizes, not impacts
  obj->addComponent<Rigidbody>()->mass = 10;
  c.add(*obj);
  // The scene takes ownership here and obj is empty afterwards, so the checks go through the
  // returned pointer.
  GameObject* o = s.rt().addRoot(std::move(obj));
  s.seconds(4);
  EXPECT_NEAR(o->position().y, c.restY, 0.03f) << c.name;
  EXPECT_NEAR(o->position().x, 0, 0.05f) << c.name;
  // The right height alone could be a body just passing through it; the speed check shows that it
  // has come to rest.
  EXPECT_LT(o->getComponent<Rigidbody>()->velocity().length(), 0.05f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Colliders, ShapeRest,
    ::testing::Values(ShapeCase{"box",
                                [](GameObject& o) {
                                  o.addComponent<BoxCollider>()->size = {1, 1, 1};
                                },
                                0.5f},
                      ShapeCase{"box_with_center",
                                [](GameObject& o) {
                                  // Raising the box by half its height puts its bottom face at the
                                  // origin: 0.3 - 0.6 / 2 = 0. A collider that dropped its center
                                  // would rest at 0.3.
                                  auto* b = o.addComponent<BoxCollider>();
                                  b->size = {2, 0.6f, 1};
                                  b->center = {0, 0.3f, 0};
                                },
                                0.0f},
                      ShapeCase{"scaled_box",
                                [](GameObject& o) {
                                  // The scale has to reach the collider: 1 m times 2 gives a half
                                  // height of 1. Ignoring it would leave the origin at 0.5.
                                  o.setLocalScale({2, 2, 2});
                                  o.addComponent<BoxCollider>()->size = {1, 1, 1};
                                },
                                1.0f},
                      ShapeCase{"sphere",
                                [](GameObject& o) { o.addComponent<SphereCollider>()->radius = 0.4f; }, 0.4f},
                      ShapeCase{"capsule_lying",
                                [](GameObject& o) {
                                  auto* c = o.addComponent<CapsuleCollider>();
                                  c->radius = 0.3f;
                                  c->height = 2;
                                  // Direction 0 lays the long axis along x, so the capsule rests
                                  // on its radius, 0.3. Standing on end it would hold the origin
                                  // far higher.
                                  c->direction = 0;
                                },
                                0.3f},
                      ShapeCase{"cylinder",
                                [](GameObject& o) {
                                  auto* c = o.addComponent<CylinderCollider>();
                                  // Radius and half height differ on purpose-sized terms:
                                  // standing, the cylinder rests at 1.2 / 2 = 0.6, lying on its
                                  // side at 0.5, and the 0.03 tolerance tells these apart.
                                  c->radius = 0.5f;
                                  c->height = 1.2f;
                                },
                                0.6f},
                      ShapeCase{"mesh_box_convex",
                                [](GameObject& o) {
                                  auto* m = o.addComponent<MeshCollider>();
                                  m->shape = "box";
                                  // Only y is 2, so a rest at 1.0 also shows that the axes are not
                                  // mixed up; either of the others would give 0.5.
                                  m->size = {1, 2, 1};
                                  m->convex = true;
                                },
                                1.0f},
                      ShapeCase{"mesh_wedge_convex",
                                [](GameObject& o) {
                                  auto* m = o.addComponent<MeshCollider>();
                                  m->shape = "wedge";
                                  m->size = {2, 1, 3};
                                  m->convex = true;
                                },
                                0.5f},
                      ShapeCase{"mesh_sphere_convex",
                                [](GameObject& o) {
                                  auto* m = o.addComponent<MeshCollider>();
                                  m->shape = "sphere";
                                  // A mesh sphere is sized by its full width, so 0.8 here is the
                                  // same ball as radius 0.4 in the "sphere" case.
                                  m->size = {0.8f, 0.8f, 0.8f};
                                  m->convex = true;
                                },
                                0.4f},
                      // A dynamic body cannot carry a triangle mesh: it gets the hull.
                      ShapeCase{"mesh_cylinder_nonconvex_on_body",
                                [](GameObject& o) {
                                  auto* m = o.addComponent<MeshCollider>();
                                  m->shape = "cylinder";
                                  m->size = {1, 1, 1};
                                },
                                0.5f},
                      ShapeCase{"compound_of_children",
                                [](GameObject& o) {
                                  // The body's own object has no collider; both boxes sit on
                                  // children and must join into one shape. The origin then hangs
                                  // between them at half a box height, 0.5 / 2 = 0.25.
                                  GameObject* a = o.createChild("left");
                                  a->setLocalPosition({-1, 0, 0});
                                  a->addComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
                                  GameObject* b = o.createChild("right");
                                  b->setLocalPosition({1, 0, 0});
                                  b->addComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
                                },
                                0.25f}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(StaticMeshes, TriangleMeshGroundAndRampCarryBodies) {
  PhysicsScene s;
  // Ground as a non-convex mesh (triangles), and a wedge rising along +z.
  GameObject* g = s.rt().createObject("mesh_ground");
  // With a height of 1 centred on -0.5 the top face lies at y = 0, so the 1 m crate rests at 0.5.
  g->setPosition({0, -0.5f, 0});
  auto* gm = g->addComponent<MeshCollider>();
  gm->size = {40, 1, 40};
  GameObject* ramp = s.rt().createObject("ramp");
  auto* rm = ramp->addComponent<MeshCollider>();
  rm->shape = "wedge";
  rm->size = {4, 2, 8};
  // Lifts the wedge by half its height, so it spans y 0 to 2 and z -4 to 4 instead of being half
  // sunk in the ground.
  rm->center = {0, 1, 0};
  // At x = 10 the crate is well clear of the ramp, which covers x -2 to 2, and tests the ground
  // mesh alone.
  GameObject* box = s.dynamicBox("crate", {10, 2, 0}, {1, 1, 1}, 5);
  s.seconds(3);
  EXPECT_NEAR(box->position().y, 0.5f, 0.03f);

  // A flat "plane" mesh carries things too, as triangles or as a slab.
  for (bool convex : {false, true}) {
    GameObject* deck = s.rt().createObject("deck");
    deck->setPosition({-10, 1, 0});
    auto* dm = deck->addComponent<MeshCollider>();
    dm->shape = "plane";
    dm->size = {3, 1, 3};
    dm->convex = convex;
    // Resting on the deck gives 1 + 0.5 / 2 = 1.25. Falling through to the ground would give 0.25,
    // so the check below also catches a deck without collision.
    GameObject* ball = s.dynamicBox("ball", {-10, 2, 0}, {0.5f, 0.5f, 0.5f}, 1);
    s.seconds(2);
    EXPECT_NEAR(ball->position().y, 1.25f, 0.03f) << (convex ? "slab" : "triangles");
    // Both rounds use the same spot, so this deck and ball must be gone before the next pair is
    // placed.
    s.rt().destroy(deck);
    s.rt().destroy(ball);
    s.steps(1);
  }

  // The ramp's height under a ray grows along +z: floor at -4, top at +4.
  RaycastHit hit;
  // The slope is 2 / 8 = 0.25 per metre. At z = -3 the ray is 1 m past the low edge and meets
  // 0.25; at z = 3 it is 7 m past and meets 1.75.
  ASSERT_TRUE(s.physics().raycast({0, 5, -3}, {0, -1, 0}, 10, &hit));
  EXPECT_NEAR(hit.point.y, 0.25f, 0.01f);
  ASSERT_TRUE(s.physics().raycast({0, 5, 3}, {0, -1, 0}, 10, &hit));
  EXPECT_NEAR(hit.point.y, 1.75f, 0.01f);
  EXPECT_EQ(hit.collider, rm);
}

// ---- drag ----

TEST(LinearDrag, VelocityShrinksByOneMinusDtTimesDragEachStep) {
  struct Case {
    float drag;
    int steps;
  };
  // The last case overshoots: 0.02 * 60 = 1.2, so the factor would be -0.2 and the body would
  // reverse each step. It has to be held at 0, which stops the body at once.
  for (Case c : {Case{0, 10}, Case{0.75f, 10}, Case{1.5f, 25}, Case{2.5f, 50}, Case{60, 3}}) {
    PhysicsScene s;
    GameObject* o = s.dynamicBox("puck", {0, 10, 0}, {1, 1, 1}, 1);
    auto* rb = o->getComponent<Rigidbody>();
    // Without gravity and 10 m above anything, drag is the one thing left that can change the
    // speed.
    rb->useGravity = false;
    rb->setDrag(c.drag);
    s.steps(1);
    rb->setVelocity({10, 0, 0});
    s.steps(c.steps);
    // For drag 0.75 the factor is 1 - 0.015 = 0.985 per step, and ten steps take 10 m/s to about
    // 8.6.
    float expected = 10 * std::pow(std::max(0.0f, 1 - 0.02f * c.drag), static_cast<float>(c.steps));
    // The relative part allows for rounding at high speeds; the fixed part keeps a usable
    // tolerance when the expected speed is 0.
    EXPECT_NEAR(rb->velocity().x, expected, 1e-3f + expected * 1e-4f) << "drag " << c.drag;
  }
}

// ---- kinematic ----

TEST(Kinematic, FreezingStopsTheBodyWhereItIsAndReleasingLetsItFall) {
  PhysicsScene s;
  s.ground();
  GameObject* o = s.dynamicBox("car", {0, 5, 0}, {1, 1, 1}, 10);
  auto* rb = o->getComponent<Rigidbody>();
  s.steps(1);
  rb->setVelocity({6, 0, 0});
  s.steps(10);
  rb->setKinematic(true);
  // Taken after freezing, while the body is still in mid-air and moving, so the exact comparison
  // below covers both gravity and the leftover speed.
  Vec3 frozen = o->position();
  s.seconds(1);
  EXPECT_EQ(o->position(), frozen);
  EXPECT_EQ(rb->velocity(), Vec3{});
  rb->setKinematic(false);
  // The drop of under 5 m takes about a second. Had the old 6 m/s come back on release, the body
  // would land metres away in x.
  s.seconds(2);
  EXPECT_NEAR(o->position().y, 0.5f, 0.03f);
  EXPECT_NEAR(o->position().x, frozen.x, 0.05f);  // released at rest, not with the old speed
}

TEST(Kinematic, BodyMovedByGameCodePushesDynamicBodies) {
  PhysicsScene s;
  s.ground();
  GameObject* pusher = s.dynamicBox("pusher", {-3, 0.5f, 0}, {1, 1, 1}, 100);
  pusher->getComponent<Rigidbody>()->setKinematic(true);
  GameObject* crate = s.dynamicBox("crate", {0, 0.5f, 0}, {1, 1, 1}, 5);
  s.seconds(1);
  for (int i = 0; i < 100; ++i) {
    // Moving in small amounts, one per step, gives the kinematic body a speed the solver can pass
    // on: 0.04 m in 0.02 s.
    pusher->setPosition(pusher->position() + Vec3{0.04f, 0, 0});  // 2 m/s
    s.steps(1);
  }
  // 100 * 0.04 = 4 m from -3 ends at 1. The crate's contact must not hold back or shift a
  // kinematic body.
  EXPECT_NEAR(pusher->position().x, 1, 1e-4f);
  // The pusher's front face ends at 1.5, so the crate's centre should be at 2 or beyond; 1.9
  // leaves room for slight overlap.
  EXPECT_GT(crate->position().x, 1.9f);  // pushed ahead of the pusher's front face
}

// ---- disabling colliders ----

TEST(Colliders, DisabledColliderIsGoneUntilEnabledAgain) {
  PhysicsScene s;
  s.ground();
  GameObject* shelf = s.staticBox("shelf", {0, 2, 0}, {4, 0.2f, 4});
  GameObject* a = s.dynamicBox("a", {0, 3, 0}, {0.5f, 0.5f, 0.5f}, 1);
  s.seconds(2);
  // The shelf's top is at 2.1, and half the small box is 0.25.
  ASSERT_NEAR(a->position().y, 2.35f, 0.03f);

  auto* shelfCollider = shelf->getComponent<BoxCollider>();
  shelfCollider->setEnabled(false);
  RaycastHit hit;
  // The ray goes down inside the shelf's outline but clear of box a. No step runs in between, so
  // disabling must show in ray casts at once.
  ASSERT_TRUE(s.physics().raycast({1.5f, 5, 1.5f}, {0, -1, 0}, 10, &hit));
  EXPECT_NEAR(hit.point.y, 0, 1e-3f);  // straight through where the shelf was
  s.seconds(2);
  // A body at rest may be asleep; if losing its support did not wake it, it would hang at 2.35.
  EXPECT_NEAR(a->position().y, 0.25f, 0.03f);

  shelfCollider->setEnabled(true);
  // Placed off to the side so that it lands on the shelf, while box a still lies on the ground
  // underneath.
  GameObject* b = s.dynamicBox("b", {1, 3, 1}, {0.5f, 0.5f, 0.5f}, 1);
  s.seconds(2);
  EXPECT_NEAR(b->position().y, 2.35f, 0.03f);
}

TEST(Colliders, DisablingOneChildColliderShrinksTheBodyShape) {
  PhysicsScene s;
  s.ground();
  auto obj = std::make_unique<GameObject>("plank");
  obj->setLocalPosition({0, 0.25f, 0});
  obj->addComponent<Rigidbody>()->mass = 20;
  GameObject* left = obj->createChild("left");
  left->setLocalPosition({-1, 0, 0});
  left->addComponent<BoxCollider>()->size = {1, 0.5f, 1};
  GameObject* right = obj->createChild("right");
  right->setLocalPosition({1, 0, 0});
  auto* rightBox = right->addComponent<BoxCollider>();
  rightBox->size = {1, 0.5f, 1};
  s.rt().addRoot(std::move(obj));
  s.seconds(1);
  RaycastHit hit;
  ASSERT_TRUE(s.physics().raycast({1, 3, 0}, {0, -1, 0}, 5, &hit));
  EXPECT_EQ(hit.collider, rightBox);
  rightBox->setEnabled(false);
  ASSERT_TRUE(s.physics().raycast({1, 3, 0}, {0, -1, 0}, 5, &hit));
  // Again no step has run, so the plank has not had time to tip: the ray misses because the
  // collider left the body's shape, not because the body moved.
  EXPECT_NE(hit.collider, rightBox);
  EXPECT_NEAR(hit.point.y, 0, 1e-3f);
}

// ---- static colliders moved by game code ----

TEST(MovedStatics, LiftCarriesABodyUpAndSlidingPlatformCarriesItAlong) {
  PhysicsScene s;
  s.ground();
  GameObject* lift = s.staticBox("lift", {0, 0.1f, 0}, {3, 0.2f, 3});
  GameObject* crate = s.dynamicBox("crate", {0, 1, 0}, {1, 1, 1}, 50);
  s.seconds(2);
  // The lift's top is at 0.2, plus half the crate, 0.5. The gap between the two centres is then
  // 0.6, which the later checks expect to hold.
  ASSERT_NEAR(crate->position().y, 0.7f, 0.03f);
  // Up 3 m in 3 s, then sideways 3 m in 3 s.
  for (int i = 0; i < 150; ++i) {
    lift->setPosition(lift->position() + Vec3{0, 0.02f, 0});
    s.steps(1);
  }
  EXPECT_NEAR(crate->position().y - lift->position().y, 0.6f, 0.03f);
  // Sideways it slides a little while friction takes it up, then rides along.
  for (int i = 0; i < 150; ++i) {
    lift->setPosition(lift->position() + Vec3{0.02f, 0, 0});
    s.steps(1);
  }
  // Taken once the slipping is over. It is negative when the crate trails, and the check for 2.5
  // of the 3 m limits how far it may slip.
  float lag = crate->position().x - lift->position().x;
  EXPECT_GT(crate->position().x, 2.5f);
  for (int i = 0; i < 50; ++i) {
    lift->setPosition(lift->position() + Vec3{0.02f, 0, 0});
    s.steps(1);
  }
  // The lift has gone another metre; an unchanged lag means that the crate now moves at the lift's
  // full speed rather than still sliding.
  EXPECT_NEAR(crate->position().x - lift->position().x, lag, 0.01f);
  EXPECT_NEAR(crate->position().y - lift->position().y, 0.6f, 0.03f);
}

TEST(MovedStatics, ColliderFollowsItsParentAndAfterAMoveToAnotherParentThatOneOnly) {
  PhysicsScene s;
  GameObject* first = s.rt().createObject("first");
  GameObject* second = s.rt().createObject("second");
  second->setPosition({10, 0, 0});
  GameObject* bar = s.staticBox("bar", {0, 1, 0}, {1, 1, 1});
  // The first parent stands at the origin, so the bar's place is (0, 1, 0) both as a local and as
  // a world position.
  bar->setParent(first);
  s.steps(1);
  const Collider* barCollider = bar->getComponent<BoxCollider>();
  // The height of the bar's top at x (m), or -1 where a ray down meets something else.
  auto barTopAt = [&](float x) {
    RaycastHit hit;
    // The collider is compared as well, so a ray that finds another object counts as a miss, the
    // same as one that finds nothing.
    bool found = s.physics().raycast({x, 20, 0}, {0, -1, 0}, 40, &hit) && hit.collider == barCollider;
    return found ? hit.point.y : -1.0f;
  };
  EXPECT_NEAR(barTopAt(0), 1.5f, 1e-4f);
  // Lifted by its parent, step after step.
  for (int i = 1; i <= 3; ++i) {
    first->setPosition({0, static_cast<float>(i), 0});
    s.steps(1);
    EXPECT_NEAR(barTopAt(0), 1.5f + i, 1e-4f) << "lift " << i;
  }
  // Handed to the other parent and placed back down: from now on the old
  // parent's moves leave it alone and the new one's carry it.
  bar->setParent(second);
  // This is a world position: the bar stands at x = 0 although its parent is at 10, an offset of
  // -10 that the parent's next move must keep.
  bar->setPosition({0, 1, 0});
  s.steps(1);
  EXPECT_NEAR(barTopAt(0), 1.5f, 1e-4f);
  first->setPosition({0, 6, 0});
  s.steps(1);
  EXPECT_NEAR(barTopAt(0), 1.5f, 1e-4f);
  // A parent move of 5 m takes the bar from x = 0 to 5. The check at 0 makes sure that no collider
  // stays behind at the old place.
  second->setPosition({15, 0, 0});
  s.steps(1);
  EXPECT_NEAR(barTopAt(5), 1.5f, 1e-4f);
  EXPECT_EQ(barTopAt(0), -1.0f);
}

// ---- carried by a moving parent ----

TEST(Parenting, BodyUnderATurningPlatformTurnsWithItOnceAndStaysWhenDetached) {
  PhysicsScene s;
  s.ground();
  // A turntable: a static disc that game code turns about y.
  GameObject* table = s.rt().createObject("turntable");
  table->setPosition({0, 0.1f, 0});
  auto* disc = table->addComponent<CylinderCollider>();
  disc->radius = 6;
  disc->height = 0.2f;
  GameObject* crate = s.dynamicBox("crate", {4, 1, 0}, {1, 1, 1}, 20);
  s.seconds(2);
  // Attached after it has settled, so the crate is moved both by its parent and by the disc it
  // rests on.
  crate->setParent(table);
  Vec3 localBefore = crate->localPosition();
  // A quarter turn in 3 s.
  for (int i = 0; i < 150; ++i) {
    // 150 steps of 0.6 degrees make 90.
    table->setRotation(table->rotation() * Quat::angleAxis(0.6f, Vec3::up()));
    s.steps(1);
  }
  // On the table it kept its place: it turned once, not twice.
  EXPECT_NEAR(distance(crate->localPosition(), localBefore), 0, 0.1f);
  // A quarter turn about y takes (4, 0, 0) to (0, 0, -4). If parent and contact each turned the
  // crate in full, it would go 180 degrees and end near (-4, 0, 0).
  EXPECT_NEAR(crate->position().x, 0, 0.15f);
  EXPECT_NEAR(crate->position().z, -4, 0.15f);

  Vec3 worldAtDetach = crate->position();
  crate->setParent(nullptr);
  EXPECT_EQ(crate->parent(), nullptr);
  // Detaching rewrites the local position so that the world position stays; no step has run that
  // could hide a jump.
  EXPECT_NEAR(distance(crate->position(), worldAtDetach), 0, 1e-4f);
}

TEST(Parenting, BodyUnderAMovingObjectWithoutColliderMovesWithIt) {
  PhysicsScene s;
  s.ground();
  GameObject* carrier = s.rt().createObject("carrier");
  GameObject* crate = s.dynamicBox("crate", {0, 0.5f, 0}, {1, 1, 1}, 5);
  s.seconds(1);
  crate->setParent(carrier);
  for (int i = 0; i < 100; ++i) {
    carrier->setPosition(carrier->position() + Vec3{0, 0, 0.02f});
    s.steps(1);
  }
  // The carrier goes 100 * 0.02 = 2 m. It has no collider, so the parent link alone moves the
  // crate, against friction from the ground; hence 1.5 is enough.
  EXPECT_GT(crate->position().z, 1.5f);
  crate->setParent(nullptr);
  Vec3 at = crate->position();
  // The carrier goes on for another metre. The limit of 0.5 below lets the crate use up its
  // remaining speed but fails if it is still carried.
  for (int i = 0; i < 50; ++i) {
    carrier->setPosition(carrier->position() + Vec3{0, 0, 0.02f});
    s.steps(1);
  }
  // Detached it slides to a stop on its own; it no longer follows the carrier.
  EXPECT_LT(crate->position().z - at.z, 0.5f);
}

// ---- teleports, time scale, sleep ----

TEST(Bodies, PlacingTheObjectTeleportsTheBody) {
  PhysicsScene s;
  s.ground();
  GameObject* o = s.dynamicBox("crate", {0, 0.5f, 0}, {1, 1, 1}, 5);
  s.seconds(1);
  o->setPosition({20, 3, -5});
  s.steps(1);
  // Only x and z are checked after this step, since y has already begun to change as the crate
  // falls from 3.
  EXPECT_NEAR(o->position().x, 20, 1e-3f);
  EXPECT_NEAR(o->position().z, -5, 1e-3f);
  s.seconds(2);
  EXPECT_NEAR(o->position().y, 0.5f, 0.03f);
}

TEST(Bodies, NothingMovesWhileTheTimeScaleIsZero) {
  PhysicsScene s;
  s.ground();
  GameObject* o = s.dynamicBox("crate", {0, 4, 0}, {1, 1, 1}, 5);
  // Lets the crate pick up speed first, so the pause has to hold a falling body and not just one
  // at rest.
  s.steps(5);
  Vec3 p = o->position();
  s.rt().time.timeScale = 0;
  s.seconds(2);
  EXPECT_EQ(o->position(), p);
  s.rt().time.timeScale = 1;
  // Falling must go on after the pause; 4 m up, the crate is still far from the ground.
  s.steps(5);
  EXPECT_LT(o->position().y, p.y);
}

TEST(Bodies, RestingBodyFallsAsleepAndAForceWakesIt) {
  PhysicsScene s;
  s.ground();
  GameObject* o = s.dynamicBox("crate", {0, 0.6f, 0}, {1, 1, 1}, 5);
  auto* rb = o->getComponent<Rigidbody>();
  s.seconds(4);
  ASSERT_TRUE(rb->isSleeping());
  // Over one step of 0.02 s, a force of 2000 on a mass of 5 adds 8 m/s, enough to overcome
  // friction and slide well past 0.2 m.
  rb->addForce({0, 0, 2000});
  s.steps(1);
  EXPECT_FALSE(rb->isSleeping());
  s.seconds(1);
  EXPECT_GT(o->position().z, 0.2f);
}

// ---- ray casts ----

TEST(Raycast, FirstSolidColliderWithPointNormalAndDistanceTriggersIgnored) {
  PhysicsScene s;
  s.ground();
  GameObject* zone = s.staticBox("zone", {0, 3, 0}, {4, 2, 4});
  // The zone spans y 2 to 4, right above the block. If triggers counted, the ray would stop at 4
  // after 6 m instead of at 2 after 8 m.
  zone->getComponent<BoxCollider>()->isTrigger = true;
  // Turning about y leaves the top flat at 2 but slants the side faces, which the sideways ray
  // below relies on.
  GameObject* block = s.staticBox("block", {0, 1, 0}, {2, 2, 2}, Quat::angleAxis(30, Vec3::up()));
  RaycastHit hit;
  ASSERT_TRUE(s.physics().raycast({0.2f, 10, 0.1f}, {0, -1, 0}, 20, &hit));
  EXPECT_EQ(hit.collider, block->getComponent<BoxCollider>());
  EXPECT_NEAR(hit.point.y, 2, 1e-4f);
  EXPECT_NEAR(hit.distance, 8, 1e-4f);
  EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
  // Beside the block: the ground far below, found only within reach.
  EXPECT_FALSE(s.physics().raycast({5, 10, 0}, {0, -1, 0}, 9.9f, &hit));
  // The ground is exactly 10 m below the start, so a reach of 9.9 stops short and 10.1 arrives. At
  // x = 5 the ray is clear of both zone and block.
  ASSERT_TRUE(s.physics().raycast({5, 10, 0}, {0, -1, 0}, 10.1f, &hit));
  EXPECT_EQ(hit.collider, s.rt().find("ground")->getComponent<BoxCollider>());
  // Sideways into the block's face.
  ASSERT_TRUE(s.physics().raycast({-10, 1, 0}, {1, 0, 0}, 20, &hit));
  // With the block turned by 30 degrees the ray meets the slanted face at 1 / cos 30, about x =
  // -1.15, where the normal's x is -cos 30, about -0.87.
  EXPECT_LT(hit.point.x, -1);
  EXPECT_LT(hit.normal.x, -0.8f);
}

TEST(Raycast, ExactOnLargeGround) {
  PhysicsScene s;
  s.ground(4000);
  RaycastHit hit;
  // One start lies far out on the plane and the others near its middle: the error must stay below
  // 0.1 mm however large the ground is.
  for (Vec3 from : {Vec3{3, 0.5f, 7}, Vec3{-1500, 2, 1800}, Vec3{0.01f, 0.3f, 0}}) {
    ASSERT_TRUE(s.physics().raycast(from, {0, -1, 0}, 3, &hit));
    EXPECT_NEAR(hit.point.y, 0, 1e-4f);
  }
}

}  // namespace
}  // namespace qv
