/*
 * Connects the device and Android bridge services to the desktop: links open in the system
 * browser, and leaving the app asks the window to close.
 */
#include "platform/window/DesktopServices.h"

#include <SDL.h>

#include <algorithm>

#include "platform/android/AndroidBridge.h"
#include "platform/core/Runtime.h"
#include "platform/services/Device.h"
#include "platform/window/WindowApp.h"

namespace qv {

void connectDesktopServices(Runtime& rt, const std::vector<std::string>& messengers) {
  rt.services.device->urlLauncher = launchWithSystemBrowser;
  auto* desktop = dynamic_cast<DesktopAndroidBridge*>(rt.services.android.get());
  if (!desktop) return;
  desktop->moveTaskToBack = requestWindowClose;
  // A share copies its text to the window's clipboard while the window is up.
  if (!desktop->setClipboardText)
    desktop->setClipboardText = [](const std::string& text) {
      // Tested at each share, not when connecting, so the video system may start later.
      if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_SetClipboardText(text.c_str());
    };
  // Packages already listed are skipped, so connecting twice adds no duplicates.
  for (const std::string& m : messengers)
    if (std::find(desktop->installedPackages.begin(), desktop->installedPackages.end(), m) ==
        desktop->installedPackages.end())
      desktop->installedPackages.push_back(m);
}

}  // namespace qv
