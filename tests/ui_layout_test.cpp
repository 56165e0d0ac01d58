// The shipped menu pages, the driving HUD and its pause and end panels laid
// out at phone, tablet and ultrawide window sizes, portrait and landscape:
// every control and text the player can see lies wholly on screen, the
// controls of a page keep clear of each other and of the banners (the clock
// of the top buttons, the mode cards of the side column), and the menu's top
// banner leaves the title and the "+500" badges in view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "menu/MainMenu.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/ui/UILayout.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

struct ScreenSize {
  int w, h;
  const char* name;
};

constexpr ScreenSize kSizes[] = {
    {1280, 720, "1280x720 (16:9)"},   {720, 1280, "720x1280 (9:16)"},  {1280, 576, "1280x576 (20:9)"},
    {2560, 1080, "2560x1080 (21:9)"}, {1600, 1200, "1600x1200 (4:3)"},
};

/// Half a pixel of rounding either way.
constexpr float kEps = 0.5f;

std::string str(const ScreenRect& r) {
  std::ostringstream s;
  s << "[" << r.x0 << ", " << r.y0 << " .. " << r.x1 << ", " << r.y1 << "]";
  return s.str();
}

std::string path(const GameObject* o) {
  std::string p = o->name;
  for (const GameObject* a = o->parent(); a; a = a->parent()) p = a->name + "/" + p;
  return p;
}

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
  return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > kEps &&
         std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > kEps;
}

bool inside(const ScreenRect& r, const ScreenRect& area) {
  return r.x0 >= area.x0 - kEps && r.x1 <= area.x1 + kEps && r.y0 >= area.y0 - kEps && r.y1 <= area.y1 + kEps;
}

bool descends(const GameObject* o, const GameObject* ancestor) {
  for (const GameObject* a = o->parent(); a; a = a->parent())
    if (a == ancestor) return true;
  return false;
}

bool interactive(GameObject* o) {
  auto on = [](Component* c) { return c && c->enabled(); };
  return on(o->getComponent<Button>()) || on(o->getComponent<HoldButton>()) ||
         on(o->getComponent<Toggle>()) || on(o->getComponent<Slider>()) ||
         on(o->getComponent<SteeringWheel>()) || on(o->getComponent<ScrollRect>());
}

Text* shownText(GameObject* o) {
  auto* t = o->getComponent<Text>();
  return t && t->enabled() && !t->text.empty() ? t : nullptr;
}

/// The alpha the player sees the object's own graphic with.
float seenAlpha(const UIElement& e) {
  float a = 1;
  if (Text* t = shownText(e.object))
    a = t->color.a;
  else if (auto* img = e.object->getComponent<Image>(); img && img->enabled())
    a = img->color.a;
  return e.visible ? e.alpha * a : 0;
}

bool seen(const UIElement& e) {
  return seenAlpha(e) > 0.01f;
}

/// Whether a laid-out object draws anything of its own.
bool drawn(const UIElement& e) {
  auto* img = e.object->getComponent<Image>();
  return seen(e) && ((img && img->enabled()) || shownText(e.object));
}

/// Lays the live canvases out at one size and collects what is wrong with them.
class Audit {
 public:
  Audit(const Runtime& rt, ScreenSize s, std::string where) : size_(s), where_(std::move(where)) {
    layout_.build(rt, s.w, s.h);
    screen_ = {0, 0, static_cast<float>(s.w), static_cast<float>(s.h)};
  }

  const UILayout& layout() const { return layout_; }
  const UIElement* at(const GameObject* o) const { return o ? layout_.find(o) : nullptr; }

  /// Every visible control and text lies on screen; inside a scroll view,
  /// which scrolls up and down, across its whole width.
  void everythingOnScreen() {
    for (const UIElement& e : layout_.elements()) {
      if (!e.object->parent() || !seen(e)) continue;
      if (!interactive(e.object) && !shownText(e.object)) continue;
      if (e.clipped) {
        if (e.rect.x0 < e.area.x0 - kEps || e.rect.x1 > e.area.x1 + kEps)
          fail(path(e.object) + " " + str(e.rect) + " sticks out of its scroll view " + str(e.area));
      } else if (!inside(e.rect, screen_)) {
        fail(path(e.object) + " " + str(e.rect) + " is cut off by the screen edge");
      }
    }
  }

  /// No two controls, texts, icons or ads under these roots overlap, except a
  /// control and what lies inside it and the listed ones that are meant to
  /// lie over or under others.
  void controlsApart(const std::vector<GameObject*>& roots, const std::vector<std::string>& layered = {}) {
    std::vector<Item> items;
    for (GameObject* r : roots)
      if (r) collect(r, layered, items);
    for (size_t i = 0; i < items.size(); ++i)
      for (size_t j = i + 1; j < items.size(); ++j) {
        const Item &a = items[i], &b = items[j];
        if (descends(a.object, b.object) || descends(b.object, a.object)) continue;
        for (const ScreenRect& ra : a.footprint)
          for (const ScreenRect& rb : b.footprint)
            if (overlaps(ra, rb)) {
              fail(path(a.object) + " " + str(ra) + " overlaps " + path(b.object) + " " + str(rb));
              goto next;
            }
      next:;
      }
  }

