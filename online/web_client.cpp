// The account-service frame: key setting, scramble, URL, exchange, and the request threads' lifetime.
#include "online/web_client.h"

#include "platform/core/error_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

uint32_t scrambleKeySetting()
{
    // The setting is read from the environment on each call. An unset or empty variable falls back
    // to the built-in key silently, while a value that is set but unusable prints a message first.
    const char* text = std::getenv(kScrambleKeyVariable);
    if (!text || !*text)
        return kDefaultScrambleKey;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 0);
    // The value is refused on overflow, on characters after the number, above 32 bits, or with a
    // leading minus. Base 0 takes decimal, 0x-hexadecimal or leading-zero octal, so "0x1FFFFFFFF"
    // and "12abc" both give the built-in key.
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull || text[0] == '-') {
        std::fprintf(stderr, "%s is not a 32-bit number; the built-in key is used\n", kScrambleKeyVariable);
        return kDefaultScrambleKey;
    }
    return static_cast<uint32_t>(v);
}

std::string scrambleText(const std::string& text, uint32_t key)
{
    static const char kHex[] = "0123456789ABCDEF";
    // With key 0x01020304 the key bytes are 04 03 02 01, so "ab" gives 0x61^0x04 = 0x65 and
    // 0x62^0x03 = 0x61, and the result is "16561".
    const uint8_t k[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    std::string out;
    out.reserve(1 + 2 * text.size());
    out.push_back('1');
    for (std::size_t p = 0; p < text.size(); ++p) {
        uint8_t b = static_cast<uint8_t>(text[p]) ^ k[p % 4];
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

WebClient::WebClient() : WebClient(scrambleKeySetting()) {}

WebClient::WebClient(uint32_t key) : scrambleKey(key) {}

WebClient::~WebClient() { shutdown(); }

void WebClient::setAccountHost(const std::string& host)
{
    std::lock_guard<std::mutex> g(baseLock_);
    if (host.rfind("http://", 0) == 0 || host.rfind("https://", 0) == 0)
        baseUrl_ = host;
    else
        baseUrl_ = "http://" + host;
}

std::string WebClient::baseUrl() const
{
    std::lock_guard<std::mutex> g(baseLock_);
    return baseUrl_;
}

std::string WebClient::buildRequestUrl(const char* method, const std::string& params) const
{
    // For method "get_id" and params "x=1" the scrambled text is
    // "method=get_id&x=1&LAVERSION=151"; empty params still leave both "&" separators.
    std::string text = std::string("method=") + method + "&" + params + "&LAVERSION=" + std::to_string(protocolVersion);
    return baseUrl() + "/script/vantorelle/xml_layer.php?crypt=" + scrambleText(text, scrambleKey);
}

WebClient::Reply WebClient::sendRequest(const std::string& url)
{
    Reply reply;
    platform::HttpOptions options = httpOptions;
    // Each call copies the time-outs and points their cancel flag at stopping_, so shutdown can
    // cut a transfer short.
    options.cancel = &stopping_;
    platform::HttpReply http = platform::httpGet(url, options);
    if (!http.received) {
        // The URL carries the scrambled password: only the reason is logged.
        std::fprintf(stderr, "account service: no answer (%s)\n", http.error.c_str());
        return reply;
    }
    // Shutdown abandons the parse: the thread then finds no reply, as when the exchange is cancelled.
    parsing_.fetch_add(1);
    auto root = platform::parseXmlDocument(http.body.data(), http.body.size(), &stopping_);
    parsing_.fetch_sub(1);
    if (stopping_.load())
        return reply;
    reply.received = true;
    reply.root = std::move(root);
    return reply;
}

void WebClient::startThread(std::function<void()> body)
{
    // The done flag is shared by the worker entry and its thread, so it stays valid whichever
    // outlives the other. Finished workers are joined and dropped under the lock before the new
    // one is added.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> g(workersLock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    workers_.push_back({std::thread([body = std::move(body), done] {
                            body();
                            done->store(true);
                        }),
                        done});
}

bool WebClient::startRequest(std::function<void()> body)
{
    if (stopping_.load())
        return false;
    try {
        startThread(std::move(body));
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "request not started: %s\n", e.what());
        return false;
    }
    return true;
}

std::size_t WebClient::threadCount()
{
    std::lock_guard<std::mutex> g(workersLock_);
    return workers_.size();
}

std::size_t WebClient::runningThreads()
{
    std::lock_guard<std::mutex> g(workersLock_);
    std::size_t n = 0;
    for (const Worker& w : workers_)
        n += w.done->load() ? 0 : 1;
    return n;
}

void WebClient::shutdown()
{
    // stopping_ is set first, so new requests are refused and running exchanges and parses cancel.
    stopping_.store(true);
    {
        std::lock_guard<std::mutex> g(leaveLock_);
        leaveDone_.notify_all(); // a list request waiting for departures ends
    }
    std::vector<Worker> workers;
    {
        // The workers are swapped out under the lock and joined outside it, so a body that takes
        // workersLock_ cannot block its own join. A second call finds nothing to join.
        std::lock_guard<std::mutex> g(workersLock_);
        workers.swap(workers_);
    }
    for (Worker& w : workers)
        if (w.thread.joinable())
            w.thread.join();
}
