// The garage: browsing, buying with coins, the lights and the paint picker,
// on the shipped menu scene with its fifteen car models.
#include <gtest/gtest.h>

#include "game/vehicle/CarBase.h"
#include "menu/CarColor.h"
#include "menu/MainMenu.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Physics.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Drives the shipped menu scene inside the test process. The helpers reach panels and labels by
// child position, so a change to the order of children in the scene has to be followed here.
class Garage : public GameFixture {
 protected:
  MainMenu& openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    // Taken after the load, so the reference is to the menu of the scene just loaded. Tests that
    // load another scene ask for a new one.
    MainMenu& m = *MainMenu::instance;
    // These are EXPECT and not ASSERT because an ASSERT returns without a value, which is not
    // possible in a function that returns a reference.
    EXPECT_TRUE(press(find("GarageButton")));
    EXPECT_TRUE(m.vehicle_panel->activeSelf());
    return m;
  }
  bool press(GameObject* o) {
    auto* b = o ? o->getComponent<Button>() : nullptr;
    // A button the player could not use gives false instead of a click: missing, without a Button,
    // hidden through itself or a parent, or not interactable.
    if (!b || !o->activeInHierarchy() || !b->interactable) return false;
    // Set before the click, so a handler that asks which object is selected finds this button.
    rt().services.ui->currentSelectedGameObject = Ref<GameObject>(o);
    b->click();
    return true;
  }
  void browse(MainMenu& m, int steps) {
    // A failed ASSERT leaves only this helper; the calling test goes on with the car reached so
    // far.
    for (int i = 0; i < steps; ++i) ASSERT_TRUE(press(m.next.get()));
    rt().runPendingStarts();
  }
  bool ownedControls(MainMenu& m) { return m.vehicle_panel->child(0)->activeSelf(); }
  bool notOwnedControls(MainMenu& m) { return m.vehicle_panel->child(1)->activeSelf(); }
  // The second child of the panel for cars not owned holds the price label. The text is returned
  // as a copy and stays valid after the panel changes.
  std::string price(MainMenu& m) { return m.vehicle_panel->child(1)->child(1)->getComponent<Text>()->text; }
  std::string shortfall(MainMenu& m) { return m.lock_panel->child(0)->child(0)->getComponent<Text>()->text; }
  CarBase& shownCar(MainMenu& m) { return *m._current_vehicle_object->getComponent<CarBase>(); }
};

TEST_F(Garage, ShowsTheDrivingScenesFifteenCarsInTheSameOrderAsDisplayPieces) {
  MainMenu& m = openMenu();
  // The names are kept as strings because the driving scene is loaded before they are compared.
  std::vector<std::string> models;
  for (int i = 0; i < m._vehicles->childCount(); ++i) models.push_back(m._vehicles->child(i)->name);
  ASSERT_EQ(models.size(), 15u);
  EXPECT_EQ(m.temp.size(), 15u);
  GameManager& gm = play(1, 1);
  std::vector<std::string> driven;
  for (const TemplateRef& t : gm.Cars) driven.push_back(t.root->name);
  // Comparing the two lists in full checks the order as well. It matters because the menu passes
  // on its choice as an index.
  EXPECT_EQ(models, driven);

  // A garage model is never driven, never falls and makes no engine sound.
  GameObject* shown = openMenu()._current_vehicle_object.get();
  EXPECT_FALSE(shown->getComponent<CarBase>()->ActiveCar);
  EXPECT_TRUE(shown->getComponent<Rigidbody>()->isKinematic);
  // The position is compared exactly after two seconds, so even a slight drop of the model would
  // show.
  Vec3 placed = shown->position();
  seconds(2.0f);  // past the engine's switch to its loop
  for (auto* source : shown->getComponentsInChildren<AudioSource>(true)) EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(shown->position(), placed);
}

TEST_F(Garage, FreshStorageShowsCarZeroOwned) {
  MainMenu& m = openMenu();
  EXPECT_EQ(m._current_vehicle_object.get(), m._vehicles->child(0));
  EXPECT_TRUE(ownedControls(m));
  EXPECT_FALSE(notOwnedControls(m));
  // Car 0 is the first, so there is nothing to go back to and only the next arrow is offered.
  EXPECT_FALSE(m.prev->activeSelf());
  EXPECT_TRUE(m.next->activeSelf());
}

TEST_F(Garage, ACarCostsItsPriceAndTheShortfallIsShown) {
  struct Case {
    int32_t coins;
    bool bought;
  } cases[] = {{2499, false}, {2500, true}};
  // The two cases sit on either side of the price of 2500: one coin short, and exactly enough.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coins);
    prefs().setInt("coins", c.coins);
    // Both cases use the same storage, so the owned mark and the stored car are cleared to make
    // the second start like the first.
    prefs().deleteKey("vehicle1");
    prefs().deleteKey("vehicle");
    MainMenu& m = openMenu();
    browse(m, 1);
    EXPECT_TRUE(notOwnedControls(m));
    EXPECT_EQ(price(m), "2500");
    ASSERT_TRUE(press(find("BuyButton")));
    if (!c.bought) {
      EXPECT_TRUE(m.lock_panel->activeSelf());
      // The notice names the difference, not the price: 2500 - 2499 = 1.
      EXPECT_EQ(shortfall(m), "You need additional <color=green><size=30>1</size></color>");
      EXPECT_EQ(prefs().getInt("coins"), 2499);
      // A refused purchase leaves no trace: the coins, the owned mark and the stored car are as
      // before.
      EXPECT_FALSE(prefs().hasKey("vehicle1"));
      EXPECT_EQ(prefs().getInt("vehicle"), 0);
      // Browsing away takes the notice down.
      ASSERT_TRUE(press(m.prev.get()));
      EXPECT_FALSE(m.lock_panel->activeSelf());
      continue;
    }
    EXPECT_FALSE(m.lock_panel->activeSelf());
    // 2500 - 2500 = 0, so a purchase may use up the last coin.
    EXPECT_EQ(prefs().getInt("coins"), 0);
    EXPECT_EQ(prefs().getInt("vehicle1"), 1);
    EXPECT_EQ(prefs().getInt("vehicle"), 1);
    EXPECT_EQ(prefs().getInt("vehicle0"), 1) << "\"vehicle\" and \"vehicle0\" are separate keys";
    EXPECT_TRUE(ownedControls(m));
    EXPECT_FALSE(notOwnedControls(m));
    EXPECT_EQ(m.coinText->text, "0") << "the label is refreshed at once";
    // The next menu start shows the bought car.
    MainMenu& again = openMenu();
    EXPECT_EQ(PlaySelection::_current_vehicle, 1);
    EXPECT_EQ(again._current_vehicle_object.get(), again._vehicles->child(1));
  }
}

