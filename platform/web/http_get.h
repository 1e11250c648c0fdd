// Synchronous HTTP GET (in place of the XMLHTTP object): connect and receive time-outs, cancellable.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace platform {

struct HttpOptions {
    int connectTimeoutMs = 10000;
    // The transfer fails when no byte arrives for this long.
    int receiveTimeoutMs = 10000;
    // Upper bound for the whole exchange, so a server that drips bytes cannot hold a thread forever.
    int totalTimeoutMs = 60000;
    // Replies larger than this are refused; the account service answers in a few kilobytes.
    std::size_t maxBodyBytes = 4u << 20;
    // When set and it turns true, the transfer ends at once with a failure.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpReply {
    bool received = false; // false: no connection, time-out, cancelled, refused body size, bad URL
    long status = 0;       // the HTTP status when received (callers may ignore it)
    std::string body;
    std::string error;     // why the transfer failed, for logs
};

// GETs the URL ("http://host[:port]/path?query" or https) with no extra request header.
HttpReply httpGet(const std::string& url, const HttpOptions& options = {});

} // namespace platform
