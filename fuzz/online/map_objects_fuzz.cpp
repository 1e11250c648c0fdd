// Feeds arbitrary bytes to the XML adaptor and the map-object reply reader: never more bodies than the cap,
// and every body placed at finite positions.
#include "online/map_objects.h"
#include "online/web_client.h"
#include "world/phys_env.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Malformed XML gives no root, and there is nothing further to test.
    auto root = platform::parseXmlDocument(reinterpret_cast<const char*>(data), size);
    if (!root)
        return 0;
    std::vector<std::unique_ptr<CPhysEnv>> bodies;
    // The returned count must match the bodies actually added and stay within
    // WebClient::kMaxMapObjects.
    const int added = readMapObjects(*root, bodies);
    if (added < 0 || added > WebClient::kMaxMapObjects || static_cast<std::size_t>(added) != bodies.size())
        __builtin_trap();
    for (const auto& b : bodies) {
        if (b->particleCount != CPhysEnv::kMaxParticles)
            __builtin_trap();
        // Each particle must have a finite position, even when the seeds supply nan, inf or 1e999.
        for (const PhysParticle& p : b->particles)
            if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y) || !std::isfinite(p.position.z))
                __builtin_trap();
    }
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // Three hundred objects, with X from 0 to 299, exercise the cap check.
    std::string many = "<R>";
    for (int i = 0; i < 300; ++i)
        many += "<OBJ><TYPE>1</TYPE><X>" + std::to_string(i) + "</X></OBJ>";
    many += "</R>";
    // The seeds are a complete object plus a sparse one; bad numbers (leading space, overflow,
    // nan, inf, hex); the large list; and a Latin-1 declaration with CDATA, stray text and a
    // comment.
    return {
        bytes("<R><OBJ><ID>1</ID><X>100</X><Y>-20.5</Y><Z>36</Z><DX>0</DX><DY>1</DY><DZ>0</DZ><HX>0</HX><HY>0</HY>"
              "<HZ>1</HZ><TYPE>2</TYPE></OBJ><OBJ><TYPE>0</TYPE><X>5</X></OBJ></R>"),
        bytes("<R><OBJ><TYPE> +3x</TYPE><X>1e999</X></OBJ><OBJ><TYPE>99999999999</TYPE><DX>1e30</DX><HZ>-1e30</HZ></OBJ>"
              "<OBJ><TYPE>1</TYPE><X>nan</X><Y>inf</Y><Z>0x10</Z><DX>65536</DX><HZ>-65536</HZ></OBJ></R>"),
        bytes(many),
        bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R><OBJ><TYPE>1<![CDATA[2]]></TYPE>text<!--c--></OBJ></R>"),
    };
}
