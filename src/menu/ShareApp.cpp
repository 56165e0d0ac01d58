/*
 * Handles a press on the share button. ShareText() looks for the messenger among the installed
 * packages and, if it is there, starts a routine that hands the message to Android and waits for
 * the focus to return. The focus callback feeds that wait through isFocus, while isProcessing
 * keeps a second share from starting meanwhile. The one-time gift is tracked separately in the
 * preferences.
 */
#include "menu/ShareApp.h"

#include "menu/MainMenu.h"
#include "platform/android/AndroidBridge.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/math/Saturating.h"

namespace qv {

QV_DEFINE_COMPONENT(ShareApp, Component)
void ShareApp::reflect(ClassBuilder<ShareApp>& r) {
  r.field("shareButton", &ShareApp::shareButton)
      .field("isFocus", &ShareApp::isFocus)
      .field("isProcessing", &ShareApp::isProcessing)
      .field("packageName", &ShareApp::packageName)
      .method("ShareText", &ShareApp::ShareText)
      .method("CheckIfAppInstalled", &ShareApp::CheckIfAppInstalled);
}

namespace {
constexpr const char* kIntentClass = "android.content.Intent";
}

ShareApp::ShareApp() : packageName("com.whatsapp") {}

std::string ShareApp::message() {
  return std::string("I challenge you to finish all levels before me. Get the app from the link below. ") +
         "\nCheers\n\n" + MainMenu::gamePageURL();
}

void ShareApp::start() {
  // The focus callback only reports changes; start from the app's state.
  isFocus = runtime().hasFocus();
  // The handler finds its method by name, so the text must match the name given in reflect().
  if (shareButton) shareButton->addListener(Handler{Ref<Component>(this), "ShareText", Value(), false});
}

void ShareApp::onApplicationFocus(bool focused) {
  isFocus = focused;
}

void ShareApp::ShareText() {
  if (!isProcessing && CheckIfAppInstalled()) startRoutine(ShareTextInAnroid());
  PreferenceStore& p = *runtime().services.prefs;
  // The stored flag reads 0 until the first press sets it to 1; later presses skip the gift.
  if (p.getInt("share", 0) == 0) {
    p.setInt("share", 1);
    p.setInt("coins", addSaturating(p.getInt("coins", 0), 500));
    if (MainMenu::instance && MainMenu::instance->shareRewardCoin)
      MainMenu::instance->shareRewardCoin->setActive(false);
  }
}

bool ShareApp::CheckIfAppInstalled() {
  AndroidBridge* bridge = runtime().services.android.get();
  // Without an Android bridge the answer is no, so ShareText() starts no routine.
  if (!bridge) return false;
  JavaRef activity = bridge->currentActivity();
  JavaRef manager = javaObject(bridge->call(activity, "getPackageManager", {}));
  JavaRef packages = javaObject(bridge->call(manager, "getInstalledPackages", {int32_t{1}}));
  int32_t count = javaInt(bridge->call(packages, "size", {}));
  // The Java list is walked entry by entry through the bridge, up to the first match.
  for (int32_t i = 0; i < count; ++i) {
    JavaRef info = javaObject(bridge->call(packages, "get", {i}));
    if (javaString(bridge->get(info, "packageName")) == packageName) return true;
  }
  return false;
}

Routine ShareApp::ShareTextInAnroid() {
  isProcessing = true;
  if (AndroidBridge* bridge = runtime().services.android.get()) {
    JavaRef intent = bridge->newObject(kIntentClass, {});
    // The action and extra names are read from the Intent class itself, so they are not repeated
    // here as text.
    bridge->call(intent, "setAction", {bridge->getStatic(kIntentClass, "ACTION_SEND")});
    bridge->call(intent, "setType", {std::string("text/plain")});
    bridge->call(intent, "putExtra",
                 {bridge->getStatic(kIntentClass, "EXTRA_SUBJECT"), std::string(kSubject)});
    bridge->call(intent, "putExtra", {bridge->getStatic(kIntentClass, "EXTRA_TEXT"), message()});
    // Only the messenger may take it.
    bridge->call(intent, "setPackage", {packageName});
    JavaRef activity = bridge->currentActivity();
    // createChooser wraps the send intent in a new one, and that wrapper is what gets started.
    JavaValue chooser =
        bridge->callStatic(kIntentClass, "createChooser", {intent, std::string(kChooserTitle)});
    bridge->call(activity, "startActivity", {chooser});
  }
  // The system's share sheet takes the focus; the share is over when it is back.
  co_await WaitUntil{[this] { return isFocus; }};
  // Cleared after the wait, since from here on a press may start the next share.
  isProcessing = false;
}

}  // namespace qv
