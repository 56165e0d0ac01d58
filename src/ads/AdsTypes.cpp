/*
 * Calls the ads manager's staticType() for its effect and drops the result.
 */
#include "ads/AdsTypes.h"

#include "ads/AdsManager.h"

namespace qv::ads {

void registerTypes() {
  _ads_manager::staticType();
}

}  // namespace qv::ads
