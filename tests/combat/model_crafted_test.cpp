// Crafted studio models whose cost once grew faster than their size: submodels sharing one vertex block
// (memory held by the loader, counted by this binary's allocator) and meshes starting along one long
// triangle-command chain (bytes of commands the load reads, and the draw it would need).
#include "combat/model_mdl.h"
#include "core/exceptions.h"
#include "tools/mkdata/models/model_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
std::atomic<size_t> g_liveBytes{0};
std::atomic<size_t> g_peakBytes{0};
} // namespace

// Every allocation of this test binary is counted, so a test can read the peak the loader reached.
void* operator new(std::size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    const size_t live = g_liveBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    size_t peak = g_peakBytes.load();
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void operator delete(void* p) noexcept
{
    if (!p)
        return;
    g_liveBytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Highest heap the call held above what was held before it.
template <class F> size_t peakHeapOf(F&& f)
{
    const size_t before = g_liveBytes.load();
    g_peakBytes.store(before);
    f();
    return g_peakBytes.load() - before;
}

ErrorKind refusal(const std::vector<uint8_t>& bytes)
{
    try {
        parseStudioModel(bytes.data(), bytes.size());
    } catch (const basic_exception& e) {
        return e.kind();
    }
    return ErrorKind::Other;
}

} // namespace

TEST(ModelCrafted, SubmodelsSharingOneVertexBlockShareItsBytes)
{
    const std::vector<uint8_t> bytes = studio::sharedBlockModel(10000);
    std::shared_ptr<StudioData> d;
    const size_t peak = peakHeapOf([&] { d = parseStudioModel(bytes.data(), bytes.size()); });
    std::printf("file %zu bytes, loader peak %zu bytes (%.2f x the file)\n", bytes.size(), peak,
                double(peak) / double(bytes.size()));
    // A copy of 2,048 vertices and normals for each record held 480 times the file.
    EXPECT_LE(peak, 16 * bytes.size() + (64u << 20));
    EXPECT_LE(peak, 4 * bytes.size());

    ASSERT_EQ(d->bodyParts.size(), 1u);
    const auto& subs = d->bodyParts[0].submodels;
    ASSERT_EQ(subs.size(), 10000u);
    EXPECT_EQ(subs.back().vertCount, 2048);
    const Vec3f first = d->vertex(subs.front(), 2047), last = d->vertex(subs.back(), 2047);
    EXPECT_EQ(first.x, float(2047 % 7));
    EXPECT_EQ(last.y, first.y);
    EXPECT_EQ(last.z, float(2047 % 13));
    EXPECT_EQ(d->normal(subs.back(), 5).z, 1.f);
}

TEST(ModelCrafted, MeshesStartingAlongOneChainReadItOnce)
{
    for (int strips : {1000, 4000, 16000}) {
        SCOPED_TRACE(strips);
        const std::vector<uint8_t> bytes = studio::chainedMeshModel(strips, false);
        std::shared_ptr<StudioData> d = parseStudioModel(bytes.data(), bytes.size());
        ASSERT_EQ(d->bodyParts[0].submodels.size(), size_t(strips));
        EXPECT_EQ(d->bodyParts[0].submodels.back().meshes[0].commandOffset,
                  d->bodyParts[0].submodels.front().meshes[0].commandOffset + 26u * uint32_t(strips - 1));
        // Each strip once and the terminator; walking from every mesh's start read strips^2 / 2 strips.
        EXPECT_EQ(d->commandBytesRead, 26u * uint64_t(strips) + 2);
    }
}

TEST(ModelCrafted, MeshesOfOneSubmodelAlongOneChainAreRefusedForTheirDraw)
{
    // Drawing that submodel walks the chain's tail from each mesh: a frame would cost the square of the file.
    EXPECT_EQ(refusal(studio::chainedMeshModel(4000, true)), ErrorKind::Limit);
    // A few meshes sharing a chain stay well within the walk a frame may take.
    EXPECT_EQ(refusal(studio::chainedMeshModel(8, true)), ErrorKind::Other);
}
