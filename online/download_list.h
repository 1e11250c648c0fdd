// The map and music catalogues: one entry per file that can be fetched from a download server.
#pragma once

#include <cstdint>

struct DownloadEntry {
    char name[50] = {};
    char comment[201] = {};
    char host[50] = {};
    char bspMd5[33] = {};
    char wadMd5[33] = {};
    int32_t id = 0;
};

struct DownloadList {
    static constexpr int kCapacity = 100;
    DownloadEntry entries[kCapacity];
    int32_t count = 0;
};
