// Recordings through the real runtime: a recorded run replays to the
// bit-identical end in a fresh game; the format keeps every kind of value it
// is given; a ghost of the best run changes nothing in the run it rides in;
// the settings switch keeps ghosts away.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "app/Game.h"
#include "game/autopilot/Autopilot.h"
#include "game/cameras/SmoothCamFollow.h"
#include "game/levelrun/GameManager.h"
#include "game/replay/GhostCar.h"
#include "game/replay/ReplaySession.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Physics.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Render.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"
#include "platform/ui/UI.h"
#include "session/PlaySelection.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

/// How a run ended, to the bit.
struct RunEnd {
  uint32_t x = 0, y = 0, z = 0, qx = 0, qy = 0, qz = 0, qw = 0, secs = 0;
  bool completed = false, failed = false;
  int32_t chancesLeft = 0;
  int frames = 0;
  bool operator==(const RunEnd&) const = default;
};

void PrintTo(const RunEnd& e, std::ostream* os) {
  *os << "pos bits " << e.x << "," << e.y << "," << e.z << " secs " << std::bit_cast<float>(e.secs)
      << (e.completed ? " completed" : "") << (e.failed ? " failed" : "") << " chances left " << e.chancesLeft
      << " frames " << e.frames;
}

RunEnd endOf(const GameManager& gm, int frames) {
  Vec3 p = gm._vehicles->position();
  Quat q = gm._vehicles->rotation();
  auto b = [](float f) { return std::bit_cast<uint32_t>(f); };
  return {b(p.x), b(p.y),     b(p.z),         b(q.x),      b(q.y),          b(q.z),
          b(q.w), b(gm.secs), gm.isCompleted, gm.isFailed, gm.chances_left, frames};
}

/// A whole game on the shipped content with an in-memory store.
std::unique_ptr<Game> freshGame() {
  PlaySelection::reset();
  GameManager::control_type = Control::IsSteering;
  return makeHeadlessGame();
}

GameManager& startLevel(Runtime& rt, int mode, int level) {
  PlaySelection::_current_mode = mode;
  PlaySelection::_current_level = level;
  PlaySelection::_current_vehicle = 0;
  rt.services.input->editorControls = false;
  rt.loadSceneNow(rt.sceneIndex("GamePlay"));
  rt.runPendingStarts();
  return *GameManager::_instance;
}

/// A frame time as a window gives it: around 60 fps with some jitter, in
/// whole ticks as the window hands them to the game.
float jitteredFrame(int i) {
  const int ticks = 4 + (i % 7 == 3 ? 1 : 0) - (i % 11 == 5 ? 1 : 0);
  return static_cast<float>(ticks) / kFrameTicksPerSecond;
}

/// A drive with everything a recording must carry: the gear, steering wheel
/// and pedals by hand into whatever bounds the level behind its start (a hit),
/// a pause and a resume, the app losing focus, the speed mode and the control
/// scheme changed, uneven frame times, and then the autopilot on the buttons
/// to the bay. The hand drive backs up until the run takes its hit, so it
/// finds the hit in whatever course the level has, and the car is left facing
/// down the course near its start for the autopilot.
RunEnd scriptedDrive(Runtime& rt, int mode, int level) {
  GameManager::control_type = Control::IsSteering;
  GameManager& gm = startLevel(rt, mode, level);
  int frame = 0;
  auto step = [&](int n) {
    for (int i = 0; i < n && !gm.isCompleted && !gm.isFailed; ++i) rt.frame(jitteredFrame(frame++));
  };
  // By hand: in reverse with the wheel a little over, back until the hit.
  const int32_t chancesAtStart = gm.chances_left;
  gm._gear();
  gm._accelerate(true);
  gm.steering_wheel->angle = 0.2f * gm.steering_wheel->maximumSteeringAngle;
  for (int i = 0; i < 60 * 8 && gm.chances_left == chancesAtStart; ++i) step(1);
  step(10);
  gm._buttons("pause");
  step(40);  // the pause freezes time after its short delay
  gm._buttons("resume");
  rt.setFocus(false);
  step(10);
  rt.setFocus(true);
  gm._accelerate(false);
  gm._brake(true);
  gm.steering_wheel->angle = 0;
  step(50);
  gm._brake(false);
  gm._gear();
  gm.AdjustSpeed();
  gm.ChangeControl();  // steering wheel -> buttons, for the autopilot
  step(5);
  // The autopilot drives the rest.
  rt.createObject("Autopilot")->addComponent<Autopilot>();
  step(60 * 90);
  return endOf(gm, frame);
}

