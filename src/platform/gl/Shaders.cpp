#include "platform/gl/Shaders.h"

namespace qv::shaders {

// One set of shaders for both targets: the desktop's OpenGL 3.3 core and the
// browser's WebGL2 (GLSL ES 3.00). ES has no default float precision in
// fragment shaders and none at all for shadow samplers, so it names both;
// the rest of each shader is the common subset.
#ifdef __EMSCRIPTEN__
#define QV_GLSL_HEADER "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;"
#else
#define QV_GLSL_HEADER "#version 330 core"
#endif

// Colours are authored as display values; the renderer hands the mesh shader
// linear ones (squared, once per draw rather than per pixel), lighting runs on
// those and a square root turns the result back for display: a gamma of 2
// for 2.2, a difference no one sees, at a fraction of the cost.

const char* kMeshVertex = QV_GLSL_HEADER R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;     // texture coordinates of models; 0 on the shapes
layout(location = 3) in vec3 aColor;  // vertex colours of models (linear); white on the shapes
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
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
  vLight = uLightViewProj * w;
  gl_Position = uViewProj * w;
}
)";

const char* kMeshFragment = QV_GLSL_HEADER R"(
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
uniform vec3 uCameraPos;
uniform vec3 uFogColor;     // linear
uniform float uFogDensity;
uniform float uGrid;        // strength of the floor grid, 0 = none
// Models: a base-colour texture (display values, made linear like the colours)
// and how glossy the surface is (1 = the shapes' usual highlight).
in vec2 vUV;
in vec3 vColor;
uniform sampler2D uBaseTex;
uniform float uBaseTexOn;
uniform float uSpecular;
out vec4 fragColor;

float shadowFactor(float ndl) {
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0) return 1.0;
  float bias = 0.0008 + 0.0015 * (1.0 - ndl);
  // Two taps, each filtered over 2 x 2 texels by the comparison sampler:
  // soft edges at a price a software renderer can pay.
  float s = texture(uShadow, vec3(p.xy + vec2(-0.5, -0.25) * uShadowTexel, p.z - bias));
  s += texture(uShadow, vec3(p.xy + vec2(0.5, 0.25) * uShadowTexel, p.z - bias));
  return s * 0.5;
}

void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 base = uColor.rgb * vColor;
  if (uBaseTexOn > 0.5) {
    vec3 t = texture(uBaseTex, vUV).rgb;
    base *= t * t;
  }
  if (uGrid > 0.0 && n.y > 0.9) {
    // Faint 4 m bays on large floors: they show speed and direction.
    vec2 g = abs(fract(vWorld.xz / 4.0) - 0.5) * 4.0;
    float line = 1.0 - smoothstep(1.88, 1.96, max(g.x, g.y));
    vec2 c = floor(vWorld.xz / 4.0);
    float checker = mod(c.x + c.y, 2.0);
    base *= mix(1.0, 0.95 + 0.05 * checker, uGrid) * mix(1.0, 1.0 + 0.22 * (1.0 - line), uGrid);
  }
  float ndl = max(dot(n, uLightDir), 0.0);
  float sh = uShadowOn > 0.5 ? shadowFactor(ndl) : 1.0;
  vec3 amb = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  vec3 v = normalize(uCameraPos - vWorld);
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
  float d = length(uCameraPos - vWorld);
  float fog = 1.0 - exp(-(d * uFogDensity) * (d * uFogDensity));
  col = mix(col, uFogColor, fog);
  fragColor = vec4(sqrt(max(col, vec3(0.0))), uColor.a);
}
)";

const char* kDepthVertex = QV_GLSL_HEADER R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * uModel * vec4(aPos, 1.0); }
)";

const char* kDepthFragment = QV_GLSL_HEADER R"(
void main() {}
)";

const char* kSkyVertex = QV_GLSL_HEADER R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  // At the far plane: drawn after the meshes, only where none of them is.
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = QV_GLSL_HEADER R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;       // toward the sun
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
  vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uCameraPos);
  float t = dir.y;
  vec3 col = t >= 0.0 ? mix(uHorizon, uZenith, pow(clamp(t, 0.0, 1.0), 0.6))
                      : mix(uHorizon, uGround, clamp(-t * 6.0, 0.0, 1.0));
  float s = max(dot(dir, uSunDir), 0.0);
  col += uSunColor * (pow(s, 900.0) * 1.5 + pow(s, 12.0) * 0.12);
  fragColor = vec4(col, 1.0);
}
)";

const char* kQuadVertex = QV_GLSL_HEADER R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
uniform mat4 uMvp;
out vec2 vUV;
void main() {
  vUV = aUV;
  gl_Position = uMvp * vec4(aPos, 1.0);
}
)";

const char* kQuadFragment = QV_GLSL_HEADER R"(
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
const char* kUIVertex = QV_GLSL_HEADER R"(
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

const char* kUIFragment = QV_GLSL_HEADER R"(
in vec2 vUV;
in vec4 vColor;
in vec2 vLocal;
flat in vec4 vShape;
flat in vec4 vClip;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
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
  vec4 c = texture(uTex, vUV) * vColor;
  c.a *= cover;
  if (c.a <= 0.002) discard;
  fragColor = c;
}
)";

}  // namespace qv::shaders
