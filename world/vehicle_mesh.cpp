// Generates the vehicle shell (a lofted body with a raised cabin) and the wheel (a 48-sided tyre) once, and
// draws them with a placement basis in immediate mode.
#include "world/vehicle_mesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Flat tables: v holds 3 doubles per vertex, t holds 2 per vertex kept parallel to v, and n holds
// 3 per normal. vi and ni hold one entry per triangle corner and always grow together.
struct MeshBuild {
    std::vector<double> v, t, n;
    std::vector<int> vi, ni;

    // Adds the texture coordinates in the same step, so that vertex i's are at t[2i].
    int vertex(double x, double y, double z, double u, double w)
    {
        v.insert(v.end(), {x, y, z});
        t.insert(t.end(), {u, w});
        return static_cast<int>(v.size() / 3) - 1;
    }
    // Stores the unit normal; a zero vector is stored as zero.
    int normal(double x, double y, double z)
    {
        const double l = std::sqrt(x * x + y * y + z * z);
        if (l > 0)
            x /= l, y /= l, z /= l;
        n.insert(n.end(), {x, y, z});
        return static_cast<int>(n.size() / 3) - 1;
    }
    // A triangle turned so that its front (counter-clockwise) side faces `out`.
    void triFacing(int a, int b, int c, int na, int nb, int nc, const double out[3])
    {
        const double* p = &v[static_cast<std::size_t>(3 * a)];
        const double* q = &v[static_cast<std::size_t>(3 * b)];
        const double* r = &v[static_cast<std::size_t>(3 * c)];
        const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, w[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        // Cross product of the two edges. If it points away from out, swapping b and c (with their
        // normals) reverses the winding.
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0)
            tri(a, c, b, na, nc, nb);
        else
            tri(a, b, c, na, nb, nc);
    }
    void tri(int a, int b, int c, int na, int nb, int nc)
    {
        vi.insert(vi.end(), {a, b, c});
        ni.insert(ni.end(), {na, nb, nc});
    }

    // Grows the vertex and normal tables to the wanted sizes by giving corners that share an entry a copy of
    // their own: the shape and its shading stay the same, every entry stays in use.
    void splitTo(int vertices, int normals)
    {
        // Counts how many corners use each entry, then walks the corners in order. A corner whose
        // entry is shared by two or more gets its own copy appended, along with its texture pair
        // when parallel is given. This stops at target or when no shared corners remain, so a
        // table can end short of its target.
        auto split = [](std::vector<double>& table, int width, std::vector<int>& refs, int target, std::vector<double>* parallel) {
            std::vector<int> uses(table.size() / width, 0);
            for (int r : refs)
                ++uses[static_cast<std::size_t>(r)];
            for (std::size_t c = 0; static_cast<int>(table.size() / width) < target && c < refs.size(); ++c) {
                const int e = refs[c];
                if (uses[static_cast<std::size_t>(e)] < 2)
                    continue;
                --uses[static_cast<std::size_t>(e)];
                for (int k = 0; k < width; ++k)
                    table.push_back(table[static_cast<std::size_t>(e * width + k)]);
                if (parallel)
                    for (int k = 0; k < 2; ++k)
                        parallel->push_back((*parallel)[static_cast<std::size_t>(e * 2 + k)]);
                refs[c] = static_cast<int>(table.size() / width) - 1;
                uses.push_back(1);
            }
        };
        split(v, 3, vi, vertices, &t);
        split(n, 3, ni, normals, nullptr);
    }

    // These pointers point into the vectors, so they are valid only while this MeshBuild lives and
    // is not changed.
    MeshTables tables() const
    {
        MeshTables m;
        m.vertices = v.data();
        m.texCoords = t.data();
        m.normals = n.data();
        m.vertexIndices = vi.data();
        m.normalIndices = ni.data();
        m.vertexCount = static_cast<int>(v.size() / 3);
        m.normalCount = static_cast<int>(n.size() / 3);
        m.indexCount = static_cast<int>(vi.size());
        return m;
    }
};

constexpr double kPi = 3.14159265358979323846;

