/*
 * Lets renderer code written for desktop OpenGL 3.3 run on WebGL 2: the lookup by name hands out
 * local wrappers for four entry points that OpenGL ES lacks or treats differently, and
 * emscripten's own functions for other names. Shader text passes through the source wrapper, which
 * rewrites its header on the way to the driver.
 */
#include "platform/web/WebGl.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <cstring>
#include <string>
#include <vector>

namespace kw::web {
namespace {

void shaderSource(GLuint shader, GLsizei count, const GLchar* const* sources, const GLint* lengths) {
  std::vector<std::string> texts;
  std::vector<const GLchar*> pointers;
  for (GLsizei i = 0; i < count; ++i) {
    std::string s = lengths && lengths[i] >= 0 ? std::string(sources[i], size_t(lengths[i])) : std::string(sources[i]);
    // Only the first piece can hold the version line, which GLSL ES wants at the very start.
    texts.push_back(i == 0 ? toEssl(s) : s);
  }
  // Pointers are taken once `texts` has stopped growing, since a reallocation would leave earlier
  // ones dangling.
  for (const std::string& t : texts) pointers.push_back(t.c_str());
  glShaderSource(shader, count, pointers.data(), nullptr);
}

// WebGL 2 takes a depth texture only with the type its sized format names.
void texImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                GLenum type, const void* pixels) {
  if (format == GL_DEPTH_COMPONENT) {
    if (internal == GL_DEPTH_COMPONENT16)
      type = GL_UNSIGNED_SHORT;
    else if (internal == GL_DEPTH_COMPONENT32F)
      type = GL_FLOAT;
    else {
      // Unsized and other depth formats end up here as 24-bit.
      internal = GL_DEPTH_COMPONENT24;
      type = GL_UNSIGNED_INT;
    }
  }
  glTexImage2D(target, level, internal, w, h, border, format, type, pixels);
}

void drawBuffer(GLenum buffer) { glDrawBuffers(1, &buffer); }
void clearDepth(double depth) { glClearDepthf(static_cast<GLfloat>(depth)); }

}  // namespace

std::string toEssl(const std::string& source) {
  static const std::string desktop = "#version 330 core";
  // Matches only at position 0; other text, ES shaders included, comes back unchanged.
  if (source.rfind(desktop, 0) != 0) return source;
  return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n" +
         source.substr(desktop.size());
}

void* glLookup(const char* name) {
  if (std::strcmp(name, "glShaderSource") == 0) return reinterpret_cast<void*>(&shaderSource);
  if (std::strcmp(name, "glTexImage2D") == 0) return reinterpret_cast<void*>(&texImage2D);
  if (std::strcmp(name, "glDrawBuffer") == 0) return reinterpret_cast<void*>(&drawBuffer);
  if (std::strcmp(name, "glClearDepth") == 0) return reinterpret_cast<void*>(&clearDepth);
  return emscripten_webgl_get_proc_address(name);
}

}  // namespace kw::web
