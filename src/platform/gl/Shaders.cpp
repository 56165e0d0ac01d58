#include "platform/gl/Shaders.h"

namespace qv::shaders {

// One set of shaders for both targets: the desktop's OpenGL 3.3 core and the
// browser's WebGL2 (GLSL ES 3.00). ES has no default float precision in
// fragment shaders and none at all for shadow samplers, so it names both;
// the rest of each shader is the common subset.
const char* kDesktopHeader = "#version 330 core";
const char* kBrowserHeader = "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;";

std::string versioned(const char* body, const char* header) {
  return std::string(header) + body;
}

std::string versioned(const char* body) {
#ifdef __EMSCRIPTEN__
  return versioned(body, kBrowserHeader);
#else
  return versioned(body, kDesktopHeader);
#endif
}

// Colours are authored in sRGB; the renderer hands the mesh shader linear
// ones (decoded once per draw on the CPU), lighting runs in linear light, a
// filmic curve rolls the highlights off instead of clipping them, and the
// result is encoded back to sRGB for display. The distance haze is mixed in
// after the curve, so far away the world meets the sky's own horizon colour.

const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;     // texture coordinates of models; 0 on the shapes
layout(location = 3) in vec3 aColor;  // vertex colours of models (linear); white on the shapes
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uShadowNormalOffset;  // metres along the normal for the shadow lookup
out vec3 vWorld;
out vec3 vNormal;
out vec4 vLight;
out vec2 vUV;
out vec3 vColor;
void main() {
  vUV = aUV;
  vColor = aColor;
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  // Looking the shadow up a little off the surface, along its normal, keeps
  // lit faces from shadowing themselves (acne) with only a small depth bias,
  // so contact shadows stay attached.
  vec3 n = normalize(vNormal);
  vLight = uLightViewProj * vec4(w.xyz + n * uShadowNormalOffset, 1.0);
  gl_Position = uViewProj * w;
}
)";

// Variants by defines rather than uniform switches: a software renderer runs
// both sides of a branch for every pixel, so a texture read or the floor
// grid behind a switch would cost every mesh that lacks it.
const char* kMeshFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vLight;
uniform vec4 uColor;        // linear colour, display alpha
uniform vec3 uEmission;     // linear
uniform vec3 uLightDir;     // toward the light
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform sampler2DShadow uShadow;
uniform float uShadowOn;
uniform float uShadowTexel;
uniform float uShadowDistance;  // metres from the camera where shadows have faded out
uniform vec3 uCameraPos;
uniform vec3 uFogColor;     // linear, after the tone curve: the sky at the horizon
uniform float uFogDensity;
uniform float uExposure;
#ifdef FLOOR_GRID
uniform float uGrid;        // strength of the floor grid
#endif
// Models: a base-colour texture (display values, made linear like the colours)
// and how glossy the surface is (1 = the shapes' usual highlight).
in vec2 vUV;
in vec3 vColor;
#ifdef BASE_TEXTURE
uniform sampler2D uBaseTex;
#endif
uniform float uSpecular;
out vec4 fragColor;

#ifndef NO_SHADOW
float shadowFactor(float ndl, float dist) {
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0) return 1.0;
  float bias = 0.0002 + 0.0006 * (1.0 - ndl);
  // Three taps on a triangle, each filtered over 2 x 2 texels by the
  // comparison sampler: a soft tent about three texels wide, no stair steps.
  // (Each tap is four reads on a software renderer: a fourth tap cost more
  // than all the rest of the lighting.)
  float z = p.z - bias;
  vec2 t = vec2(uShadowTexel);
  float s = texture(uShadow, vec3(p.xy + vec2(0.0, 0.8) * t, z));
  s += texture(uShadow, vec3(p.xy + vec2(0.7, -0.4) * t, z));
  s += texture(uShadow, vec3(p.xy + vec2(-0.7, -0.4) * t, z));
  // The shadowed area ends in a fade, not a line.
  return mix(s * (1.0 / 3.0), 1.0, smoothstep(uShadowDistance * 0.8, uShadowDistance, dist));
}
#endif

