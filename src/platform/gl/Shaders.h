// GLSL sources of the renderer (OpenGL 3.3 core, or GLSL ES 3.00 in the browser).
#pragma once

namespace qv::shaders {

extern const char* kMeshVertex;
extern const char* kMeshFragment;
extern const char* kDepthVertex;
extern const char* kDepthFragment;
extern const char* kSkyVertex;
extern const char* kSkyFragment;
extern const char* kQuadVertex;  ///< textured quads in world space (the level sign)
extern const char* kQuadFragment;
extern const char* kUIVertex;
extern const char* kUIFragment;

}  // namespace qv::shaders
