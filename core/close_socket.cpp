// closesocket on BSD sockets is close(); a negative descriptor means "never opened".
#include "core/close_socket.h"

#include <unistd.h>

int closeSocket(int socket)
{
    if (socket < 0)
        return -1;
    return ::close(socket);
}
