#include "platform/gl/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/content/ContentLibrary.h"
#include "platform/core/Runtime.h"
#include "platform/gl/Shaders.h"
#include "platform/ui/UI.h"

namespace qv {

namespace {

void setMat4(gl::Program& p, const char* name, const Mat4& m) {
  glUniformMatrix4fv(p.uniform(name), 1, GL_FALSE, m.m);
}
void setVec3(gl::Program& p, const char* name, Vec3 v) {
  glUniform3f(p.uniform(name), v.x, v.y, v.z);
}
void setColor3(gl::Program& p, const char* name, Color c) {
  glUniform3f(p.uniform(name), c.r, c.g, c.b);
}

/// An sRGB-encoded colour channel (as colours are authored) to linear light.
float linear(float v) {
  v = std::max(v, 0.0f);
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}
Vec3 linear(Vec3 c) {
  return {linear(c.x), linear(c.y), linear(c.z)};
}

/// A wide, flat slab under everything else (a car park's or a quay's ground).
bool isFloor(const Bounds& b) {
  return b.max.x - b.min.x > 20.0f && b.max.z - b.min.z > 20.0f && b.max.y - b.min.y < 1.0f;
}

Color mixColor(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

}  // namespace

SceneRenderer::~SceneRenderer() {
  for (auto& [k, m] : meshes_) m.destroy();
  for (auto& [k, g] : models_) {
    for (gl::GpuMesh& m : g.meshes) m.destroy();
    if (!g.textures.empty()) glDeleteTextures(static_cast<GLsizei>(g.textures.size()), g.textures.data());
  }
  if (shadowTex_) glDeleteTextures(1, &shadowTex_);
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  if (quadVbo_) glDeleteBuffers(1, &quadVbo_);
  if (quadVao_) glDeleteVertexArrays(1, &quadVao_);
}

bool SceneRenderer::init(std::string* error) {
  const char* meshFragments[kMeshVariants] = {shaders::kMeshFragment,
                                              shaders::kMeshTexturedFragment,
                                              shaders::kMeshGridFragment,
                                              shaders::kMeshUnshadowedFragment,
                                              shaders::kMeshTexturedUnshadowedFragment,
                                              shaders::kMeshGridUnshadowedFragment};
  for (int v = 0; v < kMeshVariants; ++v)
    if (!meshPrograms_[v].build(shaders::versioned(shaders::kMeshVertex).c_str(),
                                shaders::versioned(meshFragments[v]).c_str(), error))
      return false;
  if (!depthProgram_.build(shaders::versioned(shaders::kDepthVertex).c_str(),
                           shaders::versioned(shaders::kDepthFragment).c_str(), error))
    return false;
  if (!skyProgram_.build(shaders::versioned(shaders::kSkyVertex).c_str(),
                         shaders::versioned(shaders::kSkyFragment).c_str(), error))
    return false;
  const GLubyte* renderer = glGetString(GL_RENDERER);
  gl::EdgeSmoothing smoothing =
      smoothingOverride ? *smoothingOverride
                        : gl::SceneTarget::suitedTo(renderer ? reinterpret_cast<const char*>(renderer) : "");
  if (!target_.init(smoothing, error)) return false;
  if (!quadProgram_.build(shaders::versioned(shaders::kQuadVertex).c_str(),
                          shaders::versioned(shaders::kQuadFragment).c_str(), error))
    return false;

  glGenTextures(1, &shadowTex_);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowMapSize, shadowMapSize, 0, GL_DEPTH_COMPONENT,
               GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    shadowsEnabled = false;  // draw without shadows rather than not at all
  }

