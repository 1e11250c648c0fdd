// GlCapabilityScope: one GL capability forced on or off for a scope and put back as the caller had it.
#pragma once

#include <GL/gl.h>

class GlCapabilityScope {
public:
    GlCapabilityScope(GLenum cap, bool on) : cap_(cap), was_(glIsEnabled(cap) == GL_TRUE), on_(on)
    {
        if (was_ != on_)
            on_ ? glEnable(cap_) : glDisable(cap_);
    }
    ~GlCapabilityScope()
    {
        if (was_ != on_)
            was_ ? glEnable(cap_) : glDisable(cap_);
    }
    GlCapabilityScope(const GlCapabilityScope&) = delete;
    GlCapabilityScope& operator=(const GlCapabilityScope&) = delete;

private:
    GLenum cap_;
    bool was_, on_;
};
