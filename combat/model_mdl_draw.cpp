// Drawing of Model_MDL with OpenGL: texture upload, light, shading, reflective coordinates and the
// triangle commands of each body part.
#include "combat/model_mdl.h"
#include "combat/quad_batch.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Per-submodel scratch of the drawing code (main thread only).
Vec3f g_verts[kMaxVerts];
Vec3f g_light[kMaxVerts];
int g_chrome[kMaxVerts][2];

int16_t at16(const std::vector<uint8_t>& f, size_t at) { return int16_t(f[at] | (f[at + 1] << 8)); }

struct DrawVertex {
    float s = 0, t = 0;
    float r = 1, g = 1, b = 1, a = 1;
    float x = 0, y = 0, z = 0;
};
std::vector<DrawVertex> g_command;
std::vector<std::vector<DrawVertex>> g_byTexture;

// The triangles GL makes of a strip (every other one turned to keep the winding) or of a fan.
void appendTriangles(const std::vector<DrawVertex>& c, bool strip, std::vector<DrawVertex>& out)
{
    for (size_t k = 0; k + 2 < c.size(); ++k) {
        if (!strip) {
            out.insert(out.end(), {c[0], c[k + 1], c[k + 2]});
        } else if (k % 2 == 0) {
            out.insert(out.end(), {c[k], c[k + 1], c[k + 2]});
        } else {
            out.insert(out.end(), {c[k + 1], c[k], c[k + 2]});
        }
    }
}

// Draws with the client arrays a batch pushes (pushBatchVertexArrays), which the caller pops.
void drawTriangles(const std::vector<DrawVertex>& v)
{
    pointBatchArrays(2, &v[0].s, &v[0].r, &v[0].x, sizeof(DrawVertex));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
}

} // namespace

unsigned uploadGlTexture(const RgbaImage& image)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                      image.pixels.data());
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return name;
}

void Model_MDL::prepareLight()
{
    // The model turns by its yaw in the GL, outside its bones: the light turned back by that yaw stays fixed
    // in the world. Turned by the hand's rotation as well, it followed the arms' pose, and a player aiming
    // at the viewer showed an unlit front.
    const float a = std::fmod(angles.y, 360.f) / 360.f * 6.28f;
    lightVector = {100 * std::cos(a) + 20, 100 * std::sin(a) + 20, -60};
    for (size_t i = 0; i < data_->bones.size(); ++i)
        boneLight[i] = rotateByTransposed(boneTransforms[i], lightVector);
}

void Model_MDL::drawPlayer(int mode, int)
{
    ++drawCounter;
    if (!data_ || data_->bodyParts.empty())
        return;
    if (mode != 0) {
        glPushMatrix();
        glTranslatef(origin.x, origin.y, origin.z);
        glRotatef(3 * angles.z - angles.y, 0, 0, 1);
    }
    if (mode == 0 || mode == 2 || mode == 5) {
        for (int layer = 0; layer < (kind == 1 ? 1 : 2); ++layer) {
            currentSequence = layerSequence[layer];
            currentFrame = layerFrame[layer];
            poseLayer(layer, mode);
        }
        prepareLight();
    }
    if (mode == 0)
        return;
    if (mode != 5)
        drawBodyParts();
    glPopMatrix();
}

void Model_MDL::drawPosed()
{
    if (!data_ || data_->bodyParts.empty())
        return;
    glPushMatrix();
    glTranslatef(origin.x, origin.y, origin.z);
    glRotatef(3 * angles.z - angles.y, 0, 0, 1);
    drawBodyParts();
    glPopMatrix();
}

void Model_MDL::draw()
{
    ++drawCounter;
    if (!data_ || data_->bodyParts.empty())
        return;
    glPushMatrix();
    glTranslatef(origin.x, origin.y, origin.z);
    if (!droitier) {
        glScalef(1, -1, 1);
        glCullFace(GL_BACK);
    }
    glRotatef(angles.y, 0, 0, 1);
    glRotatef(angles.x, 0, 1, 0);
    glRotatef(angles.z, 1, 0, 0);
    poseBones();
    prepareLight();
    drawBodyParts();
    glColor4f(1, 1, 1, 1);
    glCullFace(GL_FRONT);
    glPopMatrix();
}

