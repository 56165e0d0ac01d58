#include "platform/window/DesktopServices.h"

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
  for (const std::string& m : messengers)
    if (std::find(desktop->installedPackages.begin(), desktop->installedPackages.end(), m) ==
        desktop->installedPackages.end())
      desktop->installedPackages.push_back(m);
}

}  // namespace qv
