// The browser's stand-ins for the phone's services, in place of the
// desktop's (the browser build compiles this file instead of
// platform/window/DesktopServices.cpp):
// - "send to the background" (the menu's exit button) does nothing a page
//   could undo: a page cannot close its own tab, so it only logs;
// - http and https addresses open in a new tab;
// - a share goes to the browser's share sheet where there is one, else to
//   the clipboard, and shows on screen as on the desktop;
// - vibration is the phone's (navigator.vibrate), where the browser has it.
#include "platform/web/WebServices.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/android/AndroidBridge.h"
#include "platform/core/Runtime.h"
#include "platform/services/Device.h"
#include "platform/services/Log.h"
#include "platform/window/DesktopServices.h"

namespace qv {

namespace {

void openInNewTab(const std::string& url) {
  // noopener: the opened page gets no handle on the game's.
  EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, url.c_str());
}

void shareText(const std::string& text) {
  // The script is kept as written: formatting C++ would break its operators.
  // clang-format off
  EM_ASM({
    var text = UTF8ToString($0);
    var toClipboard = function() {
      if (navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(text).catch(function(e) { console.log('Clipboard: ' + e); });
    };
    if (navigator.share) {
      /* Cancelled by the player, or not allowed here: the clipboard still gets it. */
      navigator.share({text: text}).catch(function(e) {
        if (!e || e.name !== 'AbortError') toClipboard();
      });
    } else {
      toClipboard();
    }
  }, text.c_str());
  // clang-format on
}

}  // namespace

void vibrateDevice() {
  // 40 ms: a short tick, as the phone's own haptics for a tap.
  EM_ASM({
    if (navigator.vibrate) navigator.vibrate(40);
  });
}

void connectDesktopServices(Runtime& rt, const std::vector<std::string>& messengers) {
  rt.services.device->urlLauncher = openInNewTab;
  auto* bridge = dynamic_cast<DesktopAndroidBridge*>(rt.services.android.get());
  if (!bridge) return;
  bridge->moveTaskToBack = [] { logInfo("Page: a page cannot send itself to the background; staying"); };
  bridge->setClipboardText = shareText;
  for (const std::string& m : messengers)
    if (std::find(bridge->installedPackages.begin(), bridge->installedPackages.end(), m) ==
        bridge->installedPackages.end())
      bridge->installedPackages.push_back(m);
}

}  // namespace qv
