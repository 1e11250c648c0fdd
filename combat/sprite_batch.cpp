// SpriteBatch drawing: small shader programs that size each point from its vertex and sample the texture the way
// the quads' corners laid it out, client-side arrays and one glDrawArrays of points per mipmap level used.
#include "combat/sprite_batch.h"

#include "combat/gl_program.h"

#include "combat/quad_batch.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

namespace {

// The width in pixels comes with the vertex, worked out once on the CPU for the viewport test anyway.
const char* const kVertexShader = "#version 120\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = ftransform();\n"
                                  "    gl_PointSize = gl_MultiTexCoord0.x;\n"
                                  "    gl_FrontColor = gl_Color;\n"
                                  "}\n";
// The untrimmed drawing: whole squares as sprites. A quad's first corner (texture 0, 0) lies at the camera's right
// and below: its texture runs right to left and bottom to top across the screen, while the sprite coordinate runs
// left to right and top to bottom.
const char* const kFragmentShader = "#version 120\n"
                                    "uniform sampler2D spriteImage;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    gl_FragColor = gl_Color * texture2D(spriteImage, vec2(1.0) - gl_PointCoord);\n"
                                    "}\n";

// Trimmed squares go out as plain (not sprite) points a little wider than the square: the fragment stage cuts the
// square and its texture coordinates from the window position and the square's centre, as the sprite coordinate
// would give them. A software rasterizer sets up a plain point as a bare rectangle with constant inputs, about a
// third cheaper on the game thread than a sprite with its interpolated coordinate. A plain point of odd width is
// centred on the middle of the pixel holding its centre, one of even width on the nearest pixel corner; the
// narrower of the two that takes in every pixel centre inside the square is drawn, so the fragment stage is not
// run for much more than the square. The centre comes through the vertex stage as the rasterizer places the point.
const char* const kBoxVertexShader = "#version 120\n"
                                     "uniform vec4 viewportHalf;\n" // x, y, width / 2, height / 2
                                     "varying vec4 square;\n"       // centre x, y; 1 / whole width; half drawn width
                                     "void main()\n"
                                     "{\n"
                                     "    gl_Position = ftransform();\n"
                                     "    vec2 c = viewportHalf.xy + (gl_Position.xy / gl_Position.w + 1.0) * viewportHalf.zw;\n"
                                     "    float h = gl_MultiTexCoord0.z;\n"
                                     "    vec2 first = floor(c - h - 0.5) + 1.5;\n" // pixel centres inside
                                     "    vec2 last = ceil(c + h - 0.5) - 0.5;\n"
                                     "    vec2 odd = floor(c) + 0.5;\n"
                                     "    vec2 even = floor(c + 0.5);\n"
                                     "    vec2 oddReach = max(odd - first, last - odd);\n"
                                     "    vec2 evenReach = max(even - first, last - even) + 0.5;\n"
                                     "    float oddWidth = 2.0 * max(oddReach.x, oddReach.y) + 1.0;\n"
                                     "    float evenWidth = 2.0 * max(evenReach.x, evenReach.y);\n"
                                     "    gl_PointSize = max(1.0, min(oddWidth, evenWidth));\n"
                                     "    square = vec4(c, gl_MultiTexCoord0.yz);\n"
                                     "    gl_FrontColor = gl_Color;\n"
                                     "}\n";
// The sprite coordinate runs right and down from the square's top left corner, and the quad's texture right to left
// and bottom to top: s = 0.5 - dx / width, t = 0.5 + dy / width from the centre, whatever the trimming.
const char* const kBoxFragmentShader = "#version 120\n"
                                       "uniform sampler2D spriteImage;\n"
                                       "varying vec4 square;\n"
                                       "void main()\n"
                                       "{\n"
                                       "    vec2 d = gl_FragCoord.xy - square.xy;\n"
                                       "    if (abs(d.x) >= square.w || abs(d.y) >= square.w)\n"
                                       "        discard;\n"
                                       "    vec2 st = vec2(0.5 - d.x * square.z, 0.5 + d.y * square.z);\n"
                                       "    vec4 c = gl_Color * texture2D(spriteImage, st);\n"
                                       "    if (c.a == 0.0)\n"
                                       "        discard;\n"
                                       "    gl_FragColor = c;\n"
                                       "}\n";

// One program for every batch (a player's own manager compiles nothing more). A context that does not share
// objects with the one that made it sees no such program, or another under that name, and gets its own.
GLuint g_program = 0, g_boxProgram = 0;
GLint g_imageUniform = -1, g_viewportUniform = -1;

bool near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

} // namespace

