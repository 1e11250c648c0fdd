// SpriteBatch drawing: a small shader program that sizes each point from its vertex and samples the texture the
// way the quads' corners laid it out, client-side arrays and one glDrawArrays of points.
#define GL_GLEXT_PROTOTYPES 1 // shader objects and point sprites (OpenGL 2.0)
#include "combat/sprite_batch.h"

#include "combat/quad_batch.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The width in pixels comes with the vertex, worked out once on the CPU for the viewport test anyway. Across a
// sprite the texture coordinate moves 1 / width per pixel, so the level of detail the rasterizer would derive
// per pixel block is one number per sprite: log2 of texels over pixels. Given with the vertex, it spares the
// per-pixel derivatives (about a tenth of this draw on a software rasterizer).
const char* const kVertexShader = "#version 120\n"
                                  "uniform float texelsAcross;\n"
                                  "varying float detail;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = ftransform();\n"
                                  "    gl_PointSize = gl_MultiTexCoord0.x;\n"
                                  "    detail = log2(texelsAcross / gl_PointSize);\n"
                                  "    gl_FrontColor = gl_Color;\n"
                                  "}\n";
// A quad's first corner (texture 0, 0) lies at the camera's right and below: its texture runs right to left and
// bottom to top across the screen, while the sprite coordinate runs left to right and top to bottom.
#define VT_SPRITE_COORD "vec2(1.0 - gl_PointCoord.x, 1.0 - gl_PointCoord.y)"
const char* const kFragmentShaderGivenDetail = "#version 120\n"
                                               "#extension GL_ARB_shader_texture_lod : require\n"
                                               "uniform sampler2D image;\n"
                                               "varying float detail;\n"
                                               "void main()\n"
                                               "{\n"
                                               "    gl_FragColor = gl_Color * texture2DLod(image, " VT_SPRITE_COORD ", detail);\n"
                                               "}\n";
// Where that extension is missing, the rasterizer derives the same level itself.
const char* const kFragmentShader = "#version 120\n"
                                    "uniform sampler2D image;\n"
                                    "varying float detail;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    gl_FragColor = gl_Color * texture2D(image, " VT_SPRITE_COORD ");\n"
                                    "}\n";
#undef VT_SPRITE_COORD

GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// One program for every batch (a player's own manager compiles nothing more). A context that does not share
// objects with the one that made it sees no such program, or another under that name, and gets its own.
GLuint g_program = 0;
GLint g_texelsAcross = -1;

bool near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

} // namespace

SpriteBatch::~SpriteBatch() = default; // the program belongs to the GL context, freed with it

bool SpriteBatch::ensureProgram()
{
    if (g_program && glIsProgram(g_program) && glGetUniformLocation(g_program, "texelsAcross") == g_texelsAcross) {
        program = g_program;
        return true;
    }
    if (programFailed)
        return false;
    programFailed = true; // until the program below links
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::atoi(version) < 2)
        return false;
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShaderGivenDetail);
    if (!fs)
        fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return false;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs); // kept alive by the program while attached
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteProgram(p);
        return false;
    }
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "image"), 0);
    glUseProgram(0);
    g_program = program = p;
    g_texelsAcross = glGetUniformLocation(p, "texelsAcross");
    programFailed = false;
    return true;
}

bool SpriteBatch::begin()
{
    vertices.clear();
    // The program replaces the fixed-function texturing, colour and fog; polygon offset moves quads, not points.
    GLint envMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    if (envMode != GL_MODULATE || glIsEnabled(GL_FOG) || glIsEnabled(GL_LIGHTING) ||
        glIsEnabled(GL_POLYGON_OFFSET_FILL) || !glIsEnabled(GL_TEXTURE_2D))
        return false;
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_VIEWPORT, viewport);
    const float* m = modelView;
    const float* p = projection;
    // A camera-facing quad is then a square of side 2 x size in eye space at one depth: rows of the model-view
    // rotation orthonormal, no projective row in it.
    const float rows[3][3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float dot = rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2];
            if (!near(dot, i == j ? 1.f : 0.f, 1e-4f))
                return false;
        }
    if (m[3] != 0.f || m[7] != 0.f || m[11] != 0.f || m[15] != 1.f)
        return false;
    // ... and the projection keeps it a square of one depth, with clip w from eye depth alone.
    if (p[1] != 0.f || p[2] != 0.f || p[3] != 0.f || p[4] != 0.f || p[6] != 0.f || p[7] != 0.f)
        return false;
    pixelsPerUnit = p[5] * viewport[3];
    if (!(pixelsPerUnit > 0.f) || !near(p[0] * viewport[2], pixelsPerUnit, 1e-4f * pixelsPerUnit))
        return false;
    float range[2] = {0.f, 0.f}, smoothRange[2] = {0.f, 0.f};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    glGetFloatv(GL_POINT_SIZE_RANGE, smoothRange);
    largestWidth = std::fmin(range[1], smoothRange[1]);
    return ensureProgram();
}

bool SpriteBatch::boundTextureFits()
{
    GLint red = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red);
    return red > 0;
}

bool SpriteBatch::add(const Vec3f& c, float size, float alpha)
{
    const float* m = modelView;
    const float* p = projection;
    const float ex = m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12];
    const float ey = m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13];
    const float ez = m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
    const float w = p[11] * ez + p[15];
    if (!(w > 0.f))
        return false;
    const float nx = (p[0] * ex + p[8] * ez + p[12]) / w;
    const float ny = (p[5] * ey + p[9] * ez + p[13]) / w;
    const float nz = (p[10] * ez + p[14]) / w;
    // A point is clipped whole by its centre; a pixel of margin keeps rounding on this side of the edge.
    const float wx = viewport[0] + (nx + 1.f) * 0.5f * viewport[2];
    const float wy = viewport[1] + (ny + 1.f) * 0.5f * viewport[3];
    if (!(std::fabs(nz) < 1.f) || wx < viewport[0] + 1.f || wx > viewport[0] + viewport[2] - 1.f ||
        wy < viewport[1] + 1.f || wy > viewport[1] + viewport[3] - 1.f)
        return false;
    const float width = size * pixelsPerUnit / w;
    if (!(width >= 2.f && width <= largestWidth))
        return false;
    vertices.push_back({width, 1.f, 1.f, 1.f, alpha, c.x, c.y, c.z});
    return true;
}

void SpriteBatch::flush()
{
    if (vertices.empty())
        return;
    glUseProgram(program);
    GLint across[2] = {0, 0};
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &across[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &across[1]);
    glUniform1f(g_texelsAcross, float(std::max(across[0], across[1])));
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    disableForeignVertexArrays();
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    const GLsizei stride = sizeof(Vertex);
    glTexCoordPointer(1, GL_FLOAT, stride, &vertices[0].width);
    glColorPointer(4, GL_FLOAT, stride, &vertices[0].r);
    glVertexPointer(3, GL_FLOAT, stride, &vertices[0].x);
    glDrawArrays(GL_POINTS, 0, GLsizei(vertices.size()));
    glPopClientAttrib();
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glUseProgram(0);
    const Vertex& last = vertices.back();
    glColor4f(last.r, last.g, last.b, last.a);
    vertices.clear();
}
