// The vehicle shell and wheel meshes: tables generated once by our own code, drawn in immediate mode.
#pragma once

#include <GL/gl.h>

#include <cstddef>

// Five tables of one mesh: per-vertex position and texture coordinate, the normals, and per-corner vertex
// and normal indices (three corners a triangle).
struct MeshTables {
    const double* vertices = nullptr;  // 3 per vertex
    const double* texCoords = nullptr; // 2 per vertex
    const double* normals = nullptr;   // 3 per normal
    const int* vertexIndices = nullptr;
    const int* normalIndices = nullptr;
    int vertexCount = 0, normalCount = 0, indexCount = 0;
};

// The shell: 901 vertices, 693 normals, 964 triangles.
const MeshTables& vehicleTables();
// The wheel: 210 vertices, 178 normals, 192 triangles.
const MeshTables& wheelTables();

class vehicle {
public:
    vehicle();
    virtual ~vehicle() = default;
    // Basis columns c0, c1, c2 (used as they are), placed at pos.
    void draw(const float pos[3], const float c0[3], const float c1[3], const float c2[3]) const;

    const MeshTables* tables;
    int indexCount;
    GLuint texture = 0;
};

class roue {
public:
    roue();
    virtual ~roue() = default;
    // Adds spin to spinAngle, then draws steered by steer degrees about -z and spun about x.
    void draw(const float pos[3], const float c0[3], const float c1[3], const float c2[3], float spin, float steer);

    const MeshTables* tables;
    int indexCount;
    GLuint texture = 0;
    float spinAngle = 0;
};