RunEnd replayed(Runtime& rt, const Recording& rec) {
  replay::startReplay(rt, rec, false, true);
  int frames = 0;
  while (replay::stepReplay(rt)) ++frames;
  return endOf(*GameManager::_instance, frames);
}

TEST(ReplayExactness, AScriptedDriveWithAHitAndACompletionReplaysToTheSameBitsInAFreshGame) {
  // The hand drive backs into the fence behind the start of level 16 of mode 1.
  RunEnd original;
  Recording rec;
  int hits = 0;
  {
    auto game = freshGame();
    original = scriptedDrive(game->runtime(), 1, 16);
    ASSERT_NE(replay::lastRecording(), nullptr);
    rec = *replay::lastRecording();
    hits = 2 - original.chancesLeft;
  }
  ASSERT_TRUE(original.completed) << ::testing::PrintToString(original);
  EXPECT_GE(hits, 1) << "the drive was meant to take a hit";
  EXPECT_TRUE(rec.header.completed);
  EXPECT_EQ(std::bit_cast<uint32_t>(rec.header.seconds), original.secs);

  // Through the bytes, as a file or the store would carry it.
  std::optional<Recording> back = Recording::decode(rec.encode());
  ASSERT_TRUE(back);
  auto game = freshGame();
  EXPECT_EQ(replay::refusal(*back, game->content()), "");
  RunEnd again = replayed(game->runtime(), *back);
  EXPECT_EQ(again, original);
}

TEST(ReplayExactness, AReplayAfterOtherRunsInTheSameGameEndsTheSame) {
  // The in-game "Replay" plays in the game that drove the run, after other scenes.
  auto game = freshGame();
  Runtime& rt = game->runtime();
  RunEnd original = scriptedDrive(rt, 1, 4);
  Recording rec = *replay::lastRecording();
  runAutopilot(rt, 1, 9);
  RunEnd again = replayed(rt, rec);
  EXPECT_EQ(again, original);
}

// ---- the format ----

