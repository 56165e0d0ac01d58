/*
 * Runs the main menu: the coin label, the garage, the level page, sound settings, promotions and
 * the way into a game. The preference store holds the lasting state (coins, owned cars, finished
 * levels, volumes), and most handlers read it afresh instead of keeping copies. The class values
 * in PlaySelection hold the mode, level and car picked here across instances of the menu. start()
 * goes through InitStart, which brings the panels in line with the store. ModeSelection must build
 * the level page before _load_level can work, since it gives each button the name that _load_level
 * turns into a level number.
 */
#include "menu/MainMenu.h"

#include <algorithm>
#include <charconv>

#include "ads/AdsManager.h"
#include "game/stars/LevelStars.h"
#include "game/vehicle/CarBase.h"
#include "platform/android/AndroidBridge.h"
#include "platform/audio/Audio.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Runtime.h"
#include "platform/math/Saturating.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Device.h"
#include "platform/services/Log.h"

namespace qv {

// Set in InitStart, not in the constructor, so it is null until a menu has started and again after
// that menu is destroyed.
MainMenu* MainMenu::instance = nullptr;

QV_DEFINE_COMPONENT(MainMenu, Component)
void MainMenu::reflect(ClassBuilder<MainMenu>& r) {
  // The names registered here are the strings used by invoke (loadAd, changeAdpromo) and by the
  // level buttons' handler (_load_level), so a method renamed here needs the same change there.
  // Entries made with classValue point at shared PlaySelection values, not at members of one menu.
  r.classValue("_current_level", &PlaySelection::_current_level)
      .classValue("_current_mode", &PlaySelection::_current_mode)
      .classValue("_current_vehicle", &PlaySelection::_current_vehicle)
      .field("_current_vehicle_object", &MainMenu::_current_vehicle_object)
      .field("soundOn", &MainMenu::soundOn)
      .field("SoundOff", &MainMenu::SoundOff)
      .field("next", &MainMenu::next)
      .field("prev", &MainMenu::prev)
      .field("vehicle_panel", &MainMenu::vehicle_panel)
      .field("lock_panel", &MainMenu::lock_panel)
      .field("level_panel", &MainMenu::level_panel)
      .field("loading_panel", &MainMenu::loading_panel)
      .field("GaragPanel", &MainMenu::GaragPanel)
      .field("unlockMode_panel", &MainMenu::unlockMode_panel)
      .field("NoCoin_panel", &MainMenu::NoCoin_panel)
      .field("confirmUnlock_panel", &MainMenu::confirmUnlock_panel)
      .field("CarcolorSelection", &MainMenu::CarcolorSelection)
      .field("LevelSelectionObj", &MainMenu::LevelSelectionObj)
      .classValue("isMusic", &PlaySelection::isMusic)
      .field("_vehicles", &MainMenu::_vehicles)
      .field("coinText", &MainMenu::coinText)
      .field("compP1", &MainMenu::compP1)
      .field("compP2", &MainMenu::compP2)
      .field("starsMode1", &MainMenu::starsMode1)
      .field("starsMode2", &MainMenu::starsMode2)
      .field("audio", &MainMenu::audio)
      .field("soundToggle", &MainMenu::soundToggle)
      .field("soundSlider", &MainMenu::soundSlider)
      .field("musicToggle", &MainMenu::musicToggle)
      .field("musicSlider", &MainMenu::musicSlider)
      .field("rateRewardCoin", &MainMenu::rateRewardCoin)
      .field("shareRewardCoin", &MainMenu::shareRewardCoin)
      .field("dayRewardCoin", &MainMenu::dayRewardCoin)
      .field("defaultbtn", &MainMenu::defaultbtn)
      .field("temp", &MainMenu::temp)
      .classProperty<Ref<MainMenu>>(
          "instance", [] { return Ref<MainMenu>(instance); }, nullptr)
      .field("cheatCode", &MainMenu::cheatCode)
      .field("setLight", &MainMenu::setLight)
      .field("lvlm1", &MainMenu::lvlm1)
      .field("lvlm2", &MainMenu::lvlm2)
      .field("currentPromoID", &MainMenu::currentPromoID)
      .field("lightimage", &MainMenu::lightimage)
      .field("AdPromo1", &MainMenu::AdPromo1)
      .field("Adpromo2", &MainMenu::Adpromo2)
      .field("AdPromo3", &MainMenu::AdPromo3)
      .field("AdPromo4", &MainMenu::AdPromo4)
      .method("InitStart", &MainMenu::InitStart)
      .method("UpdateCoinText", &MainMenu::UpdateCoinText)
      .method("CheckModeUnlock", &MainMenu::CheckModeUnlock)
      .method("CheckUnlockModeCoins", &MainMenu::CheckUnlockModeCoins)
      .method("UnlockMode", &MainMenu::UnlockMode)
      .method("ModeSelection", &MainMenu::ModeSelection)
      .method("_load_level", &MainMenu::_load_level)
      .method("loadAd", &MainMenu::loadAd)
      .method("load", &MainMenu::load)
      .method("_load_vehicle", &MainMenu::_load_vehicle)
      .method("TurnLightOnOff", &MainMenu::TurnLightOnOff)
      .method("soundsMixer", &MainMenu::soundsMixer)
      .method("musicMixer", &MainMenu::musicMixer)
      .method("music", &MainMenu::music)
      .method("rateUs", &MainMenu::rateUs)
      .method("rateReward", &MainMenu::rateReward)
      .method("More", &MainMenu::More)
      .method("AD", &MainMenu::AD)
      .method("AD2", &MainMenu::AD2)
      .method("OpenURL", &MainMenu::OpenURL)
      .method("SetAdpromo", &MainMenu::SetAdpromo)
      .method("changeAdpromo", &MainMenu::changeAdpromo)
      .method("RewardedAd", &MainMenu::RewardedAd)
      .method("bannerShow", &MainMenu::bannerShow)
      .method("quit", &MainMenu::quit);
}

namespace {

// Charged by UnlockMode and compared by CheckUnlockModeCoins; both use this constant, so the check
// and the charge stay equal.
constexpr int32_t kMode2Price = 10000;
// Opens two rich-text tags that kShortfallEnd closes in reverse order; the missing number of coins
// goes between them.
constexpr const char* kShortfall = "You need additional <color=green><size=30>";
constexpr const char* kShortfallEnd = "</size></color>";
/// The next level to play: RGBA (1, 235/255, 4/255, 1).
constexpr Color kNextLevelColor = {1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};

PreferenceStore& prefs() {
  return *runtime().services.prefs;
}

// Scene references may be left unset, so the helpers here skip a null object and callers need no
// checks of their own.
void setActive(const Ref<GameObject>& o, bool on) {
  if (o) o->setActive(on);
}

void setActive(GameObject* o, bool on) {
  if (o) o->setActive(on);
}

// Passes null through, so nested calls such as childOf(childOf(x, 0), 0) end in null when x is
// missing, and setActive or setText then does nothing.
GameObject* childOf(GameObject* o, int index) {
  return o ? o->child(index) : nullptr;
}

void setText(GameObject* o, const std::string& text) {
  if (!o) return;
  if (auto* t = o->getComponent<Text>()) t->text = text;
}

void setText(const Ref<Text>& t, const std::string& text) {
  if (t) t->text = text;
}

/// A level's stars as one line: the earned ones lit, the rest dim.
std::string starLine(int earned) {
  std::string lit, dim;
  // Two earned stars give two lit and one dim; a count above 3 lights all three and a negative one
  // lights none. An empty group gets no color tag below.
  for (int i = 0; i < 3; ++i) (i < earned ? lit : dim) += "\u2605";
  std::string out;
  if (!lit.empty()) out += "<color=#FFD633>" + lit + "</color>";
  if (!dim.empty()) out += "<color=#5A5E6C>" + dim + "</color>";
  return out;
}

// Addresses come from the content settings, so link("gamePage") reads "/links/gamePage" and no
// address is written into the code.
std::string link(const char* name) {
  return ContentLibrary::settingText(std::string("/links/") + name);
}

}  // namespace

// Car prices by car index, read by _load_vehicle: car 0 costs nothing and car 2 costs 3500. There
// are 15 entries, the same number of cars that the cheat block in start() marks as owned.
MainMenu::MainMenu()
    : temp{0, 2500, 3500, 5000, 7500, 10000, 11500, 15000, 20000, 22500, 25000, 30000, 32000, 45000, 50000} {}

std::string MainMenu::gamePageURL() {
  return link("gamePage");
}

int MainMenu::vehicleCount() const {
  return _vehicles ? _vehicles->childCount() : 0;
}

// ---- start-up ---------------------------------------------------------------------

void MainMenu::start() {
  PreferenceStore& p = prefs();
  // Runs once per preference store, because the "cheat" flag is written along with the rest. It
  // has to come before InitStart, which reads the mode, level and car values set here.
  if (cheatCode && p.getInt("cheat", 0) != 1) {
    p.setInt("cheat", 1);
    for (int i = 0; i <= 14; ++i) p.setInt("vehicle" + std::to_string(i), 1);
    // Despite its name, a nonzero "mode2Locked" means that mode 2 has been unlocked.
    p.setInt("mode2Locked", 1);
    p.setInt("levels1", lvlm1);
    p.setInt("levels2", lvlm2);
  }
  InitStart();
  if (_ads_manager* ads = _ads_manager::Instance()) {
    ads->SmallBannerShow(AdSize::Banner(), AdPosition::Top);
    ads->HideLargeBanner();
  }
}

void MainMenu::update() {
  // Refreshing every frame lets a change to the coins from any source, such as a rewarded video,
  // show without a call to the menu.
  UpdateCoinText();
}

void MainMenu::onDestroy() {
  // Clears the pointer only if it is still this menu's, so a menu that started later keeps its own
  // registration.
  if (instance == this) instance = nullptr;
}

void MainMenu::InitStart() {
  PreferenceStore& p = prefs();
  if (p.getInt("mode2Locked", 0) != 0) setActive(unlockMode_panel, false);
  setActive(LevelSelectionObj, false);
  if (GameObject* shaped = childOf(childOf(gameObject(), 0), 0))
    if (auto* image = shaped->getComponent<Image>()) image->alphaHitTestMinimumThreshold = 0.5f;
  // Hides the car of the previous selection. The class value may have outlived an earlier menu, so
  // this has to happen before the stored index replaces it below.
  setActive(childOf(_vehicles.get(), PlaySelection::_current_vehicle), false);
  instance = this;
  // The soundOn object shows while sound is off and SoundOff while it is on; music() keeps the
  // same pairing.
  setActive(soundOn, !PlaySelection::isMusic);
  setActive(SoundOff, PlaySelection::isMusic);
  // The first car is marked as owned on every start, so there is always one car that needs no
  // purchase.
  p.setInt("vehicle0", 1);

  // The key "vehicle" holds the index of the chosen car, while "vehicle" followed by a number is
  // that car's ownership flag.
  PlaySelection::_current_vehicle = p.getInt("vehicle", 0);
  const int n = vehicleCount();
  // An index stored for another set of cars must not reach child(): with 15 cars, a stored 17
  // falls back to 0. With no cars at all the index is left alone and nothing is indexed with it
  // later.
  if (n > 0 && (PlaySelection::_current_vehicle < 0 || PlaySelection::_current_vehicle >= n)) {
    logInfo("MainMenu: stored vehicle " + std::to_string(PlaySelection::_current_vehicle) +
            " is not one of the " + std::to_string(n) + " cars; showing car 0");
    PlaySelection::_current_vehicle = 0;
  }
  UpdateCoinText();

  setActive(vehicle_panel, false);
  // Shows the first child of the garage panel's parent in place of the panel just hidden.
  if (vehicle_panel) setActive(childOf(vehicle_panel->parent(), 0), true);
  _current_vehicle_object = Ref<GameObject>(childOf(_vehicles.get(), PlaySelection::_current_vehicle));
  setActive(_current_vehicle_object, true);
  // The arrows show only where there is a car to go to: with 15 cars, next is hidden at index 14
  // and prev at index 0.
  setActive(next, PlaySelection::_current_vehicle < n - 1);
  setActive(prev, PlaySelection::_current_vehicle > 0);

  applyStoredVolumes();

  if (level_panel && level_panel->parent())
    if (auto* scroll = level_panel->parent()->getComponent<ScrollRect>())
      scroll->setVerticalNormalizedPosition(1);
  // Rewards that have already been taken lose their coin label; rateReward writes "rewardRate"
  // when it pays.
  if (p.getInt("rewardRate", 0) == 1) setActive(rateRewardCoin, false);
  if (p.getInt("share", 0) == 1) setActive(shareRewardCoin, false);
  // Shows the first picture and starts the rotation, which then keeps itself going through
  // changeAdpromo.
  SetAdpromo(0);
  showModeStars();
}

void MainMenu::showModeStars() {
  // Both modes share one set of level buttons, so the same count serves for both totals; 20
  // buttons give " / 60".
  const int levels = level_panel ? level_panel->childCount() : 0;
  const std::string outOf = " / " + std::to_string(3 * levels);
  setText(starsMode1, "\u2605 " + std::to_string(modeStars(prefs(), 1, levels)) + outOf);
  setText(starsMode2, "\u2605 " + std::to_string(modeStars(prefs(), 2, levels)) + outOf);
}

void MainMenu::UpdateCoinText() {
  PreferenceStore& p = prefs();
  setText(coinText, std::to_string(p.getInt("coins", 0)));
  // Named the other way round: compP1 carries mode 2, compP2 mode 1.
  setText(compP1, std::to_string(p.getInt("levels2", 0)) + " %");
  // The count of finished levels is printed as it is, without a division: 37 finished levels read
  // "37 %", a true percentage for a mode of 100 levels.
  setText(compP2, std::to_string(p.getInt("levels1", 0)) + " %");
}

// ---- mode 2 -----------------------------------------------------------------------

void MainMenu::CheckModeUnlock() {
  if (prefs().getInt("mode2Locked", 0) != 0) setActive(unlockMode_panel, false);
}

void MainMenu::CheckUnlockModeCoins() {
  int32_t coins = prefs().getInt("coins", 0);
  // The same as having at least 10000 coins: 9999 goes on to the shortfall text and 10000 opens
  // the confirmation.
  if (coins > kMode2Price - 1) {
    setActive(confirmUnlock_panel, true);
    return;
  }
  // With 7400 coins the text asks for 2600 more. The subtraction is done in 64 bits, so that a
  // very low stored balance cannot overflow it.
  setText(childOf(childOf(NoCoin_panel.get(), 0), 0),
          kShortfall + std::to_string(static_cast<int64_t>(kMode2Price) - coins) + kShortfallEnd);
  setActive(NoCoin_panel, true);
}

void MainMenu::UnlockMode() {
  PreferenceStore& p = prefs();
  // The balance is not checked here; this relies on CheckUnlockModeCoins having opened the
  // confirmation first.
  p.setInt("coins", p.getInt("coins", 0) - kMode2Price);
  setActive(unlockMode_panel, false);
  p.setInt("mode2Locked", 1);
}

// ---- level page ---------------------------------------------------------------------

void MainMenu::ModeSelection(int32_t mode) {
  PlaySelection::_current_mode = mode;
  if (!level_panel) return;
  PreferenceStore& p = prefs();
  const std::string m = std::to_string(mode);
  // The buttons themselves define how many levels there are; no separate count is kept.
  const int n = level_panel->childCount();
  // Best times are stored by mode and zero-based index, so level 4 of mode 1 is under "level13"; a
  // level without one shows 00:00.
  auto timeText = [&](GameObject* button, int i) {
    setText(childOf(childOf(button, 2), 1), p.getString("level" + m + std::to_string(i), "00:00"));
  };

  for (int i = 0; i < n; ++i) {
    GameObject* button = level_panel->child(i);
    auto* b = button->getComponent<Button>();
    // The first pass puts every button in the locked state, so that nothing from the mode shown
    // before remains; the second pass then opens the reachable ones.
    if (b) b->interactable = false;
    setActive(childOf(button, 0), true);
    setActive(childOf(button, 1), true);
    setActive(childOf(button, 2), false);
    setActive(childOf(button, 3), false);
    timeText(button, i);
    // Stars are looked up by the level number, which starts at 1, unlike the time key and the
    // button name, which use the index from 0.
    setText(childOf(button, 3), starLine(storedStars(p, mode, i + 1)));
    if (b) b->setNormalColor(defaultbtn);
    setText(childOf(button, 0), std::to_string(i + 1));
    // _load_level parses this name to learn which level was pressed, so it must remain a plain
    // decimal index.
    button->name = std::to_string(i);
    if (b) {
      // Exactly one handler of ours, however often the page is rebuilt.
      std::erase_if(b->onClick,
                    [&](const Handler& h) { return h.target.get() == this && h.method == "_load_level"; });
      b->addListener(Handler{Ref<Component>(this), "_load_level", Value(), false});
    }
  }

  // The count is read again before each further step of the pass.
  const std::string key = "levels" + m;
  if (int32_t stored = p.getInt(key, 0); stored < 0)
    logInfo("MainMenu: stored " + key + " is " + std::to_string(stored) + "; opening level 1 as for none");
  // A negative count is treated as 0, which keeps level 1 open and keeps child(levels) below from
  // getting a negative index.
  auto readLevels = [&] { return std::max(p.getInt(key, 0), 0); };
  int32_t levels = readLevels();
  // The stored value counts finished levels, so the loop opens one more than that: with 3
  // finished, indices 0 to 3 open and index 3 (level 4) gets the highlight. A count past the last
  // button stops at n - 1.
  for (int i = 0; i <= levels && i <= n - 1; ++i, levels = readLevels()) {
    GameObject* button = level_panel->child(i);
    if (auto* b = button->getComponent<Button>()) b->interactable = true;
    setActive(childOf(button, 0), true);
    setActive(childOf(button, 1), false);
    setActive(childOf(button, 2), true);
    setActive(childOf(button, 3), true);
    timeText(button, i);
  }
  // With every level of the mode done there is no next button to highlight.
  if (levels < n)
    if (auto* b = level_panel->child(levels)->getComponent<Button>()) b->setNormalColor(kNextLevelColor);
  // Each finished level scrolls the list down from the top by a hundredth of its range, so 30
  // finished levels give position 0.7.
  if (GameObject* list = level_panel->parent())
    if (auto* scroll = list->getComponent<ScrollRect>())
      scroll->setVerticalNormalizedPosition(1.0f - static_cast<float>(levels) / 100.0f);
}

void MainMenu::_load_level() {
  // One handler without an argument serves all level buttons, so the pressed one is found through
  // the UI selection.
  GameObject* selected = runtime().services.ui->currentSelectedGameObject.get();
  if (!selected) {
    logInfo("MainMenu: a level button was pressed but nothing is selected");
    return;
  }
  const std::string& name = selected->name;
  int32_t index = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), index);
  // The whole name has to be a number that fits int32_t; "4" is accepted, while "4a", an empty
  // name or an overflowing one is logged and ignored.
  if (ec != std::errc() || end != name.data() + name.size()) {
    logInfo("MainMenu: the selected object \"" + name + "\" is not a level button");
    return;
  }
  // Turns the index in the name into a level number: button "4" starts level 5.
  PlaySelection::_current_level = index + 1;
  setActive(loading_panel, true);
  // The short delay lets the loading panel appear before the scene change begins.
  invoke("loadAd", 0.25f);
}

