#include "platform/gl/GameView.h"

#include "platform/core/Runtime.h"

namespace qv {

GameView::GameView(Runtime& rt) : rt_(rt), texts_(raster_), scene_(texts_), ui_(texts_) {
  rt_.onFixedStepEnd = [this] { poses_.recordStep(rt_); };
}

GameView::~GameView() {
  rt_.onFixedStepEnd = nullptr;
}

bool GameView::init(std::string* error, std::string* warning) {
  std::string fontProblem;
  if (!raster_.init(&fontProblem) && warning) *warning = "texts are not drawn: " + fontProblem;
  if (!scene_.init(error)) return false;
  if (!ui_.init(error)) return false;
  return true;
}

void GameView::layout(int width, int height) {
  layout_.build(rt_, width, height);
}

void GameView::draw(int width, int height) {
  if (rt_.activeSceneIndex() != lastScene_) {
    // A new scene: nothing of the last one is to be blended with.
    poses_.clear();
    lastScene_ = rt_.activeSceneIndex();
  }
  poses_.beginFrame(rt_.time.fixedDeltaTime > 0 ? rt_.time.fixedAccumulator / rt_.time.fixedDeltaTime : 1.0f);
  layout_.build(rt_, width, height);
  if (ui_.coversScreen(layout_)) {
    // A full-screen opaque panel: the 3D view under it would not show.
    scene_.clear(width, height);
  } else {
    scene_.render(rt_, poses_, width, height, static_cast<float>(rt_.time.unscaledTime),
                  ui_.opaqueCovers(layout_));
  }
  ui_.render(layout_, width, height);
  texts_.endFrame();
}

}  // namespace qv