TEST(RecordingFormat, EveryKindOfValueComesBackAsItWent) {
  Recording rec;
  rec.header.build = buildVersion();
  rec.header.contentHash = 0x0123456789abcdefull;
  rec.header.mode = 2;
  rec.header.level = 17;
  rec.header.car = 3;
  rec.header.controlScheme = 2;
  rec.header.speedMode = 1;
  rec.header.completed = true;
  rec.header.seconds = 41.3f;
  std::vector<FrameSample> frames = {
      {1.0f / 60.0f, 0, false, {}},
      {1.0f / 60.0f, 0, false, {}},
      {0.0123f, 1, false, {RunAction::Pause}},  // a frame time off the tick grid
      {0.0123f, -1, true, {RunAction::Resume, RunAction::AdjustSpeed}},
      {0, 0.37f, true, {}},  // a frame of no time, an odd steering target
      {0.25f, 0.37f, false, {RunAction::ChangeControl}},
  };
  for (int i = 0; i < 300; ++i) frames.push_back({5 / kFrameTicksPerSecond, -1, false, {}});  // a long run
  std::vector<CarControls> steps = {
      {0, false, false, 0, true},
      {1, true, false, 0, true},
      {-1, false, true, 12.5f, false},
      {-1, false, true, 12.5f, false},
      {0.42f, true, true, -3.25f, false},
      {0.42f, true, true, 0, false},
      {1, false, false, -3.25f, false},
      {1, false, false, 12.3f, false},  // off the car's tick grid
      {1, false, false, -29.984375f, false},
  };
  for (int i = 0; i < 1000; ++i) steps.push_back({1, true, false, 7.75f, false});
  for (const auto& f : frames) rec.addFrame(f);
  for (const auto& c : steps) rec.addStep(c);
  rec.addPose({0, {1.5f, 0.25f, -30}, Quat::euler(0, 90, 0)});
  rec.addPose({0.1f, {1.75f, 0.25f, -29.5f}, Quat::euler(3, -170, 1)});

  std::optional<Recording> back = Recording::decode(rec.encode());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->header.build, rec.header.build);
  EXPECT_EQ(back->header.contentHash, rec.header.contentHash);
  EXPECT_EQ(back->header.level, 17);
  EXPECT_EQ(back->header.car, 3);
  EXPECT_EQ(back->header.controlScheme, 2);
  EXPECT_EQ(back->header.speedMode, 1);
  EXPECT_TRUE(back->header.completed);
  EXPECT_EQ(back->header.seconds, 41.3f);
  Recording::Tape t = back->tape();
  ASSERT_EQ(t.frames.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(std::bit_cast<uint32_t>(t.frames[i].dt_s), std::bit_cast<uint32_t>(frames[i].dt_s));
    EXPECT_EQ(std::bit_cast<uint32_t>(t.frames[i].axisValue), std::bit_cast<uint32_t>(frames[i].axisValue));
    EXPECT_EQ(t.frames[i].away, frames[i].away);
    EXPECT_EQ(t.frames[i].actionsBefore, frames[i].actionsBefore);
  }
  ASSERT_EQ(t.steps.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(t.steps[i].drive, steps[i].drive);
    EXPECT_EQ(t.steps[i].speedPress, steps[i].speedPress);
    EXPECT_EQ(t.steps[i].brake, steps[i].brake);
    EXPECT_EQ(t.steps[i].steerFromButtons, steps[i].steerFromButtons);
    if (!steps[i].steerFromButtons) {
      EXPECT_EQ(t.steps[i].steer_deg, steps[i].steer_deg);
    }
  }
  ASSERT_EQ(t.poses.size(), 2u);
  EXPECT_NEAR(t.poses[1].position.z, -29.5f, 1e-3f);
  EXPECT_NEAR(t.poses[1].t_s, 0.1f, 1e-3f);
  // The long runs cost a few bytes, not one a frame or a step.
  EXPECT_LT(rec.inputBytes(), 80u);
}

TEST(RecordingFormat, CutOrAlteredBytesAreRefusedNotMisread) {
  Recording rec;
  rec.header.build = buildVersion();
  for (int i = 0; i < 50; ++i) rec.addFrame({1.0f / 60.0f, static_cast<float>(i % 3 - 1), false, {}});
  for (int i = 0; i < 50; ++i) rec.addStep({1, i % 2 == 0, false, static_cast<float>(i), false});
  const std::string bytes = rec.encode();
  for (size_t cut : {size_t{0}, size_t{3}, size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
    std::string why;
    EXPECT_FALSE(Recording::decode(bytes.substr(0, cut), &why)) << "cut at " << cut;
    EXPECT_FALSE(why.empty());
  }
  std::string otherFormat = bytes;
  otherFormat[4] = static_cast<char>(RecordingHeader::kFormatVersion + 1);
  std::string why;
  EXPECT_FALSE(Recording::decode(otherFormat, &why));
  EXPECT_EQ(why, "a recording of another format version");
  EXPECT_TRUE(Recording::decode(bytes));
}

TEST(RecordingFormat, Base64CarriesEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{256}}) {
    auto back = fromBase64(toBase64(all.substr(0, n)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, all.substr(0, n));
  }
  EXPECT_FALSE(fromBase64("abc"));
  EXPECT_FALSE(fromBase64("ab!="));
}

// ---- the ghost ----

/// Keeps a recording as the level's best run, as a completion would.
void storeBest(PreferenceStore& prefs, const Recording& rec) {
  prefs.setString(replay::bestRunKey(rec.header.mode, rec.header.level), toBase64(rec.encode()));
}

