// The share button: the messenger check and the send intent through the
// Android bridge (recorded call by call), and the one-time gift.
#include <gtest/gtest.h>

#include "menu/MainMenu.h"
#include "menu/ShareApp.h"
#include "platform/android/AndroidBridge.h"
#include "platform/android/ScreenNotice.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Presses the menu's share button in a headless game and checks the calls made on the Android
// bridge, the saved coins and the reward badge. The fixture puts a recording bridge into the
// runtime's services before a test opens the menu. A test then sets the device's installed
// packages, presses, and compares the recorded calls, in order, with the lists from query() and
// intent(). The last test swaps in a plain desktop bridge and looks at the clipboard and the
// on-screen notice instead.
const char* kActivity = "getStatic com.quorvel.runtime.PlayerActivity.currentActivity";

class Share : public GameFixture {
 protected:
  // The base SetUp must run first: it creates the game that rt() reads.
  void SetUp() override {
    GameFixture::SetUp();
    bridge = std::make_shared<RecordingAndroidBridge>();
    rt().services.android = bridge;
  }
  // The cast is unchecked, so it relies on the recorder wrapping a DesktopAndroidBridge, the type
  // that holds the package list and the shares.
  DesktopAndroidBridge& device() { return static_cast<DesktopAndroidBridge&>(bridge->inner()); }
  // Each call loads the scene again, so use the reference it returns and not one from an earlier
  // call.
  ShareApp& openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    auto* s = rt().findObjectOfType<ShareApp>();
    EXPECT_NE(s, nullptr);
    return *s;
  }
  void press(ShareApp& s) { s.shareButton->click(); }
  /// The calls of the installed-package query over `packages` up to `found`.
  std::vector<std::string> query(const std::vector<std::string>& packages, int found = -1) {
    std::vector<std::string> c = {kActivity, "call android.app.Activity.getPackageManager()",
                                  "call android.content.pm.PackageManager.getInstalledPackages(1)",
                                  "call java.util.List.size()"};
    // With three packages and found = 1 this adds the get and name pairs for 0 and 1, then stops.
    // With found = -1 the break is never taken and the whole list is expected.
    for (int i = 0; i < static_cast<int>(packages.size()); ++i) {
      c.push_back("call java.util.List.get(" + std::to_string(i) + ")");
      c.push_back("get android.content.pm.PackageInfo.packageName");
      if (i == found) break;
    }
    return c;
  }
  static std::vector<std::string> intent() {
    // The doubled backslashes are deliberate: the recorder writes string arguments quoted, with
    // line breaks as a backslash and an n.
    std::string text =
        "\"I challenge you to finish all levels before me. Get the app from the link below. \\nCheers\\n\\n" +
        MainMenu::gamePageURL() + "\"";
    return {"new android.content.Intent()",
            "getStatic android.content.Intent.ACTION_SEND",
            "call android.content.Intent.setAction(\"android.intent.action.SEND\")",
            "call android.content.Intent.setType(\"text/plain\")",
            "getStatic android.content.Intent.EXTRA_SUBJECT",
            "call android.content.Intent.putExtra(\"android.intent.extra.SUBJECT\", \"QUORVEL\")",
            "getStatic android.content.Intent.EXTRA_TEXT",
            "call android.content.Intent.putExtra(\"android.intent.extra.TEXT\", " + text + ")",
            "call android.content.Intent.setPackage(\"com.whatsapp\")",
            kActivity,
            "callStatic android.content.Intent.createChooser(<android.content.Intent>, \"Share your high "
            "score\")",
            "call android.app.Activity.startActivity(<android.content.Intent>)"};
  }
  static std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  std::shared_ptr<RecordingAndroidBridge> bridge;
};

