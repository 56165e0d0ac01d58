// The controller of the driving scene: builds a level run from the play
// selection, owns the control state the car reads every physics step, runs
// the clock and handles the driving controls.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "ads/AdRewardTarget.h"
#include "game/stars/LevelStars.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/ui/UI.h"
#include "session/ClockText.h"

namespace qv {

class HouseVideoOverlay;

/// The control scheme.
enum class Control : int32_t { IsSteering = 0, IsButtons = 1, IsTilt = 2 };

class GameManager : public Component, public AdRewardTarget {
  QV_COMPONENT(GameManager)
 public:
  // ---- class-wide values (live for the process) ----
  static GameManager* _instance;  ///< the live controller
  static Control control_type;    ///< changed only by ChangeControl; never stored
  static bool accelerate;         ///< accelerator held
  static bool brake;              ///< brake held
  static bool gear;               ///< true forward, false reverse

  // ---- authored and run state, in declaration order ----
  Ref<GameObject> _vehicles;  ///< the car of this run
  int32_t chances_left = 2;   ///< further hits tolerated
  Ref<GameObject> _HUD;       ///< child 1 hides under tilt
  Ref<GameObject> _loading_panel;
  Ref<GameObject> _level_pause_panel;
  Ref<GameObject> _level_complete_panel;  ///< animator trigger "go"
  Ref<GameObject> _level_fail_panel;
  Ref<GameObject> rateUsPanel;
  Ref<GameObject> totaledCar;  ///< hit indicator, animator bool "hit"
  TemplateRef warningSign;
  bool isCompleted = false;
  bool isFailed = false;
  Ref<GameObject> _camera;  ///< the active camera object
  std::shared_ptr<Material> alert_material;
  std::vector<Ref<GameObject>> gearImage;  ///< [0] forward, [1] reverse
  std::vector<TemplateRef> Levels;         ///< mode 1, in level order
  std::vector<TemplateRef> Levels2;        ///< mode 2, in level order
  std::vector<TemplateRef> Cars;           ///< by car index
  Ref<SteeringWheel> steering_wheel;
  Ref<Text> coinText;
  Ref<Text> TotalCointText;
  Ref<GameObject> ControlsUI;  ///< children: 0 wheel, 1 buttons, 2 tilt
  std::shared_ptr<AudioClip> game_over_clip, complete_clip, finish_clip, hit_clip, crash_clip;
  Ref<GameObject> adButton;
  TemplateRef _level_number_canvas;  ///< its child 0 carries the text
  float secs = 0;                    ///< elapsed seconds of the run
  Ref<Text> secsText;
  Ref<Text> CompleteSecsText;
  Ref<Text> CompleteSecsRewardText;
  Ref<Text> TotalRewardText;
  Ref<Text> ChancesText;
  std::shared_ptr<AudioMixerGroup> _audio_mixer;
  Ref<GameObject> SpeedInfoBar;  ///< animator triggers "stop", "play"; child 0 the text
  Ref<GameObject> SpeedInfo2;    ///< first-run help panel
  Ref<GameObject> HelpingHand;   ///< first-run help pointer
  Ref<GameObject> CoinSound;
  std::vector<Ref<GameObject>> SpeedImage;  ///< one per speed mode
  int32_t Setspeed = 0;                     ///< 0 normal, 1 fast, 2 turbo
  bool isdeduct = true;                     ///< a hit may cost a chance now
  int32_t tempo = 0;                        ///< completion reward being counted
  float _current_axis_value = 0;            ///< smoothed button steering, -1..1
  float axisValue = 0;                      ///< button steering target: -1, 0, 1
  StarAward stars;                          ///< what the run earned, once completed

  // ---- lifecycle ----
  void awake() override;
  void update() override;
  void onDestroy() override;

  // ---- driving controls ----
  void _accelerate(bool pressed);
  void _brake(bool pressed);
  void _gear();
  void GetLR(int32_t direction);
  void ChangeControl();
  void AdjustSpeed();
  void closeHelp();
  /// The camera button: the next view of the camera rig, if one exists.
  void camSystem();

  // ---- outcome: hits, completion, failure ----
  void ChanceDeducted();
  void collideAgain();
  void InstantiateWarningSign(Vec3 position);
  void Complete();
  void CompleteDelay();
  Routine AddingScoreLevel();
  void CompleteAd();
  void rateUs();
  void Fail();
  void FailDelay();

  // ---- the pause menu and level navigation ----
  void _buttons(std::string action);
  void pause_ad();
  void LoadingAD();
  void Next();
  void Reward1();
  void Reward2();
  /// A finished rewarded video: Reward2 on the completed panel, else Reward1.
  void videoRewardEarned() override;
  bool pausePanelShown() const override;

  /// The level templates of the current mode.
  const std::vector<TemplateRef>& levelsOfCurrentMode() const;
  /// Chance hits taken so far this run (the last one may not be off the count yet).
  int32_t chancesUsed() const { return chancesUsed_; }
  /// The pause panel is showing: the run is paused, or is about to freeze.
  bool pausePanelOpen() const;

  /// How far below the lowest point of its level a car counts as fallen off, metres.
  static constexpr float kFallDepth = 5.0f;

 private:
  void startLevelRun();
  void applySpeedMode();
  void showSpeedImage();
  void setCarDrag(float drag);
  void setCarAudioPaused(bool paused);
  void loadRelativeScene(int offset);
  AudioSource* hudAudio() const;
  void showEndBanners();
  void hideBanners();
  /// The app is out of focus or a full-screen video covers the game.
  bool playerAway() const;
  bool carFellOff() const;
  void failByFall();
  /// Shows `secs` on secsText.
  void showClock();

  bool hasFallLimit_ = false;  ///< set once the level is spawned
  float fallLimitY_ = 0;       ///< world height below which the car has fallen off
  int32_t chancesUsed_ = 0;    ///< chance hits of this run
  ClockReading shownClock_;    ///< what shownClockText_ reads
  std::string shownClockText_;
  /// The house video overlay as last looked for, at a structure version of
  /// the runtime (nothing came or went since); a copy looks again.
  struct FoundOverlay {
    const HouseVideoOverlay* overlay = nullptr;
    uint64_t at = 0;
    bool sought = false;
    FoundOverlay() = default;
    FoundOverlay(const FoundOverlay&) {}
    FoundOverlay& operator=(const FoundOverlay&) {
      overlay = nullptr;
      at = 0;
      sought = false;
      return *this;
    }
  };
  mutable FoundOverlay videoOverlay_;
};

}  // namespace qv