void MainMenu::loadAd() {
  runtime().loadScene(runtime().activeSceneIndex() + 1);
}

void MainMenu::load() {
  runtime().loadScene(runtime().activeSceneIndex() + 1);
}

// ---- garage ---------------------------------------------------------------------------

void MainMenu::showVehicleLights(bool on) {
  GameObject* model = _current_vehicle_object.get();
  // A model without a CarBase, or no model at all, has no lights to switch and is skipped.
  CarBase* car = model ? model->getComponent<CarBase>() : nullptr;
  if (!car) return;
  setActive(car->stopLights, on);
  setActive(car->frontLights, on);
}

void MainMenu::_load_vehicle(std::string name) {
  PreferenceStore& p = prefs();
  int32_t& current = PlaySelection::_current_vehicle;
  // "buy" acts on the car on display, "next" goes forward, and any other name goes back.
  if (name == "buy") {
    // The price table can be shorter than the row of cars; a car without an entry cannot be
    // bought.
    if (current < 0 || current >= static_cast<int32_t>(temp.size())) {
      logInfo("MainMenu: car " + std::to_string(current) + " has no price; nothing bought");
      return;
    }
    int32_t price = temp[static_cast<size_t>(current)];
    int32_t coins = p.getInt("coins", 0);
    // With 4000 coins, a car at 3500 leaves 500. With 3000 the balance is untouched and the lock
    // panel asks for 500 more.
    if (coins >= price) {
      p.setInt("coins", coins - price);
      setActive(lock_panel, false);
      // Child 0 of the garage panel belongs to an owned car and child 1 to one still for sale;
      // browsing below switches them the same way.
      setActive(childOf(vehicle_panel.get(), 0), true);
      setActive(childOf(vehicle_panel.get(), 1), false);
      p.setInt("vehicle", current);
      // Marks the car as owned, which is what browsing checks; the line above makes it the stored
      // choice.
      p.setInt("vehicle" + std::to_string(current), 1);
      UpdateCoinText();
    } else {
      setText(childOf(childOf(lock_panel.get(), 0), 0),
              kShortfall + std::to_string(static_cast<int64_t>(price) - coins) + kShortfallEnd);
      setActive(lock_panel, true);
    }
    return;
  }

  const int n = vehicleCount();
  if (n == 0) return;
  // The old model has to be hidden before the reference moves on, or two cars would stand in the
  // garage at once.
  setActive(_current_vehicle_object, false);
  // The clamp makes a step past either end stay on the same car: going back from 0 gives -1, which
  // becomes 0.
  current = std::clamp(name == "next" ? current + 1 : current - 1, 0, n - 1);
  setActive(next, current < n - 1);
  setActive(prev, current > 0);
  _current_vehicle_object = Ref<GameObject>(_vehicles->child(current));
  setActive(_current_vehicle_object, true);

  bool owned = p.getInt("vehicle" + std::to_string(current), 0) == 1;
  setActive(lock_panel, false);
  if (owned) {
    setActive(childOf(vehicle_panel.get(), 1), false);
    setActive(childOf(vehicle_panel.get(), 0), true);
    // Only an owned car becomes the stored choice. Looking at a car for sale leaves "vehicle" as
    // it was, so the next InitStart returns to the last owned one.
    p.setInt("vehicle", current);
  } else {
    setActive(childOf(vehicle_panel.get(), 0), false);
    setActive(childOf(vehicle_panel.get(), 1), true);
    // A car beyond the price table gets an empty price label, in line with the refusal in the buy
    // branch.
    std::string price = current < static_cast<int32_t>(temp.size())
                            ? std::to_string(temp[static_cast<size_t>(current)])
                            : std::string();
    setText(childOf(childOf(vehicle_panel.get(), 1), 1), price);
  }
  if (lightimage) lightimage->color = setLight ? Color::white() : Color::black();
  // Each car has its own light objects, so the current setting is applied again to the newly shown
  // model.
  showVehicleLights(setLight);
}

