// The chat server double as a program for the road tests: relays chat lines between its clients and logs
// every frame as "<client number> <frame>". Usage: vtchatdouble PORT_FILE LOG_FILE
#include "support/chat_server/chat_server_double.h"
#include "support/double_main/double_main.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORT_FILE LOG_FILE\n", argv[0]);
        return 2;
    }
    doublemain::blockStopSignals();
    doublemain::LineLog log(argv[2]);
    ChatServerDouble server;
    if (server.port() == 0)
        return 1;
    server.setRelay(true);
    server.onFrame([&log](int client, const std::string& frame) { log.line(std::to_string(client) + " " + frame); });
    if (!doublemain::writePortFile(argv[1], server.port()))
        return 1;
    doublemain::waitForStop();
    return 0;
}
