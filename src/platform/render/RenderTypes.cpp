#include "platform/render/RenderTypes.h"

#include "platform/core/Asset.h"
#include "platform/core/Reflection.h"
#include "platform/render/Render.h"

namespace qv::render {

namespace {
void reflectMaterial(AssetBuilder<Material>& r) {
  r.field("color", &Material::color, range(0, 1))
      // Shader inputs by name ("_Intensity"); their meaning is the shader's.
      .field("floats", &Material::floats);
}
}  // namespace

void registerTypes() {
  registerAssetKind<Material>("Material", "materials.json", reflectMaterial);
  MeshRenderer::staticType();
  Camera::staticType();
  Light::staticType();
}

}  // namespace qv::render