TEST(Ghost, AGhostDrivenThroughThePlayersCarChangesNothing) {
  constexpr int kMode = 1, kLevel = 6;
  // The autopilot's own run is the ghost: it sits on the player's car the whole way.
  RunEnd without, with;
  Recording best;
  {
    auto game = freshGame();
    game->runtime().services.prefs->setInt("ghosts", 0);
    AutopilotResult r = runAutopilot(game->runtime(), kMode, kLevel);
    ASSERT_TRUE(r.completed);
    without = endOf(*GameManager::_instance, 0);
    best = *replay::lastRecording();
    EXPECT_EQ(game->runtime().findObjectOfType<GhostCar>(), nullptr) << "the switch is off";
  }
  auto game = freshGame();
  Runtime& rt = game->runtime();
  storeBest(*rt.services.prefs, best);
  // The same drive, step by step, watching the ghost.
  PlaySelection::_current_mode = kMode;
  PlaySelection::_current_level = kLevel;
  PlaySelection::_current_vehicle = 0;
  GameManager::control_type = Control::IsButtons;
  rt.services.input->editorControls = false;
  rt.loadSceneNow(rt.sceneIndex("GamePlay"));
  rt.runPendingStarts();
  GameManager& gm = *GameManager::_instance;
  GhostCar* ghost = rt.findObjectOfType<GhostCar>();
  ASSERT_NE(ghost, nullptr);
  rt.createObject("Autopilot")->addComponent<Autopilot>();
  rt.runPendingStarts();
  float closest = 1e9f;
  for (int i = 0; i < 60 * 90 && !gm.isCompleted && !gm.isFailed; ++i) {
    rt.frame(1.0f / 60.0f);
    closest = std::min(closest, distance(ghost->gameObject()->position(), gm._vehicles->position()));
  }
  with = endOf(gm, 0);
  EXPECT_EQ(with, without);
  EXPECT_LT(closest, 0.2f) << "the ghost was meant to drive through the car";

  // It looks like the car, see-through, and is nothing else.
  const GameObject& g = *ghost->gameObject();
  std::vector<MeshRenderer*> meshes = g.getComponentsInChildren<MeshRenderer>(true);
  EXPECT_GE(meshes.size(), 4u);
  for (MeshRenderer* m : meshes) {
    ASSERT_TRUE(m->material);
    EXPECT_LT(m->material->color.a, 1.0f);
    EXPECT_FALSE(m->castShadows);
  }
  EXPECT_TRUE(g.getComponentsInChildren<Collider>(true).empty());
  EXPECT_TRUE(g.getComponentsInChildren<Rigidbody>(true).empty());
  EXPECT_TRUE(g.getComponentsInChildren<AudioSource>(true).empty());
  for (const auto& c : g.components())
    EXPECT_TRUE(dynamic_cast<GhostCar*>(c.get()) || dynamic_cast<MeshRenderer*>(c.get())) << c->type().name;
}

/// The menu's ghost switch, its settings page opened.
GameObject* openGhostSwitch(Runtime& rt) {
  rt.loadSceneNow(rt.sceneIndex("MainMenu"));
  rt.runPendingStarts();
  rt.frame(1.0f / 60.0f);
  GameObject* found = nullptr;
  rt.forEachObject(
      [&](GameObject* o) {
        if (!found && o->name == "GhostToggle") found = o;
      },
      true);
  if (!found) return nullptr;
  for (GameObject* o = found; o; o = o->parent()) o->setActive(true);
  rt.frame(1.0f / 60.0f);
  return found;
}

TEST(Ghost, TheSettingsSwitchTurnsGhostsOffAndIsKept) {
  auto game = freshGame();
  Runtime& rt = game->runtime();
  PreferenceStore& prefs = *rt.services.prefs;
  runAutopilot(rt, 1, 2);
  storeBest(prefs, *replay::lastRecording());

  GameObject* sw = openGhostSwitch(rt);
  ASSERT_NE(sw, nullptr);
  Toggle* toggle = sw->getComponent<Toggle>();
  EXPECT_TRUE(toggle->isOn) << "ghosts are on until switched off";
  toggle->set(false);
  EXPECT_EQ(prefs.getInt("ghosts", 1), 0);

  startLevel(rt, 1, 2);
  EXPECT_EQ(rt.findObjectOfType<GhostCar>(), nullptr);
  // The menu shows the stored choice; switched on again, the ghost is back.
  toggle = openGhostSwitch(rt)->getComponent<Toggle>();
  EXPECT_FALSE(toggle->isOn);
  toggle->set(true);
  startLevel(rt, 1, 2);
  EXPECT_NE(rt.findObjectOfType<GhostCar>(), nullptr);
}

