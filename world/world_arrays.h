// The world's vertex, texture-coordinate and lightmap-coordinate arrays, shared by every loaded map.
#pragma once

#include "core/vec3.h"
#include "platform/core/prefault.h"

#include <algorithm>
#include <cstddef>
#include <memory>

// Growable array of float tuples. Entry k of the three world arrays belongs to the same face vertex; they
// hold the faces of the loaded map only and are released when it is unloaded or another map is loaded.
template <int N>
class FloatTupleArray {
public:
    explicit FloatTupleArray(std::size_t initialFloats) { grow(initialFloats); }
    void push(const float* v) { std::copy(v, v + N, append(1)); }
    // Room for `count` more tuples at the end, returned unwritten: the caller writes every float of them.
    float* append(std::size_t count)
    {
        const std::size_t need = size_ + count * N;
        if (need > capacity_)
            grow(std::max(need, 2 * capacity_));
        float* at = data_.get() + size_;
        size_ = need;
        return at;
    }
    // Makes room for `more` tuples at once, growing geometrically, so a load moves the array at most once.
    void reserveMore(std::size_t more)
    {
        const std::size_t need = size_ + more * N;
        if (need > capacity_) {
            grow(std::max(need, 2 * capacity_));
            // Filled right after, face by face: its pages mapped in one call rather than one fault each.
            prefaultForWrite(data_.get() + size_, (capacity_ - size_) * sizeof(float));
        }
    }
    // Empties the array and gives its memory back: a new map starts its faces at 0.
    void release()
    {
        data_.reset();
        size_ = capacity_ = 0;
    }
    std::size_t count() const { return size_ / N; }
    std::size_t capacity() const { return capacity_; }
    const float* data() const { return data_.get(); }
    const float* at(std::size_t k) const { return data_.get() + k * N; }
    float* at(std::size_t k) { return data_.get() + k * N; }

private:
    // Storage that is not zero-filled first: every float is written before it is read.
    void grow(std::size_t floats)
    {
        std::unique_ptr<float[]> bigger(new float[floats]);
        if (size_)
            std::copy(data_.get(), data_.get() + size_, bigger.get());
        data_ = std::move(bigger);
        capacity_ = floats;
    }
    std::unique_ptr<float[]> data_;
    std::size_t size_ = 0, capacity_ = 0; // in floats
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