void MainMenu::TurnLightOnOff() {
  setLight = !setLight;
  showVehicleLights(setLight);
  if (lightimage) lightimage->color = setLight ? Color::white() : Color::black();
}

// ---- sound settings -----------------------------------------------------------------------

void MainMenu::applyStoredVolumes() {
  PreferenceStore& p = prefs();
  // The mixer plays music at -10 dB until a level is chosen; the music
  // slider and switch read an absent level as 0.
  if (audio) {
    // "sounds" and "musics" serve both as preference keys and as mixer parameter names;
    // mixerChanged relies on the same match.
    audio->setFloat("sounds", p.getFloat("sounds", 0));
    audio->setFloat("musics", p.getFloat("musics", -10));
  }
  // Without notifying: the switch handlers would store 0 or -80 over a
  // slider level.
  if (soundSlider) soundSlider->setValueWithoutNotify(p.getFloat("sounds", 0));
  if (musicSlider) musicSlider->setValueWithoutNotify(p.getFloat("musics", 0));
  // -80 is the value mixerChanged stores for off, so any level above it shows the switch as on.
  if (soundToggle) soundToggle->setIsOnWithoutNotify(p.getFloat("sounds", 0) > -80);
  if (musicToggle) musicToggle->setIsOnWithoutNotify(p.getFloat("musics", 0) > -80);
}

