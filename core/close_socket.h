// Closing a socket the way the game's shutdown expects (the WinSock closesocket call).
#pragma once

// Closes the descriptor; returns 0, or -1 when it was not open (negative descriptors are ignored).
int closeSocket(int socket);
