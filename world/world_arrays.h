// The world's vertex, texture-coordinate and lightmap-coordinate arrays, shared by every loaded map.
#pragma once

#include "core/vec3.h"
#include "platform/core/prefault.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// Growable array of float tuples. Entry k of the three world arrays belongs to the same face vertex; they
// hold the faces of the loaded map only and are released when it is unloaded or another map is loaded.
template <int N>
class FloatTupleArray {
public:
    explicit FloatTupleArray(std::size_t initialFloats) { data_.reserve(initialFloats); }
    void push(const float* v)
    {
        for (int i = 0; i < N; ++i)
            data_.push_back(v[i]);
    }
    // Makes room for `more` tuples at once, growing geometrically, so a load moves the array at most once.
    void reserveMore(std::size_t more)
    {
        const std::size_t need = data_.size() + more * N;
        if (need > data_.capacity()) {
            data_.reserve(std::max(need, 2 * data_.capacity()));
            // Filled right after, face by face: its pages mapped in one call rather than one fault each.
            prefaultForWrite(data_.data() + data_.size(), (data_.capacity() - data_.size()) * sizeof(float));
        }
    }
    // Empties the array and gives its memory back: a new map starts its faces at 0.
    void release() { std::vector<float>().swap(data_); }
    std::size_t count() const { return data_.size() / N; }
    std::size_t capacity() const { return data_.capacity(); }
    const float* data() const { return data_.data(); }
    const float* at(std::size_t k) const { return data_.data() + k * N; }
    float* at(std::size_t k) { return data_.data() + k * N; }

private:
    std::vector<float> data_;
};

class Vec3Array : public FloatTupleArray<3> {
public:
    Vec3Array() : FloatTupleArray<3>(12288) {}
    void push(const Vec3f& v) { FloatTupleArray<3>::push(&v.x); }
    Vec3f vertex(std::size_t k) const { const float* p = at(k); return {p[0], p[1], p[2]}; }
};

class Vec2Array : public FloatTupleArray<2> {
public:
    Vec2Array() : FloatTupleArray<2>(8192) {}
    void push(float s, float t) { const float v[2] = {s, t}; FloatTupleArray<2>::push(v); }
};

extern Vec3Array g_worldVertices;
extern Vec2Array g_worldTexCoords;
extern Vec2Array g_worldLightmapCoords;