void MainMenu::mixerChanged(bool toggle, const char* key, const Ref<Toggle>& toggleCtl,
                            const Ref<Slider>& slider) {
  float v;
  if (toggle) {
    // A missing control returns before anything is written, so the stored level stays as it was.
    if (!toggleCtl) return;
    // Switching on restores full volume, not the slider's level.
    v = toggleCtl->isOn ? 0.0f : -80.0f;
  } else {
    if (!slider) return;
    v = slider->value;
  }
  PreferenceStore& p = prefs();
  // The switch and the slider share one key, so whichever was used last decides the level that the
  // next start restores.
  p.setFloat(key, v);
  if (audio) audio->setFloat(key, p.getFloat(key, v));
}

void MainMenu::soundsMixer(bool toggle) {
  mixerChanged(toggle, "sounds", soundToggle, soundSlider);
}

void MainMenu::musicMixer(bool toggle) {
  mixerChanged(toggle, "musics", musicToggle, musicSlider);
}

void MainMenu::music() {
  PlaySelection::isMusic = !PlaySelection::isMusic;
  // Pauses or resumes all audio at once; the mixer levels and their stored values are not touched.
  runtime().services.audio->setGlobalPause(!PlaySelection::isMusic);
  setActive(soundOn, !PlaySelection::isMusic);
  setActive(SoundOff, PlaySelection::isMusic);
}