// A filmic curve (a fit of the ACES reference): a gentle toe, a long shoulder.
vec3 filmic(vec3 x) {
  x *= uExposure;
  return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// Linear light to sRGB by a fit of three square roots (within half a step of
// 8-bit output), far cheaper than pow() on a software renderer.
vec3 encodeSrgb(vec3 c) {
  vec3 s1 = sqrt(c);
  vec3 s2 = sqrt(s1);
  vec3 s3 = sqrt(s2);
  return clamp(0.585122381 * s1 + 0.783140355 * s2 - 0.368262736 * s3, 0.0, 1.0);
}

void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 base = uColor.rgb * vColor;
#ifdef BASE_TEXTURE
  vec3 t = texture(uBaseTex, vUV).rgb;
  base *= t * t;
#endif
#ifdef FLOOR_GRID
  if (n.y > 0.9) {
    // Faint 4 m bays on large floors: they show speed and direction.
    vec2 g = abs(fract(vWorld.xz / 4.0) - 0.5) * 4.0;
    float line = 1.0 - smoothstep(1.88, 1.96, max(g.x, g.y));
    vec2 c = floor(vWorld.xz / 4.0);
    float checker = mod(c.x + c.y, 2.0);
    base *= mix(1.0, 0.95 + 0.05 * checker, uGrid) * mix(1.0, 1.0 + 0.22 * (1.0 - line), uGrid);
  }
#endif
  vec3 toEye = uCameraPos - vWorld;
  float d = length(toEye);
  vec3 v = toEye / max(d, 0.0001);
  float ndl = max(dot(n, uLightDir), 0.0);
#ifdef NO_SHADOW
  float sh = 1.0;
#else
  float sh = uShadowOn > 0.5 && ndl > 0.0 ? shadowFactor(ndl, d) : 1.0;
#endif
  // Hemisphere ambient: sky light from above, warm ground bounce from below,
  // so faces turned from the sun are shaded, never black.
  vec3 amb = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  vec3 h = normalize(uLightDir + v);
  // The highlight's exponent 40 by multiplications: x^8, then x^32, then x^40.
  float x = max(dot(n, h), 0.0);
  float x8 = x * x;
  x8 *= x8;
  x8 *= x8;
  float x32 = x8 * x8;
  x32 *= x32;
  float specular = x32 * x8 * 0.18 * uSpecular * sh * step(0.0001, ndl);
  // A little rim light keeps dark shapes apart from a dark ground.
  float r = 1.0 - max(dot(n, v), 0.0);
  float rim = r * r * r * 0.08;
  vec3 col = base * (amb + uLightColor * ndl * sh) + uLightColor * specular + amb * rim + uEmission;
  float fog = 1.0 - exp(-(d * uFogDensity) * (d * uFogDensity));
  col = mix(filmic(max(col, vec3(0.0))), uFogColor, fog);
  fragColor = vec4(encodeSrgb(col), uColor.a);
}
)";

namespace {
// Made before the program table below, which is in this file too.
const std::string meshTextured = std::string("\n#define BASE_TEXTURE") + kMeshFragment;
const std::string meshGrid = std::string("\n#define FLOOR_GRID") + kMeshFragment;
const std::string meshUnshadowed = std::string("\n#define NO_SHADOW") + kMeshFragment;
const std::string meshTexturedUnshadowed = std::string("\n#define NO_SHADOW") + meshTextured;
const std::string meshGridUnshadowed = std::string("\n#define NO_SHADOW") + meshGrid;
}  // namespace
const char* kMeshTexturedFragment = meshTextured.c_str();
const char* kMeshGridFragment = meshGrid.c_str();
const char* kMeshUnshadowedFragment = meshUnshadowed.c_str();
const char* kMeshTexturedUnshadowedFragment = meshTexturedUnshadowed.c_str();
const char* kMeshGridUnshadowedFragment = meshGridUnshadowed.c_str();