  void fail(const std::string& what) { problems_.push_back(where_ + " at " + size_.name + ": " + what); }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  struct Item {
    GameObject* object;
    std::vector<ScreenRect> footprint;  ///< the control and everything drawn inside it
  };

  void collect(GameObject* o, const std::vector<std::string>& layered, std::vector<Item>& items) {
    const UIElement* e = at(o);
    if (!e || !e->visible) return;
    for (const std::string& n : layered)
      if (o->name == n) return;
    if (interactive(o)) {
      if (seen(*e) || o->getComponent<Image>()) items.push_back({o, footprint(o)});
      return;  // its captions and badges belong to it
    }
    if (o->getComponent<BannerInfo>()) {
      items.push_back({o, footprint(o)});  // an ad, whole
      return;
    }
    // Texts and icons count; a panel is the ground its contents lie on.
    bool panel = false;
    for (int i = 0; i < o->childCount() && !panel; ++i) panel = at(o->child(i)) != nullptr;
    if (drawn(*e) && !panel) items.push_back({o, {e->clip}});
    for (int i = 0; i < o->childCount(); ++i) collect(o->child(i), layered, items);
  }

  std::vector<ScreenRect> footprint(GameObject* o) {
    std::vector<ScreenRect> f{at(o)->clip};
    std::function<void(GameObject*)> walk = [&](GameObject* p) {
      for (int i = 0; i < p->childCount(); ++i) {
        GameObject* c = p->child(i);
        const UIElement* ce = at(c);
        if (!ce || !ce->visible) continue;
        if (drawn(*ce) && ce->clip.width() > 0 && ce->clip.height() > 0) f.push_back(ce->clip);
        walk(c);
      }
    };
    walk(o);
    return f;
  }

  UILayout layout_;
  ScreenSize size_;
  ScreenRect screen_;
  std::string where_;
  std::vector<std::string> problems_;
};

std::string report(const std::vector<std::string>& problems) {
  std::string s;
  for (const std::string& p : problems) s += "\n  " + p;
  return s;
}

class ScreenLayout : public GameFixture {
 protected:
  void openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    ASSERT_NE(MainMenu::instance, nullptr);
    frames(5);  // the banner loads, the grids arrange
  }
  /// A tap on a shown, usable button.
  void press(const std::string& name) {
    GameObject* o = find(name);
    ASSERT_NE(o, nullptr) << name << " is not shown";
    auto* b = o->getComponent<Button>();
    ASSERT_TRUE(b && o->activeInHierarchy() && b->interactable) << name << " cannot be pressed";
    rt().services.ui->currentSelectedGameObject = Ref<GameObject>(o);
    b->click();
    frames(3);
  }
  /// The menu opens with the reward calendar over the mode page while a reward is due.
  void closeCalendar() {
    if (GameObject* c = find("RewardsCanvas"); c && c->activeInHierarchy()) press("CloseWindowButton");
    ASSERT_EQ(find("RewardsCanvas"), nullptr) << "the calendar stays open";
  }
  GameObject* banner() { return find("SmallBanner"); }

  struct MenuPage {
    const char* name;
    const char* root;               ///< the page's own object
    std::vector<std::string> taps;  ///< from the menu as it opens
  };
  const std::vector<MenuPage> menuPages = {
      {"calendar", "Window", {}},
      {"modes", "ModePage", {"close"}},
      {"levels", "LevelPage", {"close", "Mode1Button"}},
      {"garage", "GaragePage", {"close", "GarageButton"}},
      {"settings", "SettingsPage", {"close", "SettingsButton"}},
  };
  void openPage(const MenuPage& p) {
    openMenu();
    for (const std::string& t : p.taps) {
      if (t == "close")
        closeCalendar();
      else
        press(t);
    }
  }
};

TEST_F(ScreenLayout, EveryMenuPageKeepsItsControlsOnScreenAndApartAtEveryAspectRatio) {
  std::vector<std::string> problems;
  for (const MenuPage& page : menuPages) {
    openPage(page);
    GameObject* root = find(page.root);
    ASSERT_NE(root, nullptr) << page.name << " does not open";
    ASSERT_NE(banner(), nullptr) << "the menu shows its top banner";
    for (const ScreenSize& s : kSizes) {
      Audit a(rt(), s, page.name);
      a.everythingOnScreen();
      // The calendar lies over the menu: it and the banner above it. A
      // page: it, the menu's top bar and the banner. The garage's orbit
      // area is the surface the other garage controls lie on.
      if (std::string(page.name) == "calendar")
        a.controlsApart({root, banner()});
      else
        a.controlsApart({root, find("TopBar"), banner()}, {"OrbitArea"});
      problems.insert(problems.end(), a.problems().begin(), a.problems().end());
    }
  }
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << report(problems);
}