TEST(BestRun, OnlyAFasterCompletionReplacesTheKeptRun) {
  auto game = freshGame();
  Runtime& rt = game->runtime();
  PreferenceStore& prefs = *rt.services.prefs;
  runAutopilot(rt, 1, 4);
  std::optional<Recording> first = replay::bestRun(prefs, 1, 4);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->header.completed);

  // A slower completion (the car held at the start for a while) leaves it.
  GameManager::control_type = Control::IsButtons;
  GameManager& gm = startLevel(rt, 1, 4);
  for (int i = 0; i < 120; ++i) rt.frame(1.0f / 60.0f);
  rt.createObject("Autopilot")->addComponent<Autopilot>();
  for (int i = 0; i < 60 * 90 && !gm.isCompleted; ++i) rt.frame(1.0f / 60.0f);
  ASSERT_TRUE(gm.isCompleted);
  EXPECT_GT(gm.secs, first->header.seconds);
  EXPECT_EQ(replay::bestRun(prefs, 1, 4)->header.seconds, first->header.seconds);

  // A run left unfinished is never a best.
  GameManager& left = startLevel(rt, 1, 4);
  for (int i = 0; i < 30; ++i) rt.frame(1.0f / 60.0f);
  left._buttons("restart");
  rt.frame(1.0f / 60.0f);
  EXPECT_EQ(replay::bestRun(prefs, 1, 4)->header.seconds, first->header.seconds);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// ---- "Show me" ----

struct Level {
  int mode, level;
};

std::vector<Level> everyLevel() {
  auto game = freshGame();
  GameManager& gm = startLevel(game->runtime(), 1, 1);
  std::vector<Level> out;
  for (int l = 1; l <= static_cast<int>(gm.Levels.size()); ++l) out.push_back({1, l});
  for (int l = 1; l <= static_cast<int>(gm.Levels2.size()); ++l) out.push_back({2, l});
  return out;
}

class ShowMe : public ::testing::TestWithParam<Level> {};

