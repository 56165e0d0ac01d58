#include "platform/render/RenderTypes.h"

#include "platform/render/Render.h"

namespace qv::render {

void registerTypes() {
  MeshRenderer::staticType();
  Camera::staticType();
  Light::staticType();
}

}  // namespace qv::render
