// GLTexture: one OpenGL texture name made from a pixel block with one of the seven filter modes.
#pragma once

#include <GL/gl.h>

class RawImage;

// The mode that a request for mode 0 stands for.
extern int g_defaultFilterMode;

// Colour depth the textures are made for: 16 asks the driver for GL_RGB16 on mipmapped RGB textures.
int textureColourDepth();

class GLTexture {
public:
    // pixels must hold width x height pixels of format (GL_RGB, GL_RGBA, GL_ALPHA, GL_LUMINANCE) as bytes.
    // Modes: 1 nearest, 2 linear, 3-6 mipmapped (nearest/linear per level and between levels), 0 = default.
    GLTexture(const void* pixels, int width, int height, GLenum format, int filterMode);
    // From a loaded image: its pixels are converted to format when their depth differs, and an empty
    // image gives a texture name without an image (drawn untextured) instead of reading past a buffer.
    GLTexture(const RawImage& image, GLenum format, int filterMode);
    ~GLTexture();
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;

    GLuint name = 0;
    int width = 0;
    int height = 0;

private:
    void create(const void* pixels, int width, int height, GLenum format, int filterMode);
};

// Gives texture `name` an RGBA8 image of width x height with undefined texels, sampled nearest and clamped: a
// framebuffer's target whose texels are drawn back one per pixel. The bound texture is left as it was.
void defineTexelPerPixelTexture(GLuint name, int width, int height);

// Bytes per pixel of an upload format, 0 for formats the game does not use.
int bytesPerPixelOf(GLenum format);
