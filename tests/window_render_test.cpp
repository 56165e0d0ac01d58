// What the renderer draws, checked without a GPU: the procedural meshes,
// the poses drawn between physics steps, text pictures with their tags, and
// the icon glyphs the shipped sprites name.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/gl/Icons.h"
#include "platform/gl/Meshes.h"
#include "platform/gl/TextRaster.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/physics/Physics.h"
#include "platform/render/PoseInterpolation.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

TEST(Meshes, EveryShapeWindsOutwardAndFillsItsUnitBox) {
  for (const char* shape : {"box", "wedge", "cylinder", "sphere", "plane", "capsule"}) {
    // The size is far from a cube on purpose: the bounds checked below stay at half a unit either
    // way in spite of it.
    MeshData m = makeMesh(shape, {0.6f, 2.0f, 0.6f});
    ASSERT_FALSE(m.indices.empty()) << shape;
    ASSERT_EQ(m.indices.size() % 3, 0u);
    // Both start beyond the opposite side of the unit box, so the first vertex replaces them.
    Vec3 lo{1, 1, 1}, hi{-1, -1, -1};
    for (const MeshVertex& v : m.vertices) {
      lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
      hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
      EXPECT_NEAR(v.normal.length(), 1.0f, 1e-3f) << shape;
    }
    EXPECT_NEAR(lo.x, -0.5f, 1e-4f) << shape;
    EXPECT_NEAR(hi.x, 0.5f, 1e-4f) << shape;
    EXPECT_NEAR(lo.z, -0.5f, 1e-4f) << shape;
    EXPECT_NEAR(hi.z, 0.5f, 1e-4f) << shape;
    // The plane is flat at y = 0, so it has no height to fill.
    if (std::string(shape) != "plane") {
      EXPECT_NEAR(lo.y, -0.5f, 1e-4f) << shape;
      EXPECT_NEAR(hi.y, 0.5f, 1e-4f) << shape;
    }
    // Culling keeps the faces whose winding points out; an inward one would vanish.
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      // The cross product of two edges points to the side from which the corners run
      // counter-clockwise. For corners (0,0,0), (1,0,0), (0,1,0) it is (0,0,1), so vertex normals
      // towards +z pass and normals towards -z fail. Summing the three normals lets curved shapes,
      // whose corners differ, be judged by their general direction.
      const MeshVertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]],
                       &c = m.vertices[m.indices[t + 2]];
      Vec3 face = cross(b.position - a.position, c.position - a.position);
      // Corners that nearly coincide give a cross product near zero, whose direction means
      // nothing.
      if (face.sqrLength() < 1e-12f) continue;  // a sliver at a pole
      EXPECT_GT(dot(face, a.normal + b.normal + c.normal), 0.0f) << shape << " triangle " << t / 3;
    }
  }
}

TEST(Meshes, TheRampRisesAlongForward) {
  MeshData m = makeMesh("wedge");
  for (const MeshVertex& v : m.vertices)
    if (v.position.y > 0.49f) {
      EXPECT_NEAR(v.position.z, 0.5f, 1e-5f) << "the high edge is at +z";
    }
  MeshData p = makeMesh("plane");
  for (const MeshVertex& v : p.vertices) {
    EXPECT_EQ(v.position.y, 0.0f);
    EXPECT_EQ(v.normal, Vec3::up());
  }
}

// ---- drawing between physics steps ----

