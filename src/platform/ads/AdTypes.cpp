/*
 * Calls staticType() on the three ad components to put them in the type registry.
 */
#include "platform/ads/AdTypes.h"

#include "platform/ads/HouseAds.h"
#include "platform/ads/ScriptedAds.h"

namespace qv::ad_networks {

void registerTypes() {
  BannerInfo::staticType();
  HouseVideoOverlay::staticType();
  HouseAdClock::staticType();
}

}  // namespace qv::ad_networks
