// Drawing into a texture: a framebuffer made for it, and a scope that draws into one and puts the caller's back.
#pragma once

#include <GL/gl.h>

// A new framebuffer drawing into level 0 of `texture`, or 0 when the GL cannot draw into it (then none is left
// behind). The caller's framebuffer bindings are left as they were.
GLuint framebufferDrawingInto(GLuint texture);

class GlFramebufferScope {
public:
    explicit GlFramebufferScope(GLuint framebuffer);
    ~GlFramebufferScope();
    GlFramebufferScope(const GlFramebufferScope&) = delete;
    GlFramebufferScope& operator=(const GlFramebufferScope&) = delete;

private:
    GLint draw_ = 0, read_ = 0;
};