  glGenVertexArrays(1, &emptyVao_);
  glGenVertexArrays(1, &quadVao_);
  glGenBuffers(1, &quadVbo_);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  // A unit quad in the xy plane, centred; its front faces -z as a screen
  // seen from behind it would. v = 0 is the top row of a text picture.
  const float quad[] = {-0.5f, -0.5f, 0, 0, 1, 0.5f, -0.5f, 0, 1, 1, 0.5f,  0.5f, 0, 1, 0,
                        -0.5f, -0.5f, 0, 0, 1, 0.5f, 0.5f,  0, 1, 0, -0.5f, 0.5f, 0, 0, 0};
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  ready_ = true;
  return true;
}

const gl::GpuMesh* SceneRenderer::mesh(const std::string& shape, Vec3 size) {
  std::string key = shape;
  if (meshDependsOnSize(shape)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "|%.3f,%.3f,%.3f", size.x, size.y, size.z);
    key += buf;
  }
  auto it = meshes_.find(key);
  if (it != meshes_.end()) return &it->second;
  gl::GpuMesh& m = meshes_[key];
  m.upload(makeMesh(shape, size));
  return &m;
}

void SceneRenderer::collectObject(GameObject* o, PoseInterpolator& poses, Vec3 eye, float seconds) {
  if (!o->activeSelf()) return;
  // Screen-space UI belongs to the UI pass.
  if (auto* c = o->getComponent<Canvas>(); c && c->enabled()) return;
  for (const auto& comp : o->components()) {
    if (auto* mr = dynamic_cast<MeshRenderer*>(comp.get())) {
      if (!mr->enabled()) continue;
      DrawPose pose = poses.pose(o);
      if (!mr->model.empty()) {
        collectModel(*mr, pose, eye, seconds);
        continue;
      }
      Item it;
      it.mesh = mesh(mr->shape, mr->size);
      it.model = pose.matrix() * Mat4::translation(mr->center) * Mat4::scaling(mr->size);
      it.model.normalMatrix(it.normal);
      Material* mat = mr->material.get();
      Color display = mat ? mat->color : Color{0.75f, 0.75f, 0.75f, 1};
      it.color = {linear(display.r), linear(display.g), linear(display.b), display.a};
      it.castShadows = mr->castShadows;
      float glow = mat ? mat->getFloat("_Intensity") : 0.0f;
      Vec3 rgb{display.r, display.g, display.b};
      it.emission = linear(rgb * (glow * 0.9f));
      Vec3 worldSize = scale(pose.scale, mr->size);
      if (worldSize.x > 20 && worldSize.z > 20) it.grid = 1;
      Vec3 centre = it.model.transformPoint({0, 0, 0});
      it.depth = distance(centre, eye);
      addItem(it, rgb, seconds, eye);
    } else if (auto* t = dynamic_cast<Text*>(comp.get())) {
      if (!t->enabled() || t->text.empty()) continue;
      WorldText wt;
      wt.text = t;
      Vec3 size{4, 1, 1};
      Vec3 pivot{0.5f, 0.5f, 0};
      if (auto* r = o->getComponent<UIRect>()) {
        size = r->sizeDelta;
        pivot = r->pivot;
      }
      wt.size = size;
      // The rectangle's centre sits at the pivot's offset from the object's origin.
      Vec3 offset{(0.5f - pivot.x) * size.x, (0.5f - pivot.y) * size.y, 0};
      wt.model = poses.pose(o).matrix() * Mat4::translation(offset);
      worldTexts_.push_back(wt);
    }
  }
  for (int i = 0; i < o->childCount(); ++i) collectObject(o->child(i), poses, eye, seconds);
}

void SceneRenderer::addItem(Item& it, Vec3 rgb, float seconds, Vec3 eye) {
  it.world = it.mesh->bounds.transformed(it.model);
  if (!it.world.empty()) {
    Vec3 closest{std::clamp(eye.x, it.world.min.x, it.world.max.x),
                 std::clamp(eye.y, it.world.min.y, it.world.max.y),
                 std::clamp(eye.z, it.world.min.z, it.world.max.z)};
    it.nearest = distance(closest, eye);
  }
  if (it.color.a < 0.999f) {
    // Zones (the parking bay, lift triggers) glow softly so they read at a glance.
    if (it.color.a <= 0.001f) return;
    float pulse = 0.75f + 0.25f * std::sin(seconds * 3.0f);
    it.emission = it.emission + linear(rgb * (0.35f * pulse));
    translucent_.push_back(it);
  } else {
    opaque_.push_back(it);
  }
}