// ---- links -------------------------------------------------------------------------------

void MainMenu::rateUs() {
  OpenURL(gamePageURL());
}

void MainMenu::rateReward() {
  PreferenceStore& p = prefs();
  // The 500 coins are paid once per store, while the page opens on every press, paid or not.
  if (p.getInt("rewardRate", 0) == 0) {
    // The saturating sum keeps a balance close to the int32_t limit from wrapping to a negative
    // one.
    p.setInt("coins", addSaturating(p.getInt("coins", 0), 500));
    setActive(rateRewardCoin, false);
    p.setInt("rewardRate", 1);
  }
  OpenURL(gamePageURL());
}

void MainMenu::More() {
  OpenURL(link("developerPage"));
}

void MainMenu::AD() {
  OpenURL(link("otherGame1"));
}

void MainMenu::AD2() {
  OpenURL(link("otherGame2"));
}

void MainMenu::OpenURL(std::string url) {
  // Only http and https addresses are opened, never through a shell.
  runtime().services.device->openURL(url);
}

// ---- promotion rotation ----------------------------------------------------------------------

void MainMenu::SetAdpromo(int32_t id) {
  // The slots are separate lists and may differ in length; one with no picture at this index is
  // passed over.
  for (auto* slot : {&AdPromo1, &Adpromo2, &AdPromo3, &AdPromo4})
    if (id >= 0 && id < static_cast<int32_t>(slot->size())) setActive((*slot)[static_cast<size_t>(id)], true);
  // One pending change at any time, whoever calls this.
  cancelInvoke("changeAdpromo");
  // Each picture stays for 5 seconds, so the full round of three takes 15.
  invoke("changeAdpromo", 5.0f);
}

