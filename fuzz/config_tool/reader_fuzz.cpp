// Fuzz target: the settings tool's config.ini reader, then the writer over whatever it read.
#include "config_tool/tool_settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ToolSettings s;
    s.readText(reinterpret_cast<const char*>(data), size);
    if (s.gamma() < 0 || s.gamma() > 8 || s.keyVector().size() != ToolSettings::actionCount)
        std::abort();
    const QByteArray text = s.toText();
    // Whatever was read, what is written reads back into the same record, unless a host looks like a comment.
    if (!s.serverXml().startsWith("//") && !s.serverTchat().startsWith("//")) {
        ToolSettings again;
        again.readText(text.constData(), static_cast<size_t>(text.size()));
        if (again.toText() != text)
            std::abort();
    }
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    const std::string seeds[] = {
        "[debug]\nfalse\n[gamma]\n5\n[display]\n640,480,32,60,60,false,false\n[keys]\n90,83,68,81,32,17,1,34,35,36,"
        "33,45,46,75,2,79,16,114,115,113,112,122,82,49,50,51,52,53,54,55,13,9,84,59,117\n[server_xml]\nlocalhost\n"
        "[server_tchat]\nlocalhost\n[mouse]\n120\n[music_on]\ntrue\n[viseur]\n10,0,false,true\n[armes]\n3,3,3,3,3,3,3\n"
        "[sound]\n100,100\n[tenues]\n0,0\n",
        "[armes]\n1,2,3,4,5,6,7,8,9\n[armes]\n1,2,3\n[keys]\n" + std::string(600, '7') + "," + std::string(400, ','),
        "[server_xml] " + std::string(2000, 'h') + "\n[server_tchat]=a=b\n",
        "// comment\r\n[display] width=800 height=600\r\n[gamma] 12\r\n[music_on] FALSE\r\n",
    };
    std::vector<std::vector<uint8_t>> out;
    for (const auto& s : seeds)
        out.emplace_back(s.begin(), s.end());
    return out;
}