SceneRenderer::GpuModel& SceneRenderer::gpuModel(const std::shared_ptr<const ModelData>& data) {
  auto found = models_.find(data.get());
  if (found != models_.end()) return found->second;
  GpuModel& g = models_[data.get()];
  g.data = data;
  g.meshes.resize(data->primitives.size());
  for (size_t i = 0; i < data->primitives.size(); ++i) {
    const ModelPrimitive& p = data->primitives[i];
    MeshData md;
    md.vertices.reserve(p.vertices.size());
    for (const ModelVertex& v : p.vertices)
      md.vertices.push_back({v.position, v.normal, v.u, v.v, v.color.x, v.color.y, v.color.z});
    md.indices = p.indices;
    g.meshes[i].upload(md);
  }
  for (const ModelTexture& t : data->textures)
    g.textures.push_back(
        gl::makeModelTexture(t.width, t.height, t.rgba.data(), t.repeat, t.mipmaps, t.smooth));
  return g;
}

void SceneRenderer::collectModel(const MeshRenderer& mr, const DrawPose& pose, Vec3 eye, float seconds) {
  const ContentLibrary* lib = ContentLibrary::active();
  std::shared_ptr<const ModelData> data = lib ? lib->model(mr.model) : nullptr;
  if (!data) return;  // content checks every model at load; nothing else reaches here
  GpuModel& g = gpuModel(data);
  auto cached = g.draws.find(mr.node);
  if (cached == g.draws.end())
    cached = g.draws.emplace(mr.node, data->draws(mr.node.empty() ? -1 : data->findNode(mr.node))).first;
  Mat4 base = pose.matrix() * Mat4::translation(mr.center) * Mat4::scaling(mr.size);
  Material* mat = mr.material.get();
  Vec3 centre = base.transformPoint({0, 0, 0});
  float depth = distance(centre, eye);
  for (const ModelDraw& d : cached->second) {
    Item it;
    it.mesh = &g.meshes[d.primitive];
    it.model = base * d.transform;
    it.model.normalMatrix(it.normal);
    it.castShadows = mr.castShadows;
    it.depth = depth;
    int mi = data->primitives[d.primitive].material;
    const ModelMaterial* m = mi >= 0 ? &data->materials[mi] : nullptr;
    Vec3 rgb;
    if (!m || (m->paint && mat)) {
      // The renderer's slot: its material's display colour and brake-light glow, as on the shapes.
      Color display = mat ? mat->color : Color{0.75f, 0.75f, 0.75f, 1};
      rgb = {display.r, display.g, display.b};
      it.color = {linear(display.r), linear(display.g), linear(display.b), display.a};
      float glow = mat ? mat->getFloat("_Intensity") : 0.0f;
      it.emission = linear(rgb * (glow * 0.9f));
      it.specular = 1.6f;  // paint is glossy
    } else {
      it.color = m->baseColor;
      rgb = {std::sqrt(std::max(0.0f, m->baseColor.r)), std::sqrt(std::max(0.0f, m->baseColor.g)),
             std::sqrt(std::max(0.0f, m->baseColor.b))};
      it.emission = m->emissive;
      if (m->texture >= 0) it.texture = g.textures[m->texture];
      // Rough surfaces lose the highlight; metals keep a stronger one.
      it.specular = std::clamp(2.2f * (1.0f - m->roughness), 0.0f, 2.0f) * (1.0f + m->metallic);
    }
    addItem(it, rgb, seconds, eye);
  }
}

void SceneRenderer::collect(const Runtime& rt, PoseInterpolator& poses, Vec3 eye, float seconds) {
  opaque_.clear();
  translucent_.clear();
  worldTexts_.clear();
  for (const auto& r : rt.roots()) collectObject(r.get(), poses, eye, seconds);
}

