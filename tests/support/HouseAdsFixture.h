// A game on the desktop's house ad networks, as a player meets them: through
// the splash (which creates the long-lived ad manager) into the menu.
#pragma once

#include <gtest/gtest.h>

#include "ads/AdsManager.h"
#include "platform/ads/HouseAds.h"
#include "support/GameFixture.h"

namespace qv {

class HouseAdsFixture : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    rt().services.ads = makeHouseAdNetworks();
    rt().loadSceneNow(rt().sceneIndex("splash"));
    rt().runPendingStarts();
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    ASSERT_NE(_ads_manager::_instance, nullptr);
  }
};

}  // namespace qv