const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * uModel * vec4(aPos, 1.0); }
)";

const char* kDepthFragment = R"(
void main() {}
)";

// The sky is what a software renderer shades most of when it shows much
// of it: every uncovered pixel. So the view ray comes interpolated from the
// vertices (on the far plane it is linear across the screen) and the curves
// are powers by multiplication, not pow(), which costs a logarithm and an
// exponential per pixel there.
const char* kSkyVertex = R"(
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
out vec3 vRay;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vRay = far.xyz / far.w - uCameraPos;
  // At the far plane: drawn after the meshes, only where none of them is.
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec3 vRay;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;       // toward the sun
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
  vec3 dir = normalize(vRay);
  float t = dir.y;
  // t^0.6 within 0.03 on 0..1: the zenith's blue deepens quickly above the horizon.
  float up = clamp(t, 0.0, 1.0);
  float rise = sqrt(up) * (0.8 + 0.2 * up);
  vec3 col = t >= 0.0 ? mix(uHorizon, uZenith, rise) : mix(uHorizon, uGround, clamp(-t * 6.0, 0.0, 1.0));
  // The sun's disc (s^1024) and its glow (s^12), by squaring.
  float s = max(dot(dir, uSunDir), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s12 = s8 * s4;
  float d = s8 * s8;
  d *= d;
  d *= d;
  d *= d;
  d *= d;
  d *= d;
  d *= d;
  col += uSunColor * (d * 1.5 + s12 * 0.12);
  fragColor = vec4(col, 1.0);
}
)";

// The edge-smoothing post filter over the finished 3D view: where the
// brightness changes across a few pixels, blend along the edge's direction.
const char* kPostVertex = R"(
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kPostFragment = R"(
uniform sampler2D uScene;
out vec4 fragColor;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
  // Five whole-pixel reads, the pixel and its four neighbours: a software
  // renderer fetches a pixel for a fraction of what a filtered read costs.
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(uScene, 0) - 1;
  vec3 m = texelFetch(uScene, p, 0).rgb;
  vec3 n = texelFetch(uScene, ivec2(p.x, min(p.y + 1, last.y)), 0).rgb;
  vec3 s = texelFetch(uScene, ivec2(p.x, max(p.y - 1, 0)), 0).rgb;
  vec3 e = texelFetch(uScene, ivec2(min(p.x + 1, last.x), p.y), 0).rgb;
  vec3 w = texelFetch(uScene, ivec2(max(p.x - 1, 0), p.y), 0).rgb;
  float lm = luma(m), ln = luma(n), ls = luma(s), le = luma(e), lw = luma(w);
  float lo = min(lm, min(min(ln, ls), min(le, lw)));
  float hi = max(lm, max(max(ln, ls), max(le, lw)));
  // Along an edge the brightness changes across it, not along it: blend
  // toward the pair of neighbours on the edge's line (which at a stair step
  // differ from the pixel), and a little toward all four.
  vec3 along = abs(ln - ls) > abs(le - lw) ? (e + w) * 0.5 : (n + s) * 0.5;
  vec3 mean = (n + s + e + w) * 0.25;
  vec3 target = mix(mean, along, 0.5);
  float k = smoothstep(0.04, 0.2, hi - lo) * 0.6;
  fragColor = vec4(mix(m, target, k), 1.0);
}
)";

const char* kQuadVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
uniform mat4 uMvp;
out vec2 vUV;
void main() {
  vUV = aUV;
  gl_Position = uMvp * vec4(aPos, 1.0);
}
)";

const char* kQuadFragment = R"(
in vec2 vUV;
uniform sampler2D uTex;
uniform vec4 uTint;
out vec4 fragColor;
void main() {
  vec4 c = texture(uTex, vUV) * uTint;
  if (c.a < 0.01) discard;
  fragColor = c;
}
)";