void Model_MDL::drawBodyParts()
{
    const StudioData& d = *data_;
    const int family = (skinFamily != 0 && skinFamily < d.skinFamilies) ? skinFamily : 0;
    const int16_t* skins = d.skinTable.data() + size_t(family) * size_t(d.skinRefs);
    // The triangles of every mesh, gathered by texture: a handful of draws per model instead of one for each
    // of its small meshes (each draw costs the GL far more than its few triangles).
    if (g_byTexture.size() < d.textures.size())
        g_byTexture.resize(d.textures.size());
    for (auto& list : g_byTexture)
        list.clear();
    for (const StudioBodyPart& part : d.bodyParts) {
        const int n = int(part.submodels.size());
        const int index = ((bodyNumber / part.base) % n + n) % n;
        const StudioSubmodel& sm = part.submodels[size_t(index)];
        for (int v = 0; v < sm.vertCount; ++v) {
            const int bone = d.vertexBone(sm, v);
            g_verts[v] = deform(bone, transformPoint(boneTransforms[bone], d.vertex(sm, v)), false);
        }
        // Light values, mesh after mesh over the submodel's normals.
        size_t nIndex = 0;
        for (const StudioMesh& mesh : sm.meshes) {
            const StudioTexture& tex = d.textures[size_t(skins[mesh.skinRef])];
            for (int k = 0; k < mesh.normalCount; ++k, ++nIndex) {
                const int bone = d.normalBone(sm, int(nIndex));
                const Vec3f normal = d.normal(sm, int(nIndex));
                float illum;
                if (tex.flags & 1) {
                    illum = 32 + 0.8f * 192;
                } else {
                    float lc = std::min(1.f, normal.dot(boneLight[bone]));
                    const float r = std::max(1.f, lightWrap);
                    lc = (lc + r - 1) / r;
                    illum = 32 + 192;
                    if (lc > 0)
                        illum -= 192 * lc;
                    illum = std::max(0.f, illum);
                }
                const float l = std::min(255.f, illum) / 255.f;
                g_light[nIndex] = {l, l, l};
                if (tex.flags & 2) {
                    if (reflectionAge[bone] != drawCounter) {
                        Vec3f bonePos{boneTransforms[bone].m[0][3], boneTransforms[bone].m[1][3],
                                      boneTransforms[bone].m[2][3]};
                        Vec3f dir = bonePos - origin;
                        dir.normalize();
                        Vec3f up = dir.cross(viewRight);
                        up.normalize();
                        Vec3f right = dir.cross(up);
                        right.normalize();
                        reflectionUp[bone] = rotateByTransposed(boneTransforms[bone], up);
                        reflectionRight[bone] = rotateByTransposed(boneTransforms[bone], right);
                        reflectionAge[bone] = drawCounter;
                    }
                    g_chrome[nIndex][0] = int((normal.dot(reflectionRight[bone]) + 1) * 32);
                    g_chrome[nIndex][1] = int((normal.dot(reflectionUp[bone]) + 1) * 32);
                }
            }
        }
        for (const StudioMesh& mesh : sm.meshes) {
            const size_t texture = size_t(skins[mesh.skinRef]);
            const StudioTexture& tex = d.textures[texture];
            const float sw = 1.f / float(tex.width), th = 1.f / float(tex.height);
            std::vector<DrawVertex>& out = g_byTexture[texture];
            size_t at = mesh.commandOffset;
            for (int count = at16(d.file, at); count != 0; count = at16(d.file, at)) {
                at += 2;
                g_command.clear();
                for (int k = std::abs(count); k > 0; --k, at += 8) {
                    const int vi = at16(d.file, at), ni = at16(d.file, at + 2);
                    DrawVertex v;
                    if (tex.flags & 2)
                        v.s = g_chrome[ni][0] * sw, v.t = g_chrome[ni][1] * th;
                    else
                        v.s = at16(d.file, at + 4) * sw, v.t = at16(d.file, at + 6) * th;
                    v.r = g_light[ni].x, v.g = g_light[ni].y, v.b = g_light[ni].z;
                    v.x = g_verts[vi].x, v.y = g_verts[vi].y, v.z = g_verts[vi].z;
                    g_command.push_back(v);
                }
                appendTriangles(g_command, count > 0, out);
            }
        }
    }
    // One draw per texture, the glowing (additive) ones last: they write no depth, so an opaque part drawn
    // after them would cover their light. The client array state is pushed once for the model.
    const DrawVertex* last = nullptr;
    for (const auto& list : g_byTexture)
        if (!list.empty())
            last = &list.back();
    if (!last)
        return;
    pushBatchVertexArrays();
    for (const bool additivePass : {false, true})
        for (size_t texture = 0; texture < d.textures.size(); ++texture) {
            const StudioTexture& tex = d.textures[texture];
            const bool additive = tex.flags & 0x20;
            if (additive != additivePass || g_byTexture[texture].empty())
                continue;
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, tex.glName);
            if (additive) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                glDepthMask(GL_FALSE);
            }
            drawTriangles(g_byTexture[texture]);
            if (additive) {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            }
        }
    glPopClientAttrib();
    // The colour array leaves the current colour undefined: a vertex's, as the begin/end drawing left it.
    glColor4f(last->r, last->g, last->b, last->a);
}