// Body: 22 cross-sections of 22 points along y (the body's length), each a rounded rectangle whose top rises
// into a cabin in the middle; both ends closed by flat caps. In model units, drawn at x8 after a shift of
// (0, -30, -45): 96 long, 51 wide, from 30 to 2 below the top of the box.
MeshBuild buildVehicle()
{
    constexpr int kSections = 22, kRing = 22;
    constexpr double kCentreY = 3.75, kHalfLength = 6.0, kBottom = 1.9;
    MeshBuild m;
    // Height of the top at length fraction s. Examples: s=0.5 gives cabin=1, ends=1, and a top of
    // 1.9+3.5=5.4; s=0 gives cabin=0, ends=0.7, and a top of 1.9+0.77=2.67.
    auto roofAt = [](double s) {
        // hood and boot 1.1 above the floor, cabin 3.5 between the sloped screens.
        auto ramp = [](double a, double b, double x) { return x <= a ? 0.0 : x >= b ? 1.0 : (x - a) / (b - a); };
        const double cabin = ramp(0.22, 0.38, s) * (1.0 - ramp(0.70, 0.82, s));
        const double ends = 1.0 - 0.3 * std::pow(std::fabs(2.0 * s - 1.0), 6.0);
        return kBottom + (1.1 + 2.4 * cabin) * ends;
    };
    auto point = [&](int sec, int k, double& x, double& y, double& z) {
        const double s = static_cast<double>(sec) / (kSections - 1);
        // y spans 3.75 ± 6, from -2.25 to 9.75.
        y = kCentreY + kHalfLength * (2.0 * s - 1.0);
        const double a = 2.0 * kPi * (k % kRing) / kRing;
        const double c = std::cos(a), sn = std::sin(a);
        // superellipse (exponent 4): a box with round edges
        const double cx = (c < 0 ? -1 : 1) * std::sqrt(std::fabs(c));
        const double sz = (sn < 0 ? -1 : 1) * std::sqrt(std::fabs(sn));
        // Narrows the body by up to 15% at the two ends.
        const double endTaper = 1.0 - 0.15 * std::pow(std::fabs(2.0 * s - 1.0), 4.0);
        const double top = roofAt(s);
        const double zc = (kBottom + top) * 0.5, hz = (top - kBottom) * 0.5;
        z = zc + hz * sz;
        const double upper = sz > 0 ? sz : 0.0;
        // Rises from 0 to 1 with the cabin's height; at s=0.5 the value (3.5−1.2)/2 is clamped to
        // 1, pinching the upper half-width by up to 30%.
        const double cabinPart = std::min(1.0, std::max(0.0, (top - kBottom - 1.2) / 2.0));
        const double half = 3.2 * endTaper * (1.0 - 0.3 * upper * upper * cabinPart);
        x = half * cx;
    };
    // Points from the section's centre line (x=0, mid height) to the surface point; it orients
    // triangles and normals.
    auto outward = [&](int sec, int k, double out[3]) {
        double x, y, z;
        point(sec, k, x, y, z);
        const double s = static_cast<double>(sec) / (kSections - 1);
        out[0] = x;
        out[1] = 0;
        out[2] = z - (kBottom + roofAt(s)) * 0.5;
    };
    int first = 0;
    std::vector<int> normalOf(static_cast<std::size_t>(kSections * kRing));
    // Each section has kRing+1 points: the last repeats point 0 but with u=1, so the texture does
    // not jump at the seam. at() depends on this stride.
    for (int sec = 0; sec < kSections; ++sec)
        for (int k = 0; k <= kRing; ++k) {
            double x, y, z;
            point(sec, k, x, y, z);
            const int idx = m.vertex(x, y, z, static_cast<double>(k) / kRing, static_cast<double>(sec) / (kSections - 1));
            if (sec == 0 && k == 0)
                first = idx;
        }
    // Smooth normals from the neighbouring points around the ring and along the body, turned outward.
    for (int sec = 0; sec < kSections; ++sec)
        for (int k = 0; k < kRing; ++k) {
            double ax, ay, az, bx, by, bz, cx, cy, cz, dx, dy, dz, o[3];
            point(sec, k + 1, ax, ay, az);
            point(sec, k + kRing - 1, bx, by, bz);
            // At the two end sections the clamped neighbour makes the along-body difference
            // one-sided.
            point(std::min(sec + 1, kSections - 1), k, cx, cy, cz);
            point(std::max(sec - 1, 0), k, dx, dy, dz);
            const double ux = ax - bx, uy = ay - by, uz = az - bz; // around the ring
            const double wx = cx - dx, wy = cy - dy, wz = cz - dz; // along the body
            double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
            outward(sec, k, o);
            if (nx * o[0] + ny * o[1] + nz * o[2] < 0)
                nx = -nx, ny = -ny, nz = -nz;
            normalOf[static_cast<std::size_t>(sec * kRing + k)] = m.normal(nx, ny, nz);
        }
    auto at = [&](int sec, int k) { return first + sec * (kRing + 1) + k; };
    // k % kRing gives the seam column the same normals as column 0.
    auto nrm = [&](int sec, int k) { return normalOf[static_cast<std::size_t>(sec * kRing + k % kRing)]; };
    for (int sec = 0; sec + 1 < kSections; ++sec)
        for (int k = 0; k < kRing; ++k) {
            const int a = at(sec, k), b = at(sec, k + 1), c = at(sec + 1, k + 1), d = at(sec + 1, k);
            double o[3];
            outward(sec, k, o);
            m.triFacing(a, c, b, nrm(sec, k), nrm(sec + 1, k + 1), nrm(sec, k + 1), o);
            m.triFacing(a, d, c, nrm(sec, k), nrm(sec + 1, k), nrm(sec + 1, k + 1), o);
        }
    // End caps: flat, fanned from the first point of the ring.
    const int back = m.normal(0, -1, 0), front = m.normal(0, 1, 0);
    const double toBack[3] = {0, -1, 0}, toFront[3] = {0, 1, 0};
    const int e = kSections - 1;
    // Fans kRing−2 triangles from point 0 of each end ring.
    for (int k = 1; k + 1 < kRing; ++k) {
        m.triFacing(at(0, 0), at(0, k + 1), at(0, k), back, back, back, toBack);
        m.triFacing(at(e, 0), at(e, k), at(e, k + 1), front, front, front, toFront);
    }
    // The tables hold 22×23 = 506 vertices and 22×22+2 = 486 normals before splitting.
    m.splitTo(901, 693);
    return m;
}

