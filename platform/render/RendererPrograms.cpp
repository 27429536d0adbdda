#include "platform/render/RendererGl.h"

namespace kw::rendergl {

// Each instance brings its placement, normal matrix, colour and whether it receives shadows,
// so identical meshes go in one draw call.
const char* const kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in mat3 aNormalMatrix;
layout(location = 9) in vec4 aColor;
layout(location = 10) in float aShadows;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vLight;
flat out vec4 vColor;
flat out float vShadows;
void main() {
  vec4 world = aModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = aNormalMatrix * aNormal;
  vLight = uLightViewProj * world;
  vColor = aColor;
  vShadows = aShadows;
  gl_Position = uViewProj * world;
}
)";

// Soft look: a wrapped diffuse term over a sky-tinted ambient, shadows that only darken
// what the sun reaches, and a light distance fog into the clear colour. The shadow filter is
// chosen when the program is built (see litFragmentSource): a software rasteriser runs every
// branch of a shader on every pixel, so a filter picked by a uniform paid for all of them.
const char* const kLitFragmentBody = R"(
in vec3 vNormal;
in vec3 vWorld;
in vec4 vLight;
flat in vec4 vColor;
flat in float vShadows;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
uniform sampler2DShadow uShadowMap;
uniform float uTexel;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec3 uFog;
out vec4 fragColor;
float shadowAt(vec3 p) {
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
#if SHADOW_TAPS == 1
  return texture(uShadowMap, vec3(p.xy, p.z - 0.0015));
#elif SHADOW_TAPS == 4
  // 2 x 2 filtered lookups half a texel off: a 3-texel edge in four
  vec2 h = vec2(0.5 * uTexel);
  return 0.25 * (texture(uShadowMap, vec3(p.xy + vec2(-h.x, -h.y), p.z - 0.0015)) +
                 texture(uShadowMap, vec3(p.xy + vec2(h.x, -h.y), p.z - 0.0015)) +
                 texture(uShadowMap, vec3(p.xy + vec2(-h.x, h.y), p.z - 0.0015)) +
                 texture(uShadowMap, vec3(p.xy + vec2(h.x, h.y), p.z - 0.0015)));
#else
  float s = 0.0;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      s += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uTexel, p.z - 0.0015));
  return s / 9.0;
#endif
}
void main() {
  vec3 n = normalize(vNormal);
  float ndl = dot(n, -uLightDir);
  float diffuse = clamp(ndl * 0.8 + 0.2, 0.0, 1.0);
  float lit = 1.0;
  if (vShadows > 0.5 && ndl > 0.0) {
    vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
    lit = mix(1.0, shadowAt(p), uShadowStrength * 2.0);
  }
  if (ndl <= 0.0) lit = 1.0 - uShadowStrength * 0.6;
  vec3 ambient = uAmbient * (0.85 + 0.15 * n.y);
  vec3 color = vColor.rgb * (ambient + uLightColor * diffuse * clamp(lit, 0.0, 1.0));
  float fog = smoothstep(uFog.x, uFog.y, distance(vWorld, uEye));
  fragColor = vec4(mix(color, uFogColor, fog * 0.6), vColor.a);
}
)";

const char* const kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 2) in mat4 aModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * aModel * vec4(aPosition, 1.0); }
)";

const char* const kDepthFragment = R"(#version 330 core
void main() {}
)";

// The still casters' depth written back into the live map where the moving ones were.
const char* const kRestoreDepthFragment = R"(#version 330 core
uniform highp sampler2D uTexture;
void main() { gl_FragDepth = texelFetch(uTexture, ivec2(gl_FragCoord.xy), 0).r; }
)";

const char* const kSpriteVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

const char* const kSpriteFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 c = texture(uTexture, vUv) * vColor;
  if (c.a <= 0.002) discard;
  fragColor = c;
}
)";

std::string litFragmentSource(int shadowTaps) {
  const int taps = shadowTaps >= 9 ? 9 : shadowTaps >= 4 ? 4 : 1;
  return std::string("#version 330 core\n#define SHADOW_TAPS ") + std::to_string(taps) + kLitFragmentBody;
}

namespace {

unsigned compile(GLenum kind, const char* source, std::string& error) {
  unsigned s = gl::CreateShader(kind);
  gl::ShaderSource(s, 1, &source, nullptr);
  gl::CompileShader(s);
  GLint ok = 0;
  gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl::GetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader: ") + log;
    gl::DeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

unsigned link(const char* vs, const char* fs, std::string& error) {
  unsigned v = compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  unsigned f = compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    gl::DeleteShader(v);
    return 0;
  }
  unsigned p = gl::CreateProgram();
  gl::AttachShader(p, v);
  gl::AttachShader(p, f);
  gl::LinkProgram(p);
  gl::DeleteShader(v);
  gl::DeleteShader(f);
  GLint ok = 0;
  gl::GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl::GetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shader link: ") + log;
    gl::DeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace kw::rendergl
