// Small OpenGL helpers: shader programs and mesh buffers. Everything here
// needs a current OpenGL 3.3 core context.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <unordered_map>

#include "platform/gl/Meshes.h"
#include "platform/render/RenderMath.h"

namespace qv::gl {

class Program {
 public:
  Program() = default;
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// Compiles and links; on failure returns false with the compiler's message.
  bool build(const char* vertexSource, const char* fragmentSource, std::string* error);
  void use() const { glUseProgram(id_); }
  GLint uniform(const char* name);
  GLuint id() const { return id_; }

 private:
  GLuint id_ = 0;
  std::unordered_map<std::string, GLint> uniforms_;
};

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei indexCount = 0;
  /// The vertices' box in the mesh's own frame, for culling what cannot show.
  Bounds bounds;
  void upload(const MeshData& data);
  void draw() const;
  void destroy();
};

GLuint makeTexture(int width, int height, const unsigned char* rgba, bool smooth = true);
/// A model's texture: mipmapped (trilinear) unless told otherwise, repeating or clamped.
GLuint makeModelTexture(int width, int height, const unsigned char* rgba, bool repeat, bool mipmaps,
                        bool smooth);

}  // namespace qv::gl