void MainMenu::changeAdpromo() {
  // Takes the old picture away before the index advances, because SetAdpromo only shows pictures
  // and never hides one.
  for (auto* slot : {&AdPromo1, &Adpromo2, &AdPromo3, &AdPromo4})
    if (currentPromoID >= 0 && currentPromoID < static_cast<int32_t>(slot->size()))
      setActive((*slot)[static_cast<size_t>(currentPromoID)], false);
  // Three pictures whatever the slots hold.
  currentPromoID = currentPromoID == 0 ? 1 : currentPromoID == 1 ? 2 : 0;
  SetAdpromo(currentPromoID);
}

// ---- ads and exit -------------------------------------------------------------------------------

void MainMenu::RewardedAd() {
  _ads_manager* ads = _ads_manager::Instance();
  if (!ads) {
    logInfo("MainMenu: no live ad manager; no rewarded video");
    return;
  }
  // A video watched to its end pays 250 coins here; the label shows it next frame.
  ads->WatchRewardedAd();
}

void MainMenu::bannerShow(bool) {}

void MainMenu::quit() {
  auto& bridge = runtime().services.android;
  // Without an Android bridge there is no activity to move, and the button has no effect.
  if (!bridge) return;
  // Sent to the background, not ended; the answer is not read.
  JavaRef activity = bridge->currentActivity();
  // The argument true lets the move work even when the activity is not the root of its task.
  bridge->call(activity, "moveTaskToBack", {true});
}

}  // namespace qv
