// The desktop's ad networks: the game's own house promotions. Banners show
// a promotion at their size and place once "loaded"; a rewarded video is a
// full-screen overlay with a countdown and a close button that pays only when
// watched to the end. While it shows the game loses the app focus, as it
// would behind a phone's full-screen ad.
#pragma once

#include <memory>
#include <string>

#include "platform/ads/AdSdk.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/ui/UI.h"

namespace qv {

/// The full-screen video overlay: counts down in real time, then pays.
class HouseVideoOverlay : public Component {
  QV_COMPONENT(HouseVideoOverlay)
 public:
  float secondsLeft = 5;  ///< real seconds until the reward is earned
  bool earned = false;
  std::function<void()> onEarned;
  std::function<void()> onClosed;
  Ref<Text> countdown;

  void Close();
  void update() override;
};

/// Finishes house banner and video loads a moment after they are asked for.
class HouseAdClock : public Component {
  QV_COMPONENT(HouseAdClock)
 public:
  struct Pending {
    std::weak_ptr<int> alive;
    std::function<void()> done;
    double due;  ///< unscaled time
  };
  std::vector<Pending> pending;
  void after(double seconds, std::weak_ptr<int> alive, std::function<void()> done);
  void update() override;
};

std::shared_ptr<AdNetworks> makeHouseAdNetworks();

/// Opens the overlay; `title` names the network. Returns the overlay object.
GameObject* openHouseVideo(const std::string& title, float seconds, std::function<void()> onEarned,
                           std::function<void()> onClosed);

}  // namespace qv
