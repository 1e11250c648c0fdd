// get_objet against the account-service double: the request, which objects become bodies and where, and
// hostile or broken replies.
#include "tests/online/web_client_fixture.h"
#include "world/phys_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

class MapObjects : public WebClientFixture {
protected:
    MapObjects() : WebClientFixture(0x0BADF00Du) {}

    std::vector<std::unique_ptr<CPhysEnv>> bodies;

    // Runs the request on a reply and returns how many bodies it appended.
    std::size_t run(const std::string& reply)
    {
        svc.answer("get_objet", reply);
        const std::size_t before = bodies.size();
        EXPECT_EQ(web.get_objet(bodies, &profile, "deux"), 0);
        return bodies.size() - before;
    }
};

Vec3f meanPosition(const CPhysEnv& b)
{
    Vec3f m;
    for (const PhysParticle& p : b.particles)
        m += p.position * 0.125f;
    return m;
}

std::string obj(const std::string& inner) { return "<OBJ><ID>1</ID>" + inner + "</OBJ>"; }

} // namespace

TEST_F(MapObjects, RequestAndPlacedBodies)
{
    bodies.push_back(std::make_unique<CPhysEnv>()); // bodies already in the list stay first
    const std::size_t added = run("<R>" + obj("<X>100</X><Y>12.5</Y><Z>-3e1xyz</Z><DX>0</DX><DY>2</DY><HZ>1</HZ><TYPE>1</TYPE>") +
                                  "<JUNK><OBJ><TYPE>1</TYPE></OBJ></JUNK>" + obj("<TYPE>3</TYPE><X>5</X><X>-40</X>") + "</R>");
    ASSERT_EQ(added, 2u);
    ASSERT_EQ(bodies.size(), 3u);
    const auto req = svc.requests("get_objet");
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].formError, "");
    EXPECT_EQ(req[0].param("LENUM"), "7");
    EXPECT_EQ(req[0].param("LEPASS"), "pw");
    EXPECT_EQ(req[0].param("LAMAP"), "deux");

    const CPhysEnv& a = *bodies[1];
    EXPECT_EQ(a.particleCount, 8);
    EXPECT_EQ(a.forward, Vec3f(0, 2, 0));
    EXPECT_EQ(a.up, Vec3f(0, 0, 1));
    const Vec3f m = meanPosition(a);
    EXPECT_NEAR(m.x, 100, 1e-3);
    EXPECT_NEAR(m.y, 12.5f, 1e-3);
    EXPECT_NEAR(m.z, -30, 1e-3);
    EXPECT_NEAR((a.particles[0].position - a.particles[2].position).length(), std::sqrt(90.0f * 90 + 60 * 60), 1e-3); // placed, not the raw box
    for (const PhysParticle& p : a.particles)
        EXPECT_EQ(p.velocity, Vec3f());
    // A repeated element keeps its later value; a body with zero vectors sits at its point.
    const CPhysEnv& b = *bodies[2];
    for (const PhysParticle& p : b.particles)
        EXPECT_EQ(p.position, Vec3f(-40, 0, 0));
    EXPECT_EQ(errorBoxes.load(), 0);
}

TEST_F(MapObjects, WhichObjectsBecomeBodies)
{
    struct Case {
        const char* inner;
        std::size_t bodies;
    } cases[] = {
        {"<TYPE>0</TYPE>", 0},
        {"<TYPE>-2</TYPE>", 0},
        {"<X>1</X>", 0},                              // no TYPE
        {"<TYPE>abc</TYPE>", 0},                      // not a number: 0
        {"<TYPE> +2x</TYPE>", 1},                     // leading number
        {"<TYPE>99999999999999999999</TYPE>", 1},     // saturates, still positive
        {"<TYPE>1</TYPE><X>nan</X><Y>inf</Y>", 1},    // not numbers: 0.0
        {"<TYPE>1</TYPE><X>1e999</X>", 0},            // beyond float: refused
        {"<TYPE>1</TYPE><Z>-1e20</Z>", 0},            // far off the map: refused
        {"<TYPE>1</TYPE><DX>1e30</DX><HZ>1e30</HZ>", 0}, // their cross product overflows: refused
        {"<TYPE>1</TYPE><DX>65536</DX><HZ>-65536</HZ>", 1},
    };
    for (const Case& c : cases) {
        bodies.clear();
        EXPECT_EQ(run("<R>" + obj(c.inner) + "</R>"), c.bodies) << c.inner;
        for (const auto& body : bodies)
            for (const PhysParticle& p : body->particles)
                EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z)) << c.inner;
    }
    bodies.clear();
    EXPECT_EQ(run("<R>" + obj("<TYPE>1</TYPE><X>nan</X>") + "</R>"), 1u);
    EXPECT_EQ(meanPosition(*bodies[0]).x, 0.0f);
    EXPECT_EQ(errorBoxes.load(), 0);
}

TEST_F(MapObjects, HugeReplyIsClamped)
{
    std::string reply = "<R>";
    for (int i = 0; i < 3000; ++i)
        reply += "<OBJ><TYPE>1</TYPE><X>" + std::to_string(i) + "</X></OBJ>";
    reply += "</R>";
    EXPECT_EQ(run(reply), static_cast<std::size_t>(WebClient::kMaxMapObjects));
    EXPECT_NEAR(meanPosition(*bodies.back()).x, WebClient::kMaxMapObjects - 1, 1e-3);
}

TEST_F(MapObjects, EmptyBrokenAndUnreachable)
{
    EXPECT_EQ(run("<R/>"), 0u);
    EXPECT_EQ(errorBoxes.load(), 0);
    EXPECT_EQ(run("this is not xml"), 0u);
    EXPECT_EQ(errorBoxes.load(), 1);
    svc.close();
    EXPECT_EQ(web.get_objet(bodies, &profile, "deux"), 0);
    EXPECT_TRUE(bodies.empty());
    EXPECT_EQ(errorBoxes.load(), 1);
}