class BetweenSteps : public ::testing::Test {
 protected:
  // Builds a headless runtime with real Bullet physics and one falling box. The services are
  // completed before they are moved into the runtime.
  void SetUp() override {
    Services s = Services::headless();
    s.log->echoToStderr = false;
    s.physics = makeBulletPhysics();
    rt = std::make_unique<Runtime>(std::move(s));
    // Runs at the end of each fixed step, so `poses` and `stepY` record the same moments and the
    // tests can work out the expected pose on their own. `body` is null until the box is added,
    // hence the fallback to 0.
    rt->onFixedStepEnd = [this] {
      poses.recordStep(*rt);
      stepY.push_back(body ? body->position().y : 0);
    };
    auto tree = std::make_unique<GameObject>("falling");
    tree->setLocalPosition({0, 50, 0});
    tree->addComponent<Rigidbody>()->mass = 10;
    tree->addComponent<BoxCollider>();
    // The runtime takes ownership of the box; `body` merely points at it.
    body = rt->addRoot(std::move(tree));
  }
  // How far the clock has run past the last step, as a share of a step: 0.005 s left over from
  // steps of 0.02 s gives 0.25.
  float fraction() const { return rt->time.fixedAccumulator / rt->time.fixedDeltaTime; }

  std::unique_ptr<Runtime> rt;
  PoseInterpolator poses;
  GameObject* body = nullptr;
  std::vector<float> stepY;
};

TEST_F(BetweenSteps, ABodyMovedByThePhysicsStepIsDrawnBetweenItsLastTwoSteps) {
  // Lets the box fall for two thirds of a second first, so there are past steps to draw between
  // and they lie measurably apart.
  for (int i = 0; i < 40; ++i) rt->frame(1.0f / 60.0f);
  int checked = 0;
  for (int i = 0; i < 30; ++i) {
    rt->frame(1.0f / 144.0f);  // frames shorter than a step: most fall between steps
    ASSERT_GE(stepY.size(), 2u);
    float prev = stepY[stepY.size() - 2], last = stepY.back();
    poses.beginFrame(fraction());
    float drawn = poses.pose(body).position.y;
    // Plain linear blending: from 48 to 47 at fraction 0.25 the box is drawn at 47.75, so the
    // picture trails the newest step.
    EXPECT_NEAR(drawn, prev + (last - prev) * fraction(), 1e-4f);
    // The box is falling, so the earlier step is the upper limit and the later one the lower;
    // drawing outside them would be extrapolation.
    EXPECT_LE(drawn, prev + 1e-5f);
    EXPECT_GE(drawn, last - 1e-5f);
    // Near 0 or 1 the blend can hardly be told from a recorded pose, so those frames do not count
    // as evidence.
    if (fraction() > 0.1f && fraction() < 0.9f) ++checked;
  }
  EXPECT_GT(checked, 10) << "frames between steps were drawn between poses";
}

TEST_F(BetweenSteps, APartMovedEachFrameRidesOnItsInterpolatedParent) {
  GameObject* wheel = rt->createObject("wheel", body);
  for (int i = 0; i < 30; ++i) {
    rt->frame(1.0f / 144.0f);
    // Set after the frame, so no recorded step holds this offset. The part has to combine its
    // current local position with the parent's blended pose, or it would shake against the body.
    wheel->setLocalPosition({1, -0.5f + 0.01f * i, 0});  // as the frame's update moves it, after the steps
    poses.beginFrame(fraction());
    DrawPose parent = poses.pose(body), part = poses.pose(wheel);
    EXPECT_LT(distance(part.position, parent.position + parent.rotation * wheel->localPosition()), 1e-4f);
  }
}

TEST_F(BetweenSteps, ATeleportIsNotSweptAndAnObjectMovedOutsideTheStepIsDrawnWhereItIs) {
  for (int i = 0; i < 10; ++i) rt->frame(1.0f / 60.0f);
  body->setPosition({0, 50, 40});
  for (int i = 0; i < 3; ++i) rt->frame(1.0f / 60.0f);
  poses.beginFrame(0.5f);
  // A sweep from z = 0 to z = 40 would be drawn near 20 at this fraction, far below the limit.
  EXPECT_GT(poses.pose(body).position.z, 39.9f) << "no frame between the old and the new place";

  GameObject* sign = rt->createObject("sign");
  rt->frame(1.0f / 60.0f);
  // Moved after the frame's steps, so a pose recorded at the origin would be out of date; the
  // exact comparison below allows no blending towards it.
  sign->setPosition({5, 0, 5});
  poses.beginFrame(0.5f);
  EXPECT_EQ(poses.pose(sign).position, (Vec3{5, 0, 5}));
}