// Wheel: a 48-sided tyre about the x axis, radius 1.7 and width 1.1, closed by two hub discs.
MeshBuild buildWheel()
{
    constexpr int kSides = 48;
    constexpr double r = 1.7, hw = 0.55;
    MeshBuild m;
    std::vector<int> sideNormal;
    for (int k = 0; k < kSides; ++k) {
        const double a = 2.0 * kPi * k / kSides;
        // Tyre normals are radial in the y–z plane, one per side.
        sideNormal.push_back(m.normal(0, std::cos(a), std::sin(a)));
    }
    const int left = m.normal(-1, 0, 0), right = m.normal(1, 0, 0);
    int ring[2] = {0, 0};
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k <= kSides; ++k) {
            // u runs round the circle and v is the side (0 or 1).
            const double a = 2.0 * kPi * (k % kSides) / kSides; // the seam repeats the first point exactly
            const int idx = m.vertex(side ? hw : -hw, r * std::cos(a), r * std::sin(a), static_cast<double>(k) / kSides, side);
            if (k == 0)
                ring[side] = idx;
        }
    for (int k = 0; k < kSides; ++k) {
        const int a = ring[0] + k, b = ring[0] + k + 1, c = ring[1] + k + 1, d = ring[1] + k;
        const int na = sideNormal[static_cast<std::size_t>(k)], nb = sideNormal[static_cast<std::size_t>((k + 1) % kSides)];
        const double ang = 2.0 * kPi * (k + 0.5) / kSides;
        const double o[3] = {0, std::cos(ang), std::sin(ang)};
        // Corners on column k take normal na and those on k+1 take nb, so the tyre shades
        // smoothly.
        m.triFacing(a, b, c, na, nb, nb, o);
        m.triFacing(a, c, d, na, nb, na, o);
    }
    for (int side = 0; side < 2; ++side) {
        const double x = side ? hw : -hw;
        // Hub vertices are separate from the tyre rings, so they carry disc texture coordinates
        // and a flat normal.
        const int centre = m.vertex(x, 0, 0, 0.5, 0.5);
        std::vector<int> rim;
        for (int k = 0; k < kSides; ++k) {
            const double a = 2.0 * kPi * k / kSides;
            rim.push_back(m.vertex(x, r * std::cos(a), r * std::sin(a), 0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)));
        }
        const int nn = side ? right : left;
        for (int k = 0; k < kSides; ++k) {
            const int p = rim[static_cast<std::size_t>(k)], q = rim[static_cast<std::size_t>((k + 1) % kSides)];
            const double o[3] = {side ? 1.0 : -1.0, 0, 0};
            m.triFacing(centre, p, q, nn, nn, nn, o);
        }
    }
    // The tables hold 196 vertices and 50 normals before splitting.
    m.splitTo(210, 178);
    return m;
}

