// Framebuffer objects on the current context, the caller's bindings always put back.
#include "core/gl_framebuffer.h"

#include <GL/glext.h>

GlFramebufferScope::GlFramebufferScope(GLuint framebuffer)
{
    // Both targets are saved separately, because binding GL_FRAMEBUFFER below replaces both, and
    // the caller may have had different ones.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

GlFramebufferScope::~GlFramebufferScope()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_));
}

GLuint framebufferDrawingInto(GLuint texture)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    bool complete = false;
    {
        // The scope puts the caller's bindings back at the closing brace, before any delete.
        const GlFramebufferScope target(framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete) {
        // An incomplete framebuffer is deleted, so that only 0 comes back.
        glDeleteFramebuffers(1, &framebuffer);
        return 0;
    }
    return framebuffer;
}