SpriteBatch::~SpriteBatch() = default; // the program belongs to the GL context, freed with it

bool SpriteBatch::ensureProgram()
{
    if (g_program && glIsProgram(g_program) && glGetUniformLocation(g_program, "spriteImage") == g_imageUniform &&
        g_boxProgram && glIsProgram(g_boxProgram) && glGetUniformLocation(g_boxProgram, "viewportHalf") == g_viewportUniform) {
        program = g_program;
        boxProgram = g_boxProgram;
        return true;
    }
    if (programFailed)
        return false;
    programFailed = true; // until the programs below link
    if (!glslAvailable())
        return false;
    const GLuint p = linkGlslProgram(kVertexShader, kFragmentShader);
    const GLuint box = p ? linkGlslProgram(kBoxVertexShader, kBoxFragmentShader) : 0;
    if (!box) {
        glDeleteProgram(p);
        return false;
    }
    glUseProgram(p);
    g_imageUniform = glGetUniformLocation(p, "spriteImage");
    glUniform1i(g_imageUniform, 0);
    glUseProgram(box);
    glUniform1i(glGetUniformLocation(box, "spriteImage"), 0);
    g_viewportUniform = glGetUniformLocation(box, "viewportHalf");
    glUseProgram(0);
    g_program = program = p;
    g_boxProgram = boxProgram = box;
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
        glIsEnabled(GL_POLYGON_OFFSET_FILL) || glIsEnabled(GL_POINT_SMOOTH) || !glIsEnabled(GL_TEXTURE_2D))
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
    if (!(width >= 2.f && width + (trimClear ? 3.f : 0.f) <= largestWidth)) // a trimmed square's point is wider
        return false;
    vertices.push_back({width, width, 1.f / width, 0.f, 1.f, 1.f, 1.f, alpha, c.x, c.y, c.z, 0});
    return true;
}

int SpriteBatch::boundTextureLevels()
{
    GLint minFilter = 0, magFilter = 0, baseLevel = -1, maxLevel = 0;
    GLfloat bias = 1.f, unitBias = 1.f, minLod = 0.f, maxLod = 0.f;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &baseLevel);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &bias);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, &minLod);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &maxLod);
    glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &unitBias);
    if (minFilter != GL_LINEAR_MIPMAP_NEAREST || magFilter != GL_LINEAR || baseLevel != 0 || bias != 0.f ||
        unitBias != 0.f || minLod > 0.f || maxLod < 1000.f)
        return 0;
    int levels = 0;
    for (GLint width = 1; levels <= maxLevel && levels < kMaxLevels; ++levels) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, levels, GL_TEXTURE_WIDTH, &width);
        if (width == 0)
            break;
    }
    return levels;
}

float SpriteBatch::clearBorderScale(const uint8_t* alpha, int width, int height)
{
    // Bilinear filtering reads a texel for samples less than one texel from its centre: texel i of a row of
    // `width` reaches from (i - 0.5) / width to (i + 1.5) / width. A texel on the border would wrap round too.
    float half = 0.f;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (alpha[size_t(y) * size_t(width) + size_t(x)] == 0)
                continue;
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                return 1.f;
            half = std::max({half, std::fabs((x - 0.5f) / float(width) - 0.5f), std::fabs((x + 1.5f) / float(width) - 0.5f),
                             std::fabs((y - 0.5f) / float(height) - 0.5f), std::fabs((y + 1.5f) / float(height) - 0.5f)});
        }
    // A hair more than the reach, so that rounding in the rasterizer never cuts a lit pixel.
    return std::min(1.f, 2.f * half + 1.f / 256.f);
}