TEST_F(Share, WithTheMessengerTheChooserOpensLimitedToItAndTheFirstPressPays) {
  std::vector<std::string> installed = {"com.android.chrome", "com.whatsapp", "org.other"};
  device().installedPackages = installed;
  ShareApp& s = openMenu();
  press(s);
  // The messenger is at index 1, so the package after it must not be queried.
  EXPECT_EQ(bridge->calls, concat(query(installed, 1), intent()));
  ASSERT_EQ(device().shares().size(), 1u);
  const auto& shared = device().shares()[0];
  EXPECT_EQ(shared.chooserTitle, "Share your high score");
  EXPECT_EQ(shared.subject, "QUORVEL");
  EXPECT_EQ(shared.package, "com.whatsapp");
  EXPECT_EQ(shared.type, "text/plain");
  EXPECT_EQ(shared.text, ShareApp::message());
  EXPECT_EQ(shared.text.substr(shared.text.size() - MainMenu::gamePageURL().size()), MainMenu::gamePageURL())
      << "nothing after the link";
  EXPECT_EQ(prefs().getInt("coins"), 500);
  EXPECT_EQ(prefs().getInt("share"), 1);
  EXPECT_FALSE(MainMenu::instance->shareRewardCoin->activeSelf());
  EXPECT_TRUE(s.isProcessing);

  // The share sheet has the focus: further presses start nothing and pay nothing.
  rt().setFocus(false);
  frames(2);
  // Clearing here lets the next two comparisons see only the presses that follow.
  bridge->calls.clear();
  press(s);
  EXPECT_TRUE(bridge->calls.empty());
  EXPECT_TRUE(s.isProcessing);
  rt().setFocus(true);
  // Regaining focus takes effect over a frame, so one must run before the flag is read.
  frames(1);
  EXPECT_FALSE(s.isProcessing);
  press(s);
  EXPECT_EQ(bridge->calls, concat(query(installed, 1), intent()));
  // The second share sends the full intent again, yet the coins stay at 500 because the gift is
  // paid once.
  EXPECT_EQ(prefs().getInt("coins"), 500);
  EXPECT_FALSE(openMenu().isProcessing);
  EXPECT_FALSE(MainMenu::instance->shareRewardCoin->activeSelf()) << "the badge stays hidden after a restart";
}

TEST_F(Share, WithoutTheMessengerNothingIsSharedButTheFirstPressStillPays) {
  // The second list holds a name that merely begins with the messenger's package name, so a prefix
  // match would fail here.
  for (const std::vector<std::string>& installed :
       {std::vector<std::string>{}, std::vector<std::string>{"com.whatsapp.w4b", "org.telegram.messenger"}}) {
    SCOPED_TRACE(installed.size());
    // Both passes share one game and one store, so the paid gift must be forgotten before each.
    prefs().deleteKey("share");
    prefs().deleteKey("coins");
    device().installedPackages = installed;
    ShareApp& s = openMenu();
    bridge->calls.clear();
    press(s);
    // The default found = -1 expects every package to be read and no intent call after them: four
    // calls for the empty list, eight for two packages.
    EXPECT_EQ(bridge->calls, query(installed));
    EXPECT_TRUE(device().shares().empty());
    EXPECT_FALSE(s.isProcessing);
    EXPECT_EQ(prefs().getInt("coins"), 500);
    EXPECT_FALSE(MainMenu::instance->shareRewardCoin->activeSelf());
    press(s);
    EXPECT_EQ(prefs().getInt("coins"), 500);
  }
}

TEST_F(Share, OnTheDesktopAShareIsANoticeAndTheClipboard) {
  // From here bridge and device() still refer to the replaced recorder, so this test works through
  // desktop.
  rt().services.android = std::make_shared<DesktopAndroidBridge>();
  auto& desktop = static_cast<DesktopAndroidBridge&>(*rt().services.android);
  desktop.installedPackages = {"com.whatsapp"};
  std::string clipboard;
  desktop.setClipboardText = [&](const std::string& t) { clipboard = t; };
  ShareApp& s = openMenu();
  press(s);
  EXPECT_EQ(clipboard, ShareApp::message());
  frames(1);
  EXPECT_FALSE(s.isProcessing) << "the desktop keeps the focus: the share is over at once";
  auto* notice = rt().findObjectOfType<ScreenNotice>();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->title, "Share your high score");
  EXPECT_EQ(notice->message, std::string("QUORVEL\n") + ShareApp::message());
  rt().time.timeScale = 0;  // it goes in real time
  // At 60 frames a second this is 354 frames, and the next wait adds 12. Counting the earlier
  // single frame, the notice is still there after 355 and gone by 367, which brackets six seconds.
  seconds(5.9f);
  EXPECT_NE(find("ScreenNotice"), nullptr);
  seconds(0.2f);
  EXPECT_EQ(find("ScreenNotice"), nullptr);

  // A messenger that is not there: the chooser's own notice, nothing copied.
  clipboard.clear();
  // The intent is built by hand, as the button starts none when the messenger is not installed.
  JavaRef intent = desktop.newObject("android.content.Intent", {});
  desktop.call(intent, "setPackage", {std::string("org.absent")});
  desktop.call(desktop.currentActivity(), "startActivity", {intent});
  EXPECT_TRUE(clipboard.empty());
  // The first notice has already gone, so the one found here comes from this failed start.
  EXPECT_EQ(rt().findObjectOfType<ScreenNotice>()->message, "No apps can perform this action.");
}

}  // namespace
}  // namespace qv