TEST_P(ShowMe, TheGhostDrivesTheLevelAsTheAutopilotDoesThenTheLevelStartsAfreshAndNothingIsPaid) {
  const Level lv = GetParam();
  AutopilotResult autopilot;
  {
    auto game = freshGame();
    autopilot = runAutopilot(game->runtime(), lv.mode, lv.level);
  }
  ASSERT_TRUE(autopilot.completed);

  auto game = freshGame();
  Runtime& rt = game->runtime();
  PreferenceStore& prefs = *rt.services.prefs;
  GameManager& gm = startLevel(rt, lv.mode, lv.level);
  for (int i = 0; i < 30; ++i) rt.frame(1.0f / 60.0f);
  gm._buttons("pause");
  gm._buttons("showme");
  ASSERT_TRUE(replay::showMeRequested());
  const int coins = prefs.getInt("coins", 0);
  const int progress = prefs.getInt("levels" + std::to_string(lv.mode), 0);

  AutopilotResult shown = replay::runShowMe(rt);
  EXPECT_TRUE(shown.completed);
  EXPECT_EQ(shown.seconds, autopilot.seconds);
  EXPECT_EQ(shown.chancesUsed, 0);
  EXPECT_EQ(PlaySelection::_current_level, lv.level);
  ASSERT_TRUE(replay::showingMe());

  Ref<GameManager> show(GameManager::_instance);
  Ref<GhostCar> ghost(rt.findObjectOfType<GhostCar>());
  ASSERT_TRUE(ghost);
  const Vec3 carAtStart = show->_vehicles->position();
  const Vec3 parked = ghost->track().back().position;
  rt.frame(1.0f / 60.0f);
  auto* rig = rt.findObjectOfType<_smooth_cam_follow>();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->m_Target.get(), ghost->gameObject()) << "the cameras follow the ghost";
  // The ghost ends where the autopilot parked; then the level restarts for the player.
  Vec3 ghostLast, carLast;
  int chancesLast = 0;
  for (int frames = 0; replay::showingMe() && frames < 60 * 120; ++frames) {
    ghostLast = ghost->gameObject()->position();
    carLast = show->_vehicles->position();
    chancesLast = show->chances_left;
    rt.frame(1.0f / 60.0f);
  }
  EXPECT_FALSE(replay::showingMe());
  EXPECT_GT(distance(parked, carAtStart), 2.0f) << "the ghost went somewhere";
  EXPECT_LT(distance(ghostLast, parked), 0.05f);
  EXPECT_EQ(distance(carLast, carAtStart), 0.0f) << "the player's car stayed put";
  EXPECT_EQ(chancesLast, 2);
  EXPECT_FALSE(show) << "the level restarted";
  ASSERT_NE(GameManager::_instance, nullptr);
  EXPECT_EQ(GameManager::_instance->secs, 0.0f);
  EXPECT_EQ(rt.findObjectOfType<GhostCar>(), nullptr) << "no best run yet, so no ghost";
  EXPECT_EQ(prefs.getInt("coins", 0), coins) << "a show pays nothing";
  EXPECT_EQ(prefs.getInt("levels" + std::to_string(lv.mode), 0), progress);
  EXPECT_FALSE(replay::bestRun(prefs, lv.mode, lv.level)) << "a show is not the player's best run";
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShowMe, ::testing::ValuesIn(everyLevel()),
                         [](const ::testing::TestParamInfo<Level>& i) {
                           return "Mode" + std::to_string(i.param.mode) + "Level" +
                                  std::to_string(i.param.level);
                         });

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// ---- watching in the window ----

TEST(WatchedReplay, TheCompletePanelsReplayShowsTheSameRunAtTheViewersPaceAndPaysNothing) {
  auto game = freshGame();
  Runtime& rt = game->runtime();
  PreferenceStore& prefs = *rt.services.prefs;
  AutopilotResult drove = runAutopilot(rt, 1, 2);
  ASSERT_TRUE(drove.completed);
  const RunEnd original = endOf(*GameManager::_instance, 0);
  const size_t recordedFrames = replay::lastRecording()->tape().frames.size();
  const int coins = prefs.getInt("coins", 0);
  for (int i = 0; i < 200; ++i) rt.frame(1.0f / 60.0f);  // the complete panel is up

  GameManager::_instance->_buttons("replay");
  rt.frame(1.0f / 60.0f);  // the scene reloads at the end of this frame
  ASSERT_TRUE(replay::replaying());
  GameManager& watched = *GameManager::_instance;

  // The viewer's pause holds the replay; the viewer's speed button plays it at x2, then x4.
  watched._buttons("pause");
  for (int i = 0; i < 30; ++i) replay::windowFrame(rt, 1.0f / 60.0f);
  EXPECT_EQ(watched.secs, 0.0f);
  EXPECT_FALSE(watched.pausePanelOpen()) << "the viewer's pause is the replay's, not the run's";
  watched._buttons("pause");
  watched.AdjustSpeed();
  watched.AdjustSpeed();
  int calls = 0;
  // Until the watched run completes: its clock reads the run's time a frame
  // before the finish fires, so the clock alone cannot tell the end.
  while (replay::replaying() && !watched.isCompleted && calls < 10000) {
    replay::windowFrame(rt, 1.0f / 60.0f);
    ++calls;
  }
  EXPECT_NEAR(static_cast<double>(calls), static_cast<double>(recordedFrames) / 4, 3.0);
  EXPECT_EQ(endOf(watched, 0), original);
  for (int i = 0; i < 300; ++i) replay::windowFrame(rt, 1.0f / 60.0f);  // its complete panel
  EXPECT_EQ(prefs.getInt("coins", 0), coins) << "a replay was paid for when it was driven";
  EXPECT_EQ(replay::bestRun(prefs, 1, 2)->header.seconds, drove.seconds);
}

}  // namespace
}  // namespace qv
