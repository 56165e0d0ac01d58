// Draws the 3D view: the sky, every mesh renderer lit by the directional
// light with shadows, translucent surfaces, and world-space texts (the level
// sign on the ground). Needs a current OpenGL 3.3 core context.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gl/GLUtil.h"
#include "platform/gl/SceneTarget.h"
#include "platform/gl/TextCache.h"
#include "platform/render/Model.h"
#include "platform/render/PoseInterpolation.h"
#include "platform/render/Render.h"
#include "platform/ui/UILayout.h"

namespace qv {

class Runtime;
class Text;

struct SceneStats {
  int drawn = 0;   ///< mesh draws in the view pass
  int culled = 0;  ///< opaque meshes wholly outside the view, not drawn
  int shadowCasters = 0;
  int unshadowed = 0;          ///< draws without the shadow lookups: wholly beyond their reach, or no shadows
  bool shadowMapKept = false;  ///< nothing that casts had moved: last frame's map served
  int translucent = 0;
  int texts = 0;             ///< world-space texts
  float hiddenFraction = 0;  ///< of the view's pixels, left undrawn under opaque UI
  gl::EdgeSmoothing smoothing = gl::EdgeSmoothing::None;  ///< of the view's edges
};

class SceneRenderer {
 public:
  explicit SceneRenderer(TextCache& texts) : texts_(texts) {}
  ~SceneRenderer();

  /// Compiles the shaders and makes the shadow map; false with a reason on failure.
  bool init(std::string* error);
  /// Clears the window's framebuffer, drawing nothing (the view is hidden).
  void clear(int width, int height);
  /// Draws the view of the main camera into the window's framebuffer, all
  /// but the parts `hiddenByUi` (pixels, y up) that opaque UI panels will
  /// cover: no mesh, sky or filter pixel is worked out under them.
  void render(const Runtime& rt, PoseInterpolator& poses, int width, int height, float seconds,
              const std::vector<ScreenRect>& hiddenByUi = {});

  SceneStats stats;
  /// Texels a side, spread over what the camera sees up to shadowDistance_m
  /// (about 5.5 cm a texel behind the chase camera, whose view is wide).
  /// The lookups' tent is three texels wide, so the edges stay soft; at
  /// 2048 the depth pass alone cost a software renderer over a tenth of a
  /// driving frame, and its cost goes with the map's area.
  int shadowMapSize = 1536;
  float shadowDistance_m = 40;  ///< beyond this shadows have faded out
  bool shadowsEnabled = true;
  /// Meshes wholly beyond shadowDistance_m skip the shadow lookups (where
  /// they would find no shadow); off, every mesh makes them, as a check.
  bool spareFadedShadowLookups = true;
  float exposure = 1.0f;  ///< scales linear light before the tone curve
  /// How the view's edges are smoothed, when not the one that suits the
  /// driver (set before init()).
  std::optional<gl::EdgeSmoothing> smoothingOverride;

 private:
  struct Item {
    const gl::GpuMesh* mesh = nullptr;
    Mat4 model;
    float normal[9];
    Color color;         ///< linear RGB, display alpha
    Vec3 emission;       ///< linear
    GLuint texture = 0;  ///< a model's base-colour texture, 0 for none
    float specular = 1;  ///< highlight strength, 1 = the shapes' own
    bool castShadows = true;
    float grid = 0;
    float depth = 0;    ///< distance from the camera, for sorting translucent surfaces
    float nearest = 0;  ///< metres from the camera to the nearest point of `world`
    Bounds world;       ///< the mesh's box in the world, metres
  };
  struct WorldText {
    const Text* text = nullptr;
    Mat4 model;
    Vec3 size;  ///< rectangle in local units
  };

  /// A model uploaded once: a buffer per primitive, its textures, and the
  /// draw lists of the nodes renderers asked for.
  struct GpuModel {
    std::shared_ptr<const ModelData> data;  ///< held so its address stays this model's
    std::vector<gl::GpuMesh> meshes;
    std::vector<GLuint> textures;
    std::map<std::string, std::vector<ModelDraw>> draws;  ///< by node name, "" = the whole model
  };

  const gl::GpuMesh* mesh(const std::string& shape, Vec3 size);
  GpuModel& gpuModel(const std::shared_ptr<const ModelData>& data);
  /// Adds the items of a renderer that draws a model.
  void collectModel(const MeshRenderer& mr, const DrawPose& pose, Vec3 eye, float seconds);
  void addItem(Item& it, Vec3 rgb, float seconds, Vec3 eye);
  void collect(const Runtime& rt, PoseInterpolator& poses, Vec3 eye, float seconds);
  void collectObject(GameObject* o, PoseInterpolator& poses, Vec3 eye, float seconds);
  void drawWorldTexts(const Mat4& viewProj);

  TextCache& texts_;
  /// The mesh shader without a texture, with a base-colour texture, and
  /// with the floor grid.
  /// Each in two kinds: with the shadow lookup, and without it (kUnshadowed
  /// added) for meshes wholly beyond the shadows' reach.
  static constexpr int kPlainVariant = 0, kTexturedVariant = 1, kGridVariant = 2, kUnshadowed = 3;
  static constexpr int kMeshVariants = 6;
  gl::Program meshPrograms_[kMeshVariants];
  gl::Program depthProgram_, skyProgram_, quadProgram_;
  std::map<std::string, gl::GpuMesh> meshes_;
  std::map<const ModelData*, GpuModel> models_;
  GLuint shadowFbo_ = 0, shadowTex_ = 0;
  GLuint emptyVao_ = 0, quadVao_ = 0, quadVbo_ = 0;
  gl::SceneTarget target_;
  std::vector<Item> opaque_, translucent_;
  std::vector<const Item*> visible_;  ///< opaque items in the view, near to far
  std::vector<WorldText> worldTexts_;
  std::vector<const Item*> casters_;  ///< in the shadow map this frame
  /// What the shadow map holds: its light's matrix and the casters' model
  /// matrices, and their meshes, so a frame where none changed keeps it.
  std::vector<float> shadowKey_, lastShadowKey_;
  std::vector<const gl::GpuMesh*> shadowMeshes_, lastShadowMeshes_;
  bool ready_ = false;
};

}  // namespace qv
