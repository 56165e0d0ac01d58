/*
 * Starts a timer when the component starts and moves on to the following scene once it runs out,
 * while a bar reads the elapsed share of that wait each frame and stretches to match it.
 */
#include "menu/IntroLoader.h"

#include <algorithm>

#include "platform/core/Runtime.h"

namespace qv {

QV_DEFINE_COMPONENT(introLoader, Component)
void introLoader::reflect(ClassBuilder<introLoader>& r) {
  r.field("LoadingTime", &introLoader::LoadingTime, unit("s"), min(0))
      .property("progress", &introLoader::progress)
      .method("LoadScene", &introLoader::LoadScene);
}

void introLoader::start() {
  startedAt_ = runtime().time.time;
  invoke("LoadScene", LoadingTime);
}

void introLoader::LoadScene() {
  runtime().loadScene(runtime().activeSceneIndex() + 1);
}

float introLoader::progress() const {
  if (!started()) return 0;
  // A wait of zero or less counts as finished, which also keeps a zero out of the division below.
  if (LoadingTime <= 0) return 1;
  // With a 15 s wait, 6 s after start() gives 0.4; the clamp holds 1 when the load comes late.
  return std::clamp(static_cast<float>((runtime().time.time - startedAt_) / LoadingTime), 0.0f, 1.0f);
}

QV_DEFINE_COMPONENT(LoadingBar, Component)
void LoadingBar::reflect(ClassBuilder<LoadingBar>& r) {
  r.field("loader", &LoadingBar::loader).field("fill", &LoadingBar::fill);
}

void LoadingBar::update() {
  if (!loader || !fill) return;
  fill->anchorMin.x = 0;
  fill->anchorMax.x = loader->progress();
}

}  // namespace qv
