// The downloader's state and kind, as the Engine and the menus compare them.
#pragma once

#include <cstdint>

enum class DownloadState : int32_t { Idle = 0, Connect = 1, Receive = 2, Finish = 3, Error = 4 };
enum class DownloadKind : int32_t { MapInstaller = 0, Music = 1 };