namespace {

/// The part of the camera's view that can show a shadow: the frustum from
/// the near plane to `distance`, cut to the heights where shadows fall
/// (the ground up to the roofs of what stands on it). Its corners, in world
/// space; empty when the camera sees none of that height band.
std::vector<Vec3> shadowReceivingVolume(Vec3 eye, Quat rot, float fovDeg, float aspect, float nearClip,
                                        float distance) {
  constexpr float kLowest = -1.0f, kHighest = 12.0f;  // metres
  float ty = std::tan(fovDeg * 0.5f * kDeg2Rad), tx = ty * aspect;
  Vec3 fwd = rot * Vec3::forward(), up = rot * Vec3::up(), right = rot * Vec3::right();
  Vec3 corners[8];
  for (int i = 0; i < 8; ++i) {
    float z = i < 4 ? nearClip : distance;
    float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f;
    corners[i] = eye + fwd * z + right * (sx * tx * z) + up * (sy * ty * z);
  }
  static const int kEdges[12][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7},
                                    {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  std::vector<Vec3> points;
  for (const Vec3& c : corners)
    if (c.y >= kLowest && c.y <= kHighest) points.push_back(c);
  for (const auto& e : kEdges) {
    Vec3 a = corners[e[0]], b = corners[e[1]];
    for (float plane : {kLowest, kHighest}) {
      float da = a.y - plane, db = b.y - plane;
      if ((da < 0) != (db < 0)) points.push_back(a + (b - a) * (da / (da - db)));
    }
  }
  return points;
}

}  // namespace

void SceneRenderer::clear(int width, int height) {
  stats = {};
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SceneRenderer::render(const Runtime& rt, PoseInterpolator& poses, int width, int height, float seconds,
                           const std::vector<ScreenRect>& hiddenByUi) {
  stats = {};
  if (!ready_ || width <= 0 || height <= 0) return;
  Camera* cam = Camera::main();
  Color bg = cam ? cam->background : Color{0.53f, 0.75f, 0.93f, 1};
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  if (!cam) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }

  DrawPose camPose = poses.pose(cam->gameObject());
  Vec3 eye = camPose.position;
  Quat camRot = camPose.rotation;
  float aspect = static_cast<float>(width) / static_cast<float>(height);
  float nearClip = std::max(0.01f, cam->nearClip);
  Mat4 proj = Mat4::perspective(cam->fieldOfView, aspect, nearClip, cam->farClip);
  Mat4 view = Mat4::view(eye, camRot);
  Mat4 viewProj = proj * view;

  // The sun: the first enabled directional light.
  Vec3 lightFwd = Quat::euler(50, -30, 0) * Vec3::forward();
  Color lightColor = Color::white();
  float intensity = 1;
  bool lightShadows = true;
  rt.forEachObject(
      [&](GameObject* o) {
        if (auto* l = o->getComponent<Light>(); l && l->enabled() && l->kind == "directional") {
          lightFwd = poses.pose(o).rotation * Vec3::forward();
          lightColor = l->color;
          intensity = l->intensity;
          lightShadows = l->shadows;
        }
      },
      false);
  lightFwd = lightFwd.normalized();
  Vec3 toLight = -lightFwd;

  collect(rt, poses, eye, seconds);

  // Sky colours from the camera's background: a deeper zenith, a paler horizon.
  Color zenith{bg.r * 0.62f, bg.g * 0.78f, bg.b * 0.98f, 1};
  Color horizon = mixColor(bg, Color::white(), 0.45f);
  Color groundHaze = mixColor(horizon, Color{0.45f, 0.45f, 0.45f, 1}, 0.5f);

  // Shadow pass: an orthographic view from the sun over exactly what the
  // camera can see shadowed, so the map's texels are spent where they show.
  Mat4 lightViewProj;
  bool shadowsOn = shadowsEnabled && lightShadows && shadowFbo_;
  float shadowTexelWorld = 0;
  float shadowDistance = std::min(cam->farClip, shadowDistance_m);
  std::vector<Vec3> volume =
      shadowsOn ? shadowReceivingVolume(eye, camRot, cam->fieldOfView, aspect, nearClip, shadowDistance)
                : std::vector<Vec3>{};
  if (volume.empty()) shadowsOn = false;
  if (shadowsOn) {
    Quat lightRot =
        Quat::lookRotation(lightFwd, std::fabs(lightFwd.y) > 0.99f ? Vec3::forward() : Vec3::up());
    Quat toLightSpace = lightRot.inverse();
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f, z0 = 1e30f;
    for (const Vec3& p : volume) {
      Vec3 q = toLightSpace * p;
      x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
      z0 = std::min(z0, q.z);
    }
    // Steady against shimmering: the square's side only changes in 4 m steps
    // and its centre moves in whole texels, so as the camera moves a shadow's
    // edge falls on the same texels and does not crawl.
    float side = std::max(8.0f, std::ceil(std::max(x1 - x0, y1 - y0) / 4.0f) * 4.0f);
    float texel = side / static_cast<float>(shadowMapSize);
    float cx = std::floor((x0 + x1) * 0.5f / texel) * texel;
    float cy = std::floor((y0 + y1) * 0.5f / texel) * texel;
    // Casters up to 150 m toward the sun from the nearest receiver still count.
    const float reach = 150.0f;
    Vec3 lightEye = lightRot * Vec3{cx, cy, z0 - reach};
    Mat4 lightView = Mat4::view(lightEye, lightRot);
    float depth = reach + 2 * side + 40.0f;
    lightViewProj =
        Mat4::ortho(-side * 0.5f, side * 0.5f, -side * 0.5f, side * 0.5f, 0.5f, depth) * lightView;
    shadowTexelWorld = texel;

    // Only casters inside the light's box; and no floors: nothing is drawn
    // under a floor for it to shadow, and a floor spans the whole map, so on
    // a software renderer it alone costs more than every other caster.
    // A frame whose light box and casters are those of the map's last
    // drawing (a menu, where nothing moves) keeps the map.
    Frustum lightBox(lightViewProj);
    shadowKey_.assign(lightViewProj.m, lightViewProj.m + 16);
    shadowMeshes_.clear();
    casters_.clear();
    for (const Item& it : opaque_) {
      if (!it.castShadows || isFloor(it.world) || !lightBox.mayShow(it.world)) continue;
      casters_.push_back(&it);
      shadowMeshes_.push_back(it.mesh);
      shadowKey_.insert(shadowKey_.end(), it.model.m, it.model.m + 16);
    }
    stats.shadowCasters = static_cast<int>(casters_.size());
    stats.shadowMapKept = shadowKey_ == lastShadowKey_ && shadowMeshes_ == lastShadowMeshes_;
    if (!stats.shadowMapKept) {
      glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
      glViewport(0, 0, shadowMapSize, shadowMapSize);
      glClear(GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      glDisable(GL_CULL_FACE);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1.5f, 2.0f);
      depthProgram_.use();
      setMat4(depthProgram_, "uLightViewProj", lightViewProj);
      for (const Item* it : casters_) {
        setMat4(depthProgram_, "uModel", it->model);
        it->mesh->draw();
      }
      glDisable(GL_POLYGON_OFFSET_FILL);
      lastShadowKey_.swap(shadowKey_);
      lastShadowMeshes_.swap(shadowMeshes_);
    }
  } else {
    // The map was not kept up to date.
    lastShadowKey_.clear();
    lastShadowMeshes_.clear();
  }

  // The view itself, multisampled when the driver can.
  if (!target_.begin(width, height)) glBindFramebuffer(GL_FRAMEBUFFER, 0);
  stats.smoothing = target_.smoothing();
  glViewport(0, 0, width, height);
  glClearColor(bg.r, bg.g, bg.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Under an opaque panel the depth starts at the nearest value, so the
  // depth test turns every mesh, the sky and the glows away there before
  // their shading (a popup's window hides most of the showroom). Only
  // pixels whose centres the panel surely covers, less a pixel all round:
  // the edge filter reads a pixel's neighbours, and those next to the part
  // left undrawn still show.
  gl::PixelRect largestHidden;
  double hiddenPixels = 0;
  if (!hiddenByUi.empty()) {
    glEnable(GL_SCISSOR_TEST);
    const GLfloat nearest = 0.0f;
    for (const ScreenRect& r : hiddenByUi) {
      gl::PixelRect p{std::max(0, static_cast<int>(std::ceil(r.x0)) + 1),
                      std::max(0, static_cast<int>(std::ceil(r.y0)) + 1),
                      std::min(width, static_cast<int>(std::floor(r.x1)) - 1),
                      std::min(height, static_cast<int>(std::floor(r.y1)) - 1)};
      if (p.empty()) continue;
      glScissor(p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0);
      glClearBufferfv(GL_DEPTH, 0, &nearest);
      double area = static_cast<double>(p.x1 - p.x0) * (p.y1 - p.y0);
      hiddenPixels += area;
      if (area >
          static_cast<double>(largestHidden.x1 - largestHidden.x0) * (largestHidden.y1 - largestHidden.y0))
        largestHidden = p;
    }
    glDisable(GL_SCISSOR_TEST);
  }
  stats.hiddenFraction =
      static_cast<float>(std::min(1.0, hiddenPixels / (static_cast<double>(width) * height)));

  // Opaque meshes. Triangles wind outward in a left-handed frame, which is
  // clockwise on screen.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  // The frame's uniforms go to each mesh program variant the first time the
  // frame uses it.
  bool variantReady[kMeshVariants] = {};
  int currentVariant = -1;
  auto useVariant = [&](int v) {
    gl::Program& p = meshPrograms_[v];
    p.use();
    currentVariant = v;
    if (variantReady[v]) return;
    variantReady[v] = true;
    setMat4(p, "uViewProj", viewProj);
    setMat4(p, "uLightViewProj", lightViewProj);
    setVec3(p, "uLightDir", toLight);
    setVec3(p, "uLightColor", Vec3{lightColor.r, lightColor.g, lightColor.b} * intensity);
    glUniform3f(p.uniform("uSkyAmbient"), 0.36f, 0.42f, 0.52f);
    glUniform3f(p.uniform("uGroundAmbient"), 0.2f, 0.18f, 0.16f);
    setVec3(p, "uCameraPos", eye);
    setVec3(p, "uFogColor", linear(Vec3{horizon.r, horizon.g, horizon.b}));
    glUniform1f(p.uniform("uExposure"), exposure);
    glUniform1f(p.uniform("uShadowDistance"), shadowDistance);
    // One and a half texels off the surface: past the map's own stair steps.
    glUniform1f(p.uniform("uShadowNormalOffset"), shadowTexelWorld * 1.5f);
    glUniform1f(p.uniform("uFogDensity"), 1.0f / std::max(60.0f, cam->farClip * 0.45f));
    glUniform1f(p.uniform("uShadowOn"), shadowsOn ? 1.0f : 0.0f);
    glUniform1f(p.uniform("uShadowTexel"), 1.0f / shadowMapSize);
    glUniform1i(p.uniform("uShadow"), 0);
    glUniform1i(p.uniform("uBaseTex"), 1);
  };
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  GLuint boundTexture = 0;
  auto drawItem = [&](const Item& it) {
    int v = it.texture ? kTexturedVariant : it.grid > 0 ? kGridVariant : kPlainVariant;
    // A software renderer works out both sides of a branch, so the fade to
    // no shadow at shadowDistance_m does not spare the lookups beyond it:
    // what lies wholly there takes the variant without them.
    if (!shadowsOn || (spareFadedShadowLookups && it.nearest >= shadowDistance)) {
      v += kUnshadowed;
      ++stats.unshadowed;
    }
    if (v != currentVariant) useVariant(v);
    gl::Program& p = meshPrograms_[v];
    setMat4(p, "uModel", it.model);
    glUniformMatrix3fv(p.uniform("uNormalMat"), 1, GL_FALSE, it.normal);
    glUniform4f(p.uniform("uColor"), it.color.r, it.color.g, it.color.b, it.color.a);
    setVec3(p, "uEmission", it.emission);
    if (v == kGridVariant) glUniform1f(p.uniform("uGrid"), it.grid);
    glUniform1f(p.uniform("uSpecular"), it.specular);
    if (it.texture && it.texture != boundTexture) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, it.texture);
      glActiveTexture(GL_TEXTURE0);
      boundTexture = it.texture;
    }
    it.mesh->draw();
  };
  // Only what the camera can see, near to far: the depth test then rejects
  // the hidden parts of farther meshes before their lighting is worked out,
  // which is most of a software renderer's frame. Floors go last, as what
  // stands on them hides much of them.
  Frustum frustum(viewProj);
  visible_.clear();
  for (const Item& it : opaque_)
    if (frustum.mayShow(it.world)) visible_.push_back(&it);
  auto nearness = [&](const Item* it) { return isFloor(it->world) ? 1e30f : it->depth; };
  std::stable_sort(visible_.begin(), visible_.end(),
                   [&](const Item* a, const Item* b) { return nearness(a) < nearness(b); });
  for (const Item* it : visible_) drawItem(*it);
  stats.drawn = static_cast<int>(visible_.size());
  stats.culled = static_cast<int>(opaque_.size() - visible_.size());