TEST_F(Garage, BrowsingOntoCarsNotOwnedShowsTheirPriceAndKeepsTheStoredCar) {
  prefs().setInt("vehicle5", 1);
  MainMenu& m = openMenu();
  browse(m, 5);
  EXPECT_EQ(prefs().getInt("vehicle"), 5) << "browsing onto an owned car makes it the stored car";
  // From car 5 eight steps lead to 13. The cars passed on the way are not owned either, so the
  // stored car must still be 5 afterwards.
  browse(m, 8);
  EXPECT_EQ(PlaySelection::_current_vehicle, 13);
  EXPECT_EQ(price(m), "45000");
  EXPECT_EQ(prefs().getInt("vehicle"), 5);
  browse(m, 1);
  EXPECT_EQ(price(m), "50000");
  EXPECT_FALSE(m.next->activeSelf()) << "no arrow past the last car";
  // The arrow is hidden at the last car and press() would refuse it, so the method is called
  // directly. The index must stay at 14.
  m._load_vehicle("next");
  EXPECT_EQ(PlaySelection::_current_vehicle, 14);
  // Twenty steps back from 14 are six more than there are cars before it; the index has to stop at
  // 0 and not go below.
  for (int i = 0; i < 20; ++i) m._load_vehicle("prev");
  EXPECT_EQ(PlaySelection::_current_vehicle, 0);
  EXPECT_FALSE(m.prev->activeSelf());
  for (int i = 0; i < m._vehicles->childCount(); ++i)
    EXPECT_EQ(m._vehicles->child(i)->activeSelf(), i == 0) << i;
}

TEST_F(Garage, LightsStayOnForEveryCarShownUntilSwitchedOff) {
  MainMenu& m = openMenu();
  EXPECT_FALSE(m.setLight);
  ASSERT_TRUE(press(find("LightButton")));
  EXPECT_EQ(m.lightimage->color, Color::white());
  // Checks cars 0, 1 and 2 and ends on car 3, where the lights are then switched off. Car 4, shown
  // after that, must come up dark.
  for (int car = 0; car < 3; ++car) {
    SCOPED_TRACE(car);
    EXPECT_TRUE(shownCar(m).stopLights->activeSelf());
    EXPECT_TRUE(shownCar(m).frontLights->activeSelf());
    EXPECT_FALSE(shownCar(m).backLights->activeSelf());
    browse(m, 1);
  }
  ASSERT_TRUE(press(find("LightButton")));
  EXPECT_EQ(m.lightimage->color, Color::black());
  EXPECT_FALSE(shownCar(m).stopLights->activeSelf());
  EXPECT_FALSE(shownCar(m).frontLights->activeSelf());
  browse(m, 1);
  EXPECT_FALSE(shownCar(m).frontLights->activeSelf());
}

TEST_F(Garage, PaintingStoresTheIndexUnderTheCarsKey) {
  prefs().setInt("vehicle4", 1);
  // Car 4 is marked as owned and also as the stored car, so the menu opens on it without any
  // browsing.
  prefs().setInt("vehicle", 4);
  MainMenu& m = openMenu();
  CarColor* picker = CarColor::Instance;
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->colors.size(), 8u);
  ASSERT_TRUE(press(find("Paint2")));
  EXPECT_EQ(prefs().getInt("CarColor4"), 2);
  EXPECT_EQ(shownCar(m)._body_material->color, picker->colors[2]);

  // Outside the palette: nothing painted, nothing stored.
  for (int bad : {-1, 8, 1000}) {
    picker->SetColor(bad);
    EXPECT_EQ(prefs().getInt("CarColor4"), 2) << bad;
    EXPECT_EQ(shownCar(m)._body_material->color, picker->colors[2]) << bad;
  }

  // The driving scene paints car 4 from its own palette entry 2.
  GameManager& gm = play(1, 1, 4);
  frames(1);
  CarBase* car = gm._vehicles->getComponent<CarBase>();
  EXPECT_EQ(car->_body_material->color, car->colors[2]);
}

TEST_F(Garage, AnUnknownStoredPaintKeepsTheAuthoredColour) {
  prefs().setInt("CarColor0", 99);
  // The colour is copied before the menu opens, so painting the material afterwards could not hide
  // a change.
  Color authored = game->content().asset<Material>("car00_body")->color;
  MainMenu& m = openMenu();
  // One frame is run first, so paint applied only after the start would be noticed as well.
  frames(1);
  EXPECT_EQ(shownCar(m)._body_material->color, authored);
}

}  // namespace
}  // namespace qv