const SpriteBatch::TextureShape& SpriteBatch::boundTextureShape(int levels)
{
    GLint name = 0, width = 0, height = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    for (const TextureShape& s : shapes)
        if (s.name == GLuint(name) && s.width == width && s.height == height && s.levels == levels)
            return s;
    TextureShape shape;
    shape.name = GLuint(name), shape.width = width, shape.height = height, shape.levels = levels;
    // Without levels drawn one at a time GL may sample any of them: the widest shape of all is the one kept.
    const int measured = levels > 0 ? levels : kMaxLevels;
    std::vector<uint8_t> alpha;
    float widest = 0.f;
    for (int l = 0; l < measured; ++l) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0)
            break;
        alpha.assign(size_t(w) * size_t(h), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, l, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
        shape.scale[l] = clearBorderScale(alpha.data(), w, h);
        widest = std::max(widest, shape.scale[l]);
    }
    if (levels == 0)
        std::fill(std::begin(shape.scale), std::end(shape.scale), widest > 0.f ? widest : 1.f);
    if (shapes.size() >= kMaxShapes)
        shapes.erase(shapes.begin());
    shapes.push_back(shape);
    return shapes.back();
}

int SpriteBatch::levelFor(float width, float texelsAcross, int levels)
{
    // The rule for a nearest mipmap: level 0 up to a level of detail of 1/2, then ceil(detail + 1/2) - 1, the
    // last level at most. Magnified (detail 0 or below) it is level 0 through the magnifying filter, which is
    // the same linear filter here.
    const float detail = std::log2(texelsAcross / width);
    if (!(detail > 0.5f))
        return 0;
    return std::min(int(std::ceil(detail + 0.5f)) - 1, levels - 1);
}

void SpriteBatch::flush()
{
    if (vertices.empty())
        return;
    // Untrimmed (the bench's baseline), each square is a sprite filling its whole square.
    glUseProgram(trimClear ? boxProgram : program);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    if (trimClear)
        glUniform4f(g_viewportUniform, viewport[0], viewport[1], viewport[2] * 0.5f, viewport[3] * 0.5f);
    else
        glEnable(GL_POINT_SPRITE);
    pushBatchVertexArrays();
    const int perVertex = trimClear ? 3 : 1;
    auto draw = [perVertex](const Vertex* first, size_t count) {
        pointBatchArrays(perVertex, &first->drawnWidth, &first->r, &first->x, sizeof(Vertex));
        glDrawArrays(GL_POINTS, 0, GLsizei(count));
    };
    const int levels = boundTextureLevels();
    // Each sprite drawn only as wide as its image has texels that show (at the level it samples).
    const TextureShape* shape = trimClear ? &boundTextureShape(levels) : nullptr;
    auto trim = [&](Vertex* first, size_t count, int level) {
        const float scale = shape ? shape->scale[level] : 1.f;
        for (Vertex* v = first; v != first + count; ++v) {
            v->drawnWidth = v->width * scale;
            v->halfDrawn = 0.5f * v->drawnWidth;
        }
    };
    if (levels == 0) {
        trim(vertices.data(), vertices.size(), 0);
        draw(vertices.data(), vertices.size());
    } else {
        // A sprite's texture coordinate moves 1 / width per pixel, so the mipmap level the rasterizer would pick
        // per pixel block is one level for the whole sprite. Drawn in groups by level with that level as the
        // texture's only one and a plain linear filter, the rasterizer samples the same texels without working
        // out a level per pixel block (about a seventh of this draw on a software rasterizer).
        GLint width = 0, height = 0, maxLevel = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        const float texelsAcross = float(std::max(width, height));
        size_t start[kMaxLevels + 1] = {};
        for (Vertex& v : vertices) {
            v.level = levelFor(v.width, texelsAcross, levels);
            ++start[v.level + 1];
        }
        for (int l = 0; l < levels; ++l)
            start[l + 1] += start[l];
        byLevel.resize(vertices.size());
        size_t next[kMaxLevels];
        std::copy(start, start + kMaxLevels, next);
        for (const Vertex& v : vertices)
            byLevel[next[v.level]++] = v;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        for (int l = 0; l < levels; ++l) {
            if (start[l + 1] == start[l])
                continue;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, l);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, l);
            trim(&byLevel[start[l]], start[l + 1] - start[l], l);
            draw(&byLevel[start[l]], start[l + 1] - start[l]);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, maxLevel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    }
    glPopClientAttrib();
    if (!trimClear)
        glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glUseProgram(0);
    const Vertex& last = vertices.back();
    glColor4f(last.r, last.g, last.b, last.a);
    vertices.clear();
}
