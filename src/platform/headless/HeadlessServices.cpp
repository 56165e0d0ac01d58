/*
 * Builds a complete set of services for running without a window or a phone, with a null physics
 * backend, a desktop bridge and scripted ad networks. Shared pointers own the parts, so they live
 * as long as a copy of the set does.
 */
#include "platform/ads/ScriptedAds.h"
#include "platform/android/AndroidBridge.h"
#include "platform/audio/Audio.h"
#include "platform/core/Services.h"
#include "platform/physics/Physics.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Analytics.h"
#include "platform/services/Device.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"
#include "platform/ui/UI.h"

namespace qv {

Services Services::headless() {
  Services s;
  s.log = std::make_shared<Log>();
  s.analytics = std::make_shared<Analytics>();
  s.device = std::make_shared<Device>();
  s.input = std::make_shared<Input>();
  s.audio = std::make_shared<AudioSystem>();
  s.ui = std::make_shared<UISystem>();
  s.prefs = std::make_shared<PreferenceStore>();
  // Passes a raw pointer without ownership, so the log has to be created first.
  s.prefs->setLog(s.log.get());
  s.physics = std::make_shared<NullPhysics>();
  s.android = std::make_shared<DesktopAndroidBridge>();
  s.ads = makeScriptedAdNetworks();
  return s;
}

}  // namespace qv
