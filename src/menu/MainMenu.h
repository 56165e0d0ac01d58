// The menu controller: coins and progress labels, the mode page (mode 2 is
// bought once for 10000 coins), the level page built from stored progress,
// the garage (browse, buy, lights), the sound settings, store links with the
// one-time rating gift, the rotating promotion pictures and the exit button.
// Its class-wide values carry the play selection into the driving scene.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/ui/UI.h"
#include "session/PlaySelection.h"

namespace qv {

class AudioMixer;

class MainMenu : public Component {
  QV_COMPONENT(MainMenu)
 public:
  MainMenu();

  static MainMenu* instance;  ///< the live menu controller

  // ---- fields, in declaration order; objects are authored scene objects ----
  Ref<GameObject> _current_vehicle_object;  ///< the car model shown in the garage
  Ref<GameObject> soundOn;                  ///< shown while music is off
  Ref<GameObject> SoundOff;                 ///< shown while music is on
  Ref<GameObject> next, prev;               ///< the garage arrows
  /// The garage page: child 0 the owned-car controls, child 1 the not-owned
  /// ones (its child 1 the price text).
  Ref<GameObject> vehicle_panel;
  Ref<GameObject> lock_panel;   ///< car shortfall notice; child 0's child 0 the text
  Ref<GameObject> level_panel;  ///< child i is the button of level i + 1; parent holds the scroll view
  Ref<GameObject> loading_panel;
  Ref<GameObject> GaragPanel;           ///< read by no operation
  Ref<GameObject> unlockMode_panel;     ///< cover over the mode-2 button while it is locked
  Ref<GameObject> NoCoin_panel;         ///< mode-2 shortfall notice; child 0's child 0 the text
  Ref<GameObject> confirmUnlock_panel;  ///< asks to buy mode 2
  Ref<GameObject> CarcolorSelection;    ///< read by no operation
  Ref<GameObject> LevelSelectionObj;    ///< the level page
  Ref<GameObject> _vehicles;            ///< child i is the garage model of car i
  Ref<Text> coinText;
  Ref<Text> compP1, compP2;           ///< progress of mode 2 and of mode 1 (sic: 1 shows mode 2)
  Ref<Text> starsMode1, starsMode2;   ///< each mode's stars earned, out of three a level
  std::shared_ptr<AudioMixer> audio;  ///< exposes "sounds" and "musics", dB
  Ref<Toggle> soundToggle;
  Ref<Slider> soundSlider;
  Ref<Toggle> musicToggle;
  Ref<Slider> musicSlider;
  Ref<GameObject> rateRewardCoin, shareRewardCoin, dayRewardCoin;
  Color defaultbtn = Color::white();  ///< normal colour of the level buttons but the next one
  std::vector<int32_t> temp;          ///< car prices by car index
  bool cheatCode = false;             ///< test switch: opens all content once per installation
  bool setLight = false;              ///< garage lights on
  int32_t lvlm1 = 0, lvlm2 = 0;       ///< progress the test switch stores for modes 1 and 2
  int32_t currentPromoID = 0;         ///< the promotion picture shown in every slot
  Ref<Image> lightimage;              ///< white while the lights are on, black while off
  std::vector<Ref<GameObject>> AdPromo1, Adpromo2, AdPromo3, AdPromo4;

  void start() override;
  void update() override;
  void onDestroy() override;

  // ---- start-up and labels ----
  void InitStart();
  void UpdateCoinText();

  // ---- mode and level pages ----
  void CheckModeUnlock();
  void CheckUnlockModeCoins();
  void UnlockMode();
  void ModeSelection(int32_t mode);
  void _load_level();
  void loadAd();
  void load();

  // ---- garage ----
  void _load_vehicle(std::string name);
  void TurnLightOnOff();

  // ---- settings, links, exit ----
  void soundsMixer(bool toggle);
  void musicMixer(bool toggle);
  void music();
  void rateUs();
  void rateReward();
  void More();
  void AD();
  void AD2();
  void OpenURL(std::string url);
  void SetAdpromo(int32_t id);
  void changeAdpromo();
  void RewardedAd();
  void bannerShow(bool show);
  void quit();

  /// The store-page links of the settings file.
  static std::string gamePageURL();

 private:
  void applyStoredVolumes();
  void showModeStars();
  void mixerChanged(bool toggle, const char* key, const Ref<Toggle>& toggleCtl, const Ref<Slider>& slider);
  void showVehicleLights(bool on);
  int vehicleCount() const;
};

}  // namespace qv
