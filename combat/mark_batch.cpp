// MarkBatch drawing: a small program that picks each quad's image by a third texture coordinate and modulates it
// by the vertex colour, client-side arrays and one glDrawArrays of triangles per run of one blending.
#include "combat/mark_batch.h"

#include "combat/gl_program.h"

#include "combat/quad_batch.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace {

const char* const kVertexShader = "#version 120\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = ftransform();\n"
                                  "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                                  "    gl_FrontColor = gl_Color;\n"
                                  "}\n";
// The image number is the same at every corner of a quad, so its interpolated value is that number.
const char* const kFragmentShader = "#version 120\n"
                                    "uniform sampler2D markImage0;\n"
                                    "uniform sampler2D markImage1;\n"
                                    "uniform sampler2D markImage2;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    vec2 st = gl_TexCoord[0].st;\n"
                                    "    float k = gl_TexCoord[0].p;\n"
                                    "    vec4 t = k < 0.5 ? texture2D(markImage0, st)\n"
                                    "                     : (k < 1.5 ? texture2D(markImage1, st) : texture2D(markImage2, st));\n"
                                    "    gl_FragColor = gl_Color * t;\n"
                                    "}\n";
const char* const kImageNames[MarkBatch::kImages] = {"markImage0", "markImage1", "markImage2"};

// One program for every manager; a context that does not share objects with the one that made it finds no such
// program (or another under that name) and builds its own.
GLuint g_program = 0;

} // namespace

bool MarkBatch::ensureProgram()
{
    if (g_program && glIsProgram(g_program) && glGetUniformLocation(g_program, kImageNames[0]) >= 0) {
        if (program != g_program) {
            program = g_program;
            for (int i = 0; i < kImages; ++i)
                imageUniforms[i] = glGetUniformLocation(program, kImageNames[i]);
        }
        return true;
    }
    if (programFailed)
        return false;
    programFailed = true; // until the program below links
    if (!glslAvailable())
        return false;
    const GLuint p = linkGlslProgram(kVertexShader, kFragmentShader);
    if (!p)
        return false;
    glUseProgram(p);
    for (int i = 0; i < kImages; ++i) {
        imageUniforms[i] = glGetUniformLocation(p, kImageNames[i]);
        glUniform1i(imageUniforms[i], i);
    }
    glUseProgram(0);
    g_program = program = p;
    programFailed = false;
    return true;
}

bool MarkBatch::begin()
{
    vertices.clear();
    imageCount = 0;
    lastTexture = 0;
    GLint envMode = 0, units = 1;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    if (envMode != GL_MODULATE || units < kImages || glIsEnabled(GL_FOG) || glIsEnabled(GL_LIGHTING) ||
        !glIsEnabled(GL_TEXTURE_2D) || !ensureProgram())
        return false;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &savedActive);
    for (int i = 0; i < kImages; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedBindings[i]);
    }
    glActiveTexture(GLenum(savedActive));
    return true;
}

void MarkBatch::add(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d, unsigned int texture,
                    const float colour[4], bool additiveBlend)
{
    if (!vertices.empty() && additiveBlend != additive)
        flush();
    int image = 0;
    while (image < imageCount && images[image] != texture)
        ++image;
    if (image == kImages) { // a fourth image: the quads so far go out with the three they use
        flush();
        image = 0;
    }
    if (image == imageCount)
        images[imageCount++] = texture;
    additive = additiveBlend;
    const Vec3f* corners[4] = {&a, &b, &c, &d};
    static const float tc[4][2] = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}};
    static const int order[6] = {0, 1, 2, 0, 2, 3}; // the two triangles of the fan a b c d
    for (int i : order)
        vertices.push_back({tc[i][0], tc[i][1], float(image), colour[0], colour[1], colour[2], colour[3],
                            corners[i]->x, corners[i]->y, corners[i]->z});
    lastTexture = texture;
    std::copy(colour, colour + 4, lastColour);
}

void MarkBatch::flush()
{
    if (vertices.empty()) {
        imageCount = 0;
        return;
    }
    glUseProgram(program);
    for (int i = 0; i < imageCount; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, images[i]);
    }
    glActiveTexture(GL_TEXTURE0);
    glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    pushBatchVertexArrays();
    pointBatchArrays(3, &vertices[0].s, &vertices[0].r, &vertices[0].x, sizeof(Vertex));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    glPopClientAttrib();
    glUseProgram(0);
    vertices.clear();
    imageCount = 0;
}

void MarkBatch::end()
{
    flush();
    for (int i = 1; i < kImages; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, GLuint(savedBindings[i]));
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, lastTexture ? lastTexture : GLuint(savedBindings[0]));
    glActiveTexture(GLenum(savedActive));
    if (lastTexture) // the colour arrays leave the current colour undefined
        glColor4fv(lastColour);
}
