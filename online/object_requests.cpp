// Map objects from the account service: each object of a positive type becomes a boxed, placed body.
#include "online/map_objects.h"
#include "online/player_profile.h"
#include "online/web_client.h"

#include "platform/core/error_sink.h"
#include "platform/core/text_number.h"
#include "world/phys_env.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Length of the decimal number at the start of text (after its leading white space): sign, digits with an
// optional point, an optional exponent. Texts such as "nan", "inf" or "0x10" read only what fits that form.
std::size_t numberLength(const std::string& t, std::size_t i, bool withFraction)
{
    const std::size_t start = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
        ++i, ++digits;
    if (withFraction && i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (withFraction && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        if (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) {
            while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])))
                ++j;
            i = j;
        }
    }
    return i - start;
}

std::size_t skipBlanks(const std::string& t)
{
    std::size_t i = 0;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i])))
        ++i;
    return i;
}

// The number as a 32-bit float; infinite when it does not fit one (the caller refuses the object).
float readFloat(const std::string& t)
{
    const std::size_t i = skipBlanks(t);
    std::size_t n = numberLength(t, i, true);
    if (n == 0)
        return 0.0f;
    std::size_t from = i;
    if (t[from] == '+')
        ++from, --n;
    double v = 0;
    const auto r = std::from_chars(t.data() + from, t.data() + from + n, v);
    if (r.ec == std::errc::result_out_of_range)
        return std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Maps lie well inside this, and sensible directions too; beyond it the squares in a body's lengths and
// cross products would leave float range.
constexpr float kMapCoordinateLimit = 65536.0f;

} // namespace

int readMapObjects(const platform::XmlNode& root, std::vector<std::unique_ptr<CPhysEnv>>& objects)
{
    static const char* const names[9] = {"X", "Y", "Z", "DX", "DY", "DZ", "HX", "HY", "HZ"};
    int added = 0;
    for (const platform::XmlNode& obj : root.children) {
        if (!obj.element || obj.name != "OBJ")
            continue;
        float v[9] = {};
        int32_t type = 0;
        for (const platform::XmlNode& field : obj.children) {
            if (!field.element)
                continue;
            if (field.name == "TYPE") {
                type = atoiSaturated(field.text());
                continue;
            }
            for (int k = 0; k < 9; ++k)
                if (field.name == names[k])
                    v[k] = readFloat(field.text());
        }
        if (type <= 0)
            continue;
        bool finite = true;
        for (float x : v)
            finite = finite && std::isfinite(x) && std::fabs(x) <= kMapCoordinateLimit;
        // A body at an infinite or far-off place (where squared distances overflow) would poison every later
        // step; a reply of thousands of bodies would stall every frame: both are left out.
        if (!finite || added >= WebClient::kMaxMapObjects)
            continue;
        auto body = std::make_unique<CPhysEnv>();
        const Vec3f position(v[0], v[1], v[2]);
        body->makeBox(position);
        body->forward = Vec3f(v[3], v[4], v[5]);
        body->up = Vec3f(v[6], v[7], v[8]);
        body->placeBody(position, Vec3f());
        objects.push_back(std::move(body));
        ++added;
    }
    return added;
}

int WebClient::get_objet(std::vector<std::unique_ptr<CPhysEnv>>& objects, const PlayerProfile* profile, const char* mapName)
{
    const std::string params = "LENUM=" + std::to_string(profile ? profile->id : 0) +
                               "&LEPASS=" + (profile ? profile->password : "") + "&LAMAP=" + (mapName ? mapName : "");
    Reply reply = sendRequest(buildRequestUrl("get_objet", params));
    if (!reply.received)
        return 0;
    if (!reply.root) {
        platform::messageBox(kServiceErrorCaption, kServiceErrorText);
        return 0;
    }
    readMapObjects(*reply.root, objects);
    return 0;
}