// Column-major matrix: c0, c1 and c2 are the basis columns and pos is the translation. It pushes
// the matrix stack, so every caller must pop it.
void placementMatrix(const float pos[3], const float c0[3], const float c1[3], const float c2[3])
{
    const float m[16] = {c0[0], c0[1], c0[2], 0, c1[0], c1[1], c1[2], 0, c2[0], c2[1], c2[2], 0, pos[0], pos[1], pos[2], 1};
    glPushMatrix();
    glMultMatrixf(m);
}

// glVertex emits with the current texture coordinate and normal, so those are set first. Each
// corner is drawn with white at alpha 0.5.
void drawTables(const MeshTables& t, GLuint texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1, 1, 1, 0.5f);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < t.indexCount; ++i) {
        const int v = t.vertexIndices[i], n = t.normalIndices[i];
        glTexCoord2f(static_cast<float>(t.texCoords[2 * v]), static_cast<float>(t.texCoords[2 * v + 1]));
        glNormal3f(static_cast<float>(t.normals[3 * n]), static_cast<float>(t.normals[3 * n + 1]), static_cast<float>(t.normals[3 * n + 2]));
        glVertex3f(static_cast<float>(t.vertices[3 * v]), static_cast<float>(t.vertices[3 * v + 1]), static_cast<float>(t.vertices[3 * v + 2]));
    }
    glEnd();
}

} // namespace

const MeshTables& vehicleTables()
{
    // Built once, on the first call; the build is kept static because the tables point into it.
    static const MeshBuild build = buildVehicle();
    static const MeshTables tables = build.tables();
    return tables;
}

const MeshTables& wheelTables()
{
    static const MeshBuild build = buildWheel();
    static const MeshTables tables = build.tables();
    return tables;
}

vehicle::vehicle() : tables(&vehicleTables()), indexCount(tables->indexCount) {}

void vehicle::draw(const float pos[3], const float c0[3], const float c1[3], const float c2[3]) const
{
    placementMatrix(pos, c0, c1, c2);
    // Vertices are scaled before the shift: model y from -2.25 to 9.75 becomes -18 to 78, then -48
    // to 48, and z from 1.9 to 5.4 becomes -29.8 to -1.8.
    glTranslatef(0, -30, -45);
    glScalef(8, 8, 8);
    drawTables(*tables, texture);
    glPopMatrix();
}

roue::roue() : tables(&wheelTables()), indexCount(tables->indexCount) {}

void roue::draw(const float pos[3], const float c0[3], const float c1[3], const float c2[3], float spin, float steer)
{
    // Spin adds up over calls, turning the wheel by spin degrees each draw. Vertices are spun
    // about x before being steered about -z.
    spinAngle += spin;
    placementMatrix(pos, c0, c1, c2);
    glTranslatef(0, 0, 10);
    glScalef(9, 9, 9);
    glRotatef(steer, 0, 0, -1);
    glRotatef(spinAngle, 1, 0, 0);
    drawTables(*tables, texture);
    glPopMatrix();
}