// UI: one batch of quads in pixels. Each vertex carries its rectangle's
// shape so panels, round buttons and pills get crisp anti-aliased edges at
// any size, and a clip rectangle for scroll views.
const char* kUIVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;   // pixels from the rectangle's centre
layout(location = 4) in vec4 aShape;   // kind, corner radius, half width, half height
layout(location = 5) in vec4 aClip;    // x0, y0, x1, y1 in pixels
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
out vec2 vLocal;
flat out vec4 vShape;
flat out vec4 vClip;
void main() {
  vUV = aUV;
  vColor = aColor;
  vLocal = aLocal;
  vShape = aShape;
  vClip = aClip;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One body, three variants by defines (a software renderer pays for both
// sides of a branch, so each variant carries only what its quads need):
//  - UI_TEXTURE: the shapes with a picture (texts, icons);
//  - neither: the shapes in plain colour, without the texture read (most of
//    the UI's pixels: panels, buttons, dimmers);
//  - UI_FLAT: plain unrotated rectangles whose clip the CPU already cut
//    them to: nothing but the colour, for the full-screen dimmers and panels.
const char* kUIFragment = R"(
in vec2 vUV;
in vec4 vColor;
in vec2 vLocal;
flat in vec4 vShape;
flat in vec4 vClip;
#ifdef UI_TEXTURE
uniform sampler2D uTex;
#endif
out vec4 fragColor;
void main() {
#ifdef UI_FLAT
  fragColor = vColor;
#else
  vec2 fc = gl_FragCoord.xy;
  if (fc.x < vClip.x || fc.y < vClip.y || fc.x > vClip.z || fc.y > vClip.w) discard;
  float cover = 1.0;
  int kind = int(vShape.x + 0.5);
  vec2 halfSize = vShape.zw;
  if (kind == 1) {
    // Rounded rectangle.
    float r = min(vShape.y, min(halfSize.x, halfSize.y));
    vec2 q = abs(vLocal) - (halfSize - vec2(r));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    cover = clamp(0.5 - d, 0.0, 1.0);
  } else if (kind == 2) {
    // Ellipse filling the rectangle.
    vec2 u = vLocal / max(halfSize, vec2(0.5));
    float d = (length(u) - 1.0) * min(halfSize.x, halfSize.y);
    cover = clamp(0.5 - d, 0.0, 1.0);
  }
#ifdef UI_TEXTURE
  vec4 c = texture(uTex, vUV) * vColor;
#else
  vec4 c = vColor;
#endif
  c.a *= cover;
  if (c.a <= 0.002) discard;
  fragColor = c;
#endif
}
)";

namespace {
const std::string uiTextured = std::string("\n#define UI_TEXTURE") + kUIFragment;
const std::string uiFlat = std::string("\n#define UI_FLAT") + kUIFragment;
}  // namespace
const char* kUITexturedFragment = uiTextured.c_str();
const char* kUIShapeFragment = kUIFragment;
const char* kUIFlatFragment = uiFlat.c_str();

const ProgramSource kPrograms[] = {
    {"mesh", kMeshVertex, kMeshFragment},
    {"mesh textured", kMeshVertex, kMeshTexturedFragment},
    {"mesh grid", kMeshVertex, kMeshGridFragment},
    {"mesh unshadowed", kMeshVertex, kMeshUnshadowedFragment},
    {"mesh textured unshadowed", kMeshVertex, kMeshTexturedUnshadowedFragment},
    {"mesh grid unshadowed", kMeshVertex, kMeshGridUnshadowedFragment},
    {"depth", kDepthVertex, kDepthFragment},
    {"sky", kSkyVertex, kSkyFragment},
    {"post", kPostVertex, kPostFragment},
    {"quad", kQuadVertex, kQuadFragment},
    {"ui", kUIVertex, kUITexturedFragment},
    {"ui shapes", kUIVertex, kUIShapeFragment},
    {"ui flat", kUIVertex, kUIFlatFragment},
};
const int kProgramCount = static_cast<int>(sizeof kPrograms / sizeof kPrograms[0]);

}  // namespace qv::shaders