// ---- texts and icons ----

class TextPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // The text tests are skipped, with the reason, where the rasteriser cannot start.
    if (!raster.init(&why)) GTEST_SKIP() << why;
  }
  /// Rows of the picture that carry pixels passing the test.
  template <class F>
  int inkRows(const TextImage& img, F pass) {
    int rows = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
        // Pixels at half opacity or less are left out, so soft glyph edges do not count. One hit
        // is enough for a row, which makes the result a measure of letter height, not of area.
        if (p[3] > 128 && pass(p[0], p[1], p[2])) {
          ++rows;
          break;
        }
      }
    return rows;
  }
  TextRaster raster;
};

TEST_F(TextPictures, TheSignsSizeAndColourTagsAreFormattingNotLetters) {
  TextStyle st;
  st.pixelSize = 64;
  st.color = Color::white();
  TextImage img = raster.render("Level <size=125><color=red>2</color></size>", st);
  ASSERT_GT(img.width, 0);
  auto red = [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; };
  auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
  int redRows = inkRows(img, red), whiteRows = inkRows(img, white);
  EXPECT_GT(whiteRows, 30) << "\"Level\" in the text's own colour";
  // With 40 white rows, red needs more than 60, so a number that is merely recoloured fails.
  EXPECT_GT(redRows, whiteRows * 3 / 2) << "the number is drawn larger, in red";
  TextImage plain = raster.render("Level 2", st);
  EXPECT_LT(plain.width, img.width * 1.1f) << "the tags take no room";
}

TEST_F(TextPictures, LongTextsWrapAtTheirRectangle) {
  TextStyle st;
  st.pixelSize = 20;
  // Drawn before the wrap width is set, to give the height of a single line as a yardstick for the
  // wrapped text.
  TextImage one = raster.render("Tap", st);
  st.wrapWidth = 120;
  TextImage many = raster.render("Tap the speed button for FAST and TURBO", st);
  EXPECT_LE(many.width, 120);
  EXPECT_GE(many.height, one.height * 3);
}

TEST(Icons, EveryIconTheShippedSpritesNameIsDrawn) {
  GameOptions opts;
  opts.contentDir = QUORVEL_SOURCE_CONTENT;
  opts.persistent = false;
  Services sv = Services::headless();
  sv.log->echoToStderr = false;
  Game game(opts, std::move(sv));
  std::set<std::string> icons;
  for (const char* n : {"wheel", "pedal_gas", "pedal_brake", "arrow_left", "arrow_right", "icon_pause",
                        "icon_camera", "icon_speed", "icon_controls", "icon_hand"}) {
    auto sp = game.content().asset<Sprite>(n);
    ASSERT_TRUE(sp) << n;
    // A set, so an icon shared by several sprites is drawn and checked once.
    icons.insert(sp->icon);
  }
  for (const std::string& icon : icons) {
    std::vector<uint8_t> mask = rasterIcon(icon, 64);
    // An icon name the rasteriser does not know gives an empty mask, as the last check of this
    // test shows, and is caught here.
    ASSERT_EQ(mask.size(), 64u * 64u) << icon;
    long ink = 0;
    for (uint8_t a : mask) ink += a;
    // The share of the square that is inked, with partly covered pixels counted in part: 1024 full
    // pixels of the 4096 give 0.25. The two limits reject a nearly blank picture and a nearly
    // solid block.
    float cover = ink / (255.0f * 64 * 64);
    EXPECT_GT(cover, 0.04f) << icon;
    EXPECT_LT(cover, 0.6f) << icon;
  }
  EXPECT_TRUE(rasterIcon("no-such-icon", 64).empty());
}

}  // namespace
}  // namespace qv