TEST_F(ScreenLayout, AtSixteenByNineTheMenuBannerCoversNeitherTheTitleNorABadge) {
  const ScreenSize wide = kSizes[0];
  for (const MenuPage& page : menuPages) {
    openPage(page);
    Audit a(rt(), wide, page.name);
    const UIElement* b = a.at(banner());
    const UIElement* title = a.at(find("GameTitle"));
    ASSERT_TRUE(b && seen(*b)) << page.name << ": the top banner is shown";
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(overlaps(b->rect, title->rect))
        << page.name << ": banner " << str(b->rect) << " over the title " << str(title->rect);
  }
  openPage(menuPages[1]);
  Audit a(rt(), wide, "modes");
  const ScreenRect screen{0, 0, static_cast<float>(wide.w), static_cast<float>(wide.h)};
  const UIElement* b = a.at(banner());
  ASSERT_NE(b, nullptr);
  for (const char* badge : {"RateCoin", "ShareCoin", "DayCoin"}) {
    const UIElement* e = a.at(find(badge));
    ASSERT_TRUE(e && seen(*e)) << badge << " is shown while its reward is unpaid";
    EXPECT_TRUE(inside(e->rect, screen)) << badge << " " << str(e->rect) << " is cut off";
    EXPECT_FALSE(overlaps(e->rect, b->rect)) << badge << " lies under the banner";
    const UIElement* amount = a.at(find(badge)->child(0));
    ASSERT_NE(amount, nullptr);
    EXPECT_TRUE(inside(amount->rect, screen)) << badge << " text " << str(amount->rect) << " is cut off";
  }
}

TEST_F(ScreenLayout, TheDrivingHudKeepsItsControlsOnScreenAndApartInEveryControlScheme) {
  play(1, 1);
  frames(10);  // the start-up tips come up
  std::vector<std::string> problems;
  const char* schemes[] = {"wheel", "buttons", "tilt"};
  for (const char* scheme : schemes) {
    GameObject* canvas = find("Canvas");
    ASSERT_NE(canvas, nullptr);
    for (const ScreenSize& s : kSizes) {
      Audit a(rt(), s, std::string("HUD, ") + scheme);
      a.everythingOnScreen();
      // The helping hand points at the speed button.
      a.controlsApart({canvas}, {"HelpingHand"});
      // Named, so a regression says which: the clock and each top button.
      const UIElement* clock = a.at(find("ClockText"));
      ASSERT_NE(clock, nullptr);
      for (const char* button :
           {"PauseButton", "SpeedButton", "ControlButton", "CameraButton", "ViewButton"}) {
        const UIElement* e = a.at(find(button));
        ASSERT_NE(e, nullptr) << button;
        if (overlaps(clock->rect, e->rect)) a.fail(std::string("the clock is hidden behind ") + button);
      }
      problems.insert(problems.end(), a.problems().begin(), a.problems().end());
    }
    press("ControlButton");  // the next scheme
  }
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << report(problems);
}

TEST_F(ScreenLayout, ThePauseAndEndPanelsKeepClearOfTheirBannersAtEveryAspectRatio) {
  struct Outcome {
    const char* panel;
    std::function<void(GameManager&)> reach;
  };
  const Outcome outcomes[] = {
      {"PausePanel", [this](GameManager&) { press("PauseButton"); }},
      {"FailPanel",
       [this](GameManager& gm) {
         gm.isFailed = true;
         gm.Fail();
         seconds(3.2f);
       }},
      {"CompletePanel",
       [this](GameManager& gm) {
         gm.Complete();
         gm.isCompleted = true;
         seconds(6);  // shown after 3 s, then the reward counts up
       }},
  };
  std::vector<std::string> problems;
  for (const Outcome& o : outcomes) {
    GameManager& gm = play(1, 5);
    frames(10);
    o.reach(gm);
    frames(5);  // the banners load
    GameObject* panel = find(o.panel);
    ASSERT_NE(panel, nullptr) << o.panel << " is not shown";
    GameObject* small = find("SmallBanner");
    GameObject* large = find("LargeBanner");
    ASSERT_TRUE(small && large) << o.panel << " comes with both banners";
    for (const ScreenSize& s : kSizes) {
      Audit a(rt(), s, o.panel);
      a.everythingOnScreen();
      a.controlsApart({panel, small, large});
      problems.insert(problems.end(), a.problems().begin(), a.problems().end());
    }
  }
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << report(problems);
}

}  // namespace
}  // namespace qv
