// Every text the player sees on the shipped menu pages, the driving HUD and
// its panels fits the box it is laid out in, at the landscape, wide-phone and
// upright sizes the game is shown at: drawn with the window's own text
// pictures, a caption wider than its button or a label wrapping to more
// lines than its box holds would spill over its neighbours.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gl/TextRaster.h"
#include "platform/ui/UILayout.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{1280, 720}, {1280, 576}, {720, 1280}};

std::string path(const GameObject* o) {
  std::string p = o->name;
  for (const GameObject* a = o->parent(); a; a = a->parent()) p = a->name + "/" + p;
  return p;
}

class TextsFit : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    std::string why;
    if (!raster.init(&why)) GTEST_SKIP() << why;
  }

  /// Lays the live canvases out at every size and notes each shown text
  /// whose picture is wider than its box, or taller than its box by more
  /// than the line's own spacing above and below the letters.
  void audit(const std::string& where) {
    for (const Size& s : kSizes) {
      UILayout layout;
      layout.build(rt(), s.w, s.h);
      for (const UIElement& e : layout.elements()) {
        auto* t = e.object->getComponent<Text>();
        if (!t || !t->enabled() || t->text.empty() || !e.visible || e.alpha * t->color.a < 0.01f) continue;
        TextStyle style;
        style.pixelSize = std::max(4.0f, t->fontSize * e.pixelsPerUnit);
        style.sizeScale = e.pixelsPerUnit;
        style.bold = t->bold;
        style.richText = t->richText;
        style.alignment = t->alignment;
        style.wrapWidth = std::max(0.0f, e.rect.width());
        TextImage img = raster.render(t->text, style);
        // A line's picture carries about a fifth of its size of spacing
        // over and under the letters; that may overhang the box.
        const float slack = 0.25f * style.pixelSize + 1;
        const std::string at = where + " at " + std::to_string(s.w) + "x" + std::to_string(s.h) + ": " +
                               path(e.object) + " \"" + t->text + "\"";
        if (img.width > e.rect.width() + 1)
          problems.push_back(at + " is " + std::to_string(img.width) + " px wide in a box of " +
                             std::to_string(static_cast<int>(e.rect.width())));
        if (img.height > e.rect.height() + slack)
          problems.push_back(at + " is " + std::to_string(img.height) + " px tall in a box of " +
                             std::to_string(static_cast<int>(e.rect.height())));
      }
    }
  }
  void press(const std::string& name) {
    GameObject* o = find(name);
    ASSERT_NE(o, nullptr) << name;
    auto* b = o->getComponent<Button>();
    ASSERT_TRUE(b && o->activeInHierarchy()) << name << " cannot be pressed";
    rt().services.ui->currentSelectedGameObject = Ref<GameObject>(o);
    b->click();
    frames(3);
  }
  void openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    frames(5);
  }

  TextRaster raster;
  std::vector<std::string> problems;
};

std::string report(const std::vector<std::string>& problems) {
  std::string s;
  for (const std::string& p : problems) s += "\n  " + p;
  return s;
}

TEST_F(TextsFit, EveryMenuPagesTextsFitTheirBoxes) {
  openMenu();
  audit("the calendar");
  press("CloseWindowButton");
  audit("the mode page");
  const char* pages[] = {"Mode1Button", "GarageButton", "SettingsButton"};
  for (const char* page : pages) {
    openMenu();
    press("CloseWindowButton");
    press(page);
    audit(page);
  }
  EXPECT_TRUE(problems.empty()) << problems.size() << " texts spill out:" << report(problems);
}

TEST_F(TextsFit, TheHudsAndItsPanelsTextsFitTheirBoxes) {
  const struct {
    const char* what;
    std::function<void(GameManager&)> reach;
  } moments[] = {
      {"the HUD with its first-run help", [](GameManager&) {}},
      {"the pause panel", [this](GameManager&) { press("PauseButton"); }},
      {"the fail panel",
       [this](GameManager& gm) {
         gm.isFailed = true;
         gm.Fail();
         seconds(3.2f);
       }},
      {"the complete panel",
       [this](GameManager& gm) {
         gm.Complete();
         gm.isCompleted = true;
         seconds(6);
       }},
      {"the rate-us prompt",
       [this](GameManager& gm) {
         gm.rateUs();
         frames(30);
       }},
  };
  for (const auto& m : moments) {
    GameManager& gm = play(1, 5);
    frames(10);
    m.reach(gm);
    frames(5);
    audit(m.what);
  }
  EXPECT_TRUE(problems.empty()) << problems.size() << " texts spill out:" << report(problems);
}

}  // namespace
}  // namespace qv