  // The sky, after the meshes: the depth test leaves it only the pixels they did not cover.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  skyProgram_.use();
  setMat4(skyProgram_, "uInvViewProj", viewProj.inverse());
  setVec3(skyProgram_, "uCameraPos", eye);
  setColor3(skyProgram_, "uZenith", zenith);
  setColor3(skyProgram_, "uHorizon", horizon);
  setColor3(skyProgram_, "uGround", groundHaze);
  setVec3(skyProgram_, "uSunDir", toLight);
  setVec3(skyProgram_, "uSunColor", Vec3{lightColor.r, lightColor.g, lightColor.b} * intensity);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDepthFunc(GL_LESS);
  currentVariant = -1;

  // Translucent surfaces, far to near, over the opaque ones.
  std::sort(translucent_.begin(), translucent_.end(),
            [](const Item& a, const Item& b) { return a.depth > b.depth; });
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  for (const Item& it : translucent_) drawItem(it);
  stats.translucent = static_cast<int>(translucent_.size());

  drawWorldTexts(viewProj);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  target_.finish(largestHidden);
}

void SceneRenderer::drawWorldTexts(const Mat4& viewProj) {
  if (worldTexts_.empty()) return;
  quadProgram_.use();
  glUniform1i(quadProgram_.uniform("uTex"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(quadVao_);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -4.0f);
  for (const WorldText& wt : worldTexts_) {
    const Text& t = *wt.text;
    TextStyle style;
    // Drawn large and scaled down: the sign lies close under the camera.
    const float pxPerUnit = 2.0f;
    style.pixelSize = std::max(8.0f, t.fontSize * pxPerUnit);
    style.sizeScale = pxPerUnit;
    style.color = t.color;
    style.bold = t.bold;
    style.richText = t.richText;
    style.alignment = t.alignment;
    const TextCache::Entry* e = texts_.get(&t, t.text, style);
    if (!e) continue;
    // Fit the picture inside the rectangle, keeping its proportions.
    float k = std::min(wt.size.x / e->width, wt.size.y / e->height);
    Mat4 m = wt.model * Mat4::scaling({e->width * k, e->height * k, 1});
    setMat4(quadProgram_, "uMvp", viewProj * m);
    glUniform4f(quadProgram_.uniform("uTint"), 1, 1, 1, t.color.a);
    glBindTexture(GL_TEXTURE_2D, e->texture);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++stats.texts;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace qv
