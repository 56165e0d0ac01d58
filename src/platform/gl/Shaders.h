// GLSL sources of the renderer: bodies in the common subset of OpenGL 3.3
// core and GLSL ES 3.00 (the browser's WebGL2), compiled behind the header of
// the build's target.
#pragma once

#include <string>

namespace qv::shaders {

extern const char* kDesktopHeader;  ///< OpenGL 3.3 core
extern const char* kBrowserHeader;  ///< WebGL2

/// A shader body behind `header`.
std::string versioned(const char* body, const char* header);
/// A shader body behind the header of this build's target.
std::string versioned(const char* body);

extern const char* kMeshVertex;
extern const char* kMeshFragment;
extern const char* kMeshTexturedFragment;  ///< the same with a base-colour texture
extern const char* kMeshGridFragment;      ///< the same with the faint floor grid
/// The three above without the shadow lookup, for what lies wholly where
/// shadows have faded out (the buildings around a lot, the far quays).
extern const char* kMeshUnshadowedFragment;
extern const char* kMeshTexturedUnshadowedFragment;
extern const char* kMeshGridUnshadowedFragment;
extern const char* kDepthVertex;
extern const char* kDepthFragment;
extern const char* kSkyVertex;
extern const char* kSkyFragment;
extern const char* kPostVertex;  ///< the edge-smoothing filter over the 3D view
extern const char* kPostFragment;
extern const char* kQuadVertex;  ///< textured quads in world space (the level sign)
extern const char* kQuadFragment;
extern const char* kUIVertex;
extern const char* kUIFragment;          ///< the body of the three below
extern const char* kUITexturedFragment;  ///< shapes with a picture (texts, icons)
extern const char* kUIShapeFragment;     ///< shapes in plain colour
extern const char* kUIFlatFragment;      ///< unrotated plain rectangles, already clipped

struct ProgramSource {
  const char* name;
  const char* vertex;
  const char* fragment;
};
/// Every program the renderer builds.
extern const ProgramSource kPrograms[];
extern const int kProgramCount;

}  // namespace qv::shaders
