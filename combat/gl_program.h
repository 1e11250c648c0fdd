// GLSL programs of the effects' batches: a vertex and a fragment source compiled and linked into one program.
#pragma once

#include <GL/gl.h>

// The linked program, or 0 when a source does not compile or the two do not link (nothing is left behind then).
GLuint linkGlslProgram(const char* vertexSource, const char* fragmentSource);
// Whether the current context offers GLSL programs (OpenGL 2 or later).
bool glslAvailable();
