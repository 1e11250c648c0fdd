// GLTexture upload with the game's filter-mode table; RGB textures follow the configured colour depth.
#include "core/gl_texture.h"

#include "core/config_settings.h"
#include "core/raw_image.h"

#include <GL/glext.h>

#include <vector>

// 6 selects GL_LINEAR_MIPMAP_LINEAR from the table in create.
int g_defaultFilterMode = 6;

int textureColourDepth()
{
    return g_settings.colourDepth;
}

int bytesPerPixelOf(GLenum format)
{
    switch (format) {
    case GL_RGBA:
        return 4;
    case GL_RGB:
        return 3;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_ALPHA:
    case GL_LUMINANCE:
        return 1;
    default:
        // An unknown format gives 0, which the RawImage constructor treats as nothing to upload.
        return 0;
    }
}

GLTexture::GLTexture(const void* pixels, int w, int h, GLenum format, int filterMode)
{
    create(pixels, w, h, format, filterMode);
}

GLTexture::GLTexture(const RawImage& image, GLenum format, int filterMode)
{
    const int want = bytesPerPixelOf(format);
    const int have = image.bytesPerPixel();
    // The count is computed in size_t, so a large width times height does not overflow int.
    const size_t count = static_cast<size_t>(image.width) * image.height;
    // In this case create still makes a name and sets its parameters, but uploads no image and
    // sets no width or height.
    if (image.empty() || want == 0 || image.pixels.size() < count * have) {
        create(nullptr, 0, 0, format, filterMode);
        return;
    }
    if (want == have) {
        create(image.pixels.data(), image.width, image.height, format, filterMode);
        return;
    }
    // A 24-bit file asked for as RGBA (or the reverse) is converted rather than over-read.
    std::vector<uint8_t> converted(count * want);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = image.pixels.data() + i * have;
        uint8_t* d = converted.data() + i * want;
        // Sources of one or two bytes per pixel use their first byte for all three colour
        // channels.
        uint8_t r = s[0], g = have >= 3 ? s[1] : s[0], b = have >= 3 ? s[2] : s[0];
        // Only a four-byte source carries alpha; every other source comes out opaque at 255.
        uint8_t a = have == 4 ? s[3] : 255;
        if (want == 4) {
            d[0] = r, d[1] = g, d[2] = b, d[3] = a;
        } else if (want == 3) {
            d[0] = r, d[1] = g, d[2] = b;
        } else if (want == 2) {
            d[0] = r, d[1] = a;
        } else {
            d[0] = format == GL_ALPHA && have == 4 ? a : r; // a grey level stands for coverage
        }
    }
    create(converted.data(), image.width, image.height, format, filterMode);
}

void GLTexture::create(const void* pixels, int w, int h, GLenum format, int filterMode)
{
    // Modes outside 1..6, 0 included, fall back: 0 becomes 6.
    if (filterMode < 1 || filterMode > 6)
        filterMode = g_defaultFilterMode;
    // Entry 0 is never used, because valid modes start at 1.
    static const GLint minFilters[7] = {0, GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                        GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Alignment is 1 because rows are tightly packed: an RGB row 5 pixels wide is 15 bytes, not a
    // multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilters[filterMode]);
    // Only mode 1 magnifies with GL_NEAREST; every other mode uses GL_LINEAR.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filterMode == 1 ? GL_NEAREST : GL_LINEAR);
    // The name and its parameters exist even when there is nothing to upload.
    if (!pixels || w <= 0 || h <= 0)
        return;
    width = w;
    height = h;
    if (filterMode >= 3) {
        GLint internal = static_cast<GLint>(format);
        // RGB is stored at 16 bits only on this mipmapped path, and only when the configured
        // colour depth is 16.
        if (format == GL_RGB && textureColourDepth() == 16)
            internal = GL_RGB16;
        // The GL makes the smaller levels from level 0 as it takes it (any size, no rescaling on the CPU).
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    } else {
        // 4 is the older component-count form of an RGBA internal format.
        const GLint internal = format == GL_RGBA ? 4 : static_cast<GLint>(format);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    }
}

GLTexture::~GLTexture()
{
    // Only a name the GL made here, never 0, is deleted.
    if (name != 0)
        glDeleteTextures(1, &name);
}

void defineTexelPerPixelTexture(GLuint name, int width, int height)
{
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, name);
    // Null data allocates storage without uploading anything. Nearest filtering and clamping then
    // let each texel map exactly to one pixel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The caller's 2D texture binding, read above, is put back.
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}
