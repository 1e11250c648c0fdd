// Account-service double on cpp-httplib: serves script/vantorelle/xml_layer.php on loopback only.
#include "support/account_service/account_service_double.h"

#include "support/account_service/account_service_state.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace test {

struct AccountServiceDouble::Impl {
    httplib::Server server;
};

// Returns the value of the first pair whose key matches, so a repeated key yields its earliest
// value; a missing key gives the text "<absent>", which number() in the state code parses as 0.
std::string AccountServiceDouble::Request::param(const std::string& key) const
{
    for (const auto& p : params)
        if (p.first == key)
            return p.second;
    return "<absent>";
}

// Works in three stages: check the outer form, undo the byte scramble into text, then split on '&'
// and '=' and check that method comes first and LAVERSION=151 last. Any failure returns at once
// with formError set and the later fields left empty.
AccountServiceDouble::Request AccountServiceDouble::decode(const std::string& crypt, uint32_t key)
{
    Request r;
    if (crypt.empty() || crypt[0] != '1') {
        r.formError = "crypt does not start with 1";
        return r;
    }
    if ((crypt.size() - 1) % 2 != 0) {
        r.formError = "odd number of hex digits";
        return r;
    }
    // The key's bytes, lowest first, are used in turn: byte p of the text is XORed with k[p % 4].
    // For example, with key 0xFF the crypt "19E" gives 0x9E ^ 0xFF = 0x61, the letter a, and a
    // next pair would be XORed with 0.
    const uint8_t k[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1; // lower case is not the game's form
    };
    for (size_t i = 1, p = 0; i < crypt.size(); i += 2, ++p) {
        int hi = hexValue(crypt[i]), lo = hexValue(crypt[i + 1]);
        if (hi < 0 || lo < 0) {
            r.formError = "not upper-case hex";
            return r;
        }
        r.text.push_back(static_cast<char>((hi * 16 + lo) ^ k[p % 4]));
    }
    // A part without '=' becomes a key with an empty value, and an empty text still yields one
    // empty pair, which then fails the size check below.
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (true) {
        size_t amp = r.text.find('&', start);
        std::string part = r.text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = part.find('=');
        if (eq == std::string::npos)
            pairs.emplace_back(part, "");
        else
            pairs.emplace_back(part.substr(0, eq), part.substr(eq + 1));
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    if (pairs.size() < 2 || pairs.front().first != "method") {
        r.formError = "method is not first";
        return r;
    }
    if (pairs.back().first != "LAVERSION" || pairs.back().second != "151") {
        r.formError = "LAVERSION=151 is not last";
        return r;
    }
    r.method = pairs.front().second;
    r.params.assign(pairs.begin() + 1, pairs.end() - 1);
    return r;
}

AccountServiceDouble::AccountServiceDouble(uint32_t key) : impl_(std::make_unique<Impl>()), key_(key)
{
    impl_->server.Get("/script/vantorelle/xml_layer.php", [this](const httplib::Request& req, httplib::Response& res) {
        // Keeps the peak count of handlers running at once: compare_exchange_weak reloads seen on
        // failure, so the loop ends once the stored maximum is at least now.
        int now = ++active_;
        int seen = maxConcurrent_.load();
        while (now > seen && !maxConcurrent_.compare_exchange_weak(seen, now)) {
        }
        // A request without crypt decodes the empty string and so fails the form; one with extra
        // query parameters still decodes but is marked malformed.
        Request decoded = decode(req.has_param("crypt") ? req.get_param_value("crypt") : std::string(), key_);
        if (req.params.size() != 1)
            decoded.formError = "query is not the single crypt parameter";
        Answer a;
        std::function<void(const Request&, const std::string&)> report;
        {
            // Script, state, held answers and the callback are all read under lock_; the request
            // is recorded even when malformed, so tests see rejected requests too.
            std::unique_lock<std::mutex> g(lock_);
            requests_.push_back(decoded);
            auto it = script_.find(decoded.method);
            if (it != script_.end())
                a = it->second;
            else if (state_ && decoded.formError.empty())
                a.body = state_->answer(decoded, req.remote_addr);
            if (auto held = held_.find(decoded.method); held != held_.end()) {
                // The wait releases lock_ while blocked, so other requests, letGo and close can
                // proceed; each waiter takes exactly one let-go answer from the front, which
                // replaces whatever was chosen above.
                letGo_.wait(g, [&] { return closing_.load() || !held->second.empty(); });
                if (closing_.load()) {
                    a.status = 0;
                } else {
                    a = std::move(held->second.front());
                    held->second.pop_front();
                }
            }
            // The callback is copied out and run after the lock is released, because a callback
            // that calls withState would otherwise lock the same std::mutex twice.
            report = onRequest_;
        }
        // A malformed request always gets 400, even when a script or a let-go answer exists for
        // its method.
        if (!decoded.formError.empty())
            a = Answer{400, "<html><body>bad request</body></html>", "text/html"};
        // A slow answer, cut short when the double closes so tests never wait for it.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(a.delayMs);
        while (!closing_.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (report)
            report(decoded, a.body);
        // The declared length is one more than the body, so it is never zero, and the provider
        // returning false ends the transfer before any byte.
        if (a.status == 0) {
            // The headers promise a body that never comes: the client sees the connection end unanswered.
            res.set_content_provider(a.body.size() + 1, "text/xml", [](size_t, size_t, httplib::DataSink&) { return false; });
        } else {
            res.status = a.status;
            res.set_content(a.body, a.contentType.c_str());
        }
        --active_;
    });
    impl_->server.Get("/control/games", [this](const httplib::Request&, httplib::Response& res) {
        std::string text;
        withState([&](AccountServiceState& s) {
            for (const ListedGame& g : s.games())
                text += std::to_string(g.key) + " " + std::to_string(g.playerId) + " " + g.ip + " " + g.map + "\n";
        });
        res.set_content(text, "text/plain");
    });
    impl_->server.Get("/control/address", [this](const httplib::Request& req, httplib::Response& res) {
        const int32_t player = int32_t(std::strtol(req.get_param_value("player").c_str(), nullptr, 10));
        const std::string ip = req.get_param_value("ip");
        withState([&](AccountServiceState& s) { s.setGameAddress(player, ip); });
        res.set_content("ok\n", "text/plain");
    });
    port_ = impl_->server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("account service double: no loopback port");
    thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
    // stop() only acts on a running server, so construction waits until the accept loop runs.
    while (!impl_->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AccountServiceDouble::~AccountServiceDouble() { close(); }

// Setting closing_ under lock_ means a handler cannot check its wait predicate, miss the flag and
// then sleep through the notify; woken handlers drop their held requests and cut delays short.
void AccountServiceDouble::close()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        closing_.store(true);
    }
    letGo_.notify_all();
    impl_->server.stop();
    if (thread_.joinable())
        thread_.join();
}

std::string AccountServiceDouble::host() const { return "127.0.0.1:" + std::to_string(port_); }

// Creates the state only on first use; later calls run setUp on the same state, so set-up
// accumulates.
void AccountServiceDouble::useState(std::function<void(AccountServiceState&)> setUp)
{
    std::lock_guard<std::mutex> g(lock_);
    if (!state_)
        state_ = std::make_unique<AccountServiceState>();
    if (setUp)
        setUp(*state_);
}

void AccountServiceDouble::withState(const std::function<void(AccountServiceState&)>& f)
{
    std::lock_guard<std::mutex> g(lock_);
    if (state_)
        f(*state_);
}

void AccountServiceDouble::onRequest(std::function<void(const Request&, const std::string&)> f)
{
    std::lock_guard<std::mutex> g(lock_);
    onRequest_ = std::move(f);
}

void AccountServiceDouble::answer(const std::string& method, Answer a)
{
    std::lock_guard<std::mutex> g(lock_);
    script_[method] = std::move(a);
}

// An empty queue is enough: the handler holds any method present in held_, and nothing here
// removes a method once added.
void AccountServiceDouble::hold(const std::string& method)
{
    std::lock_guard<std::mutex> g(lock_);
    held_[method];
}

// With no request waiting, the answer stays queued and the next request of that method takes it
// without waiting; this also makes the method held if hold was never called.
void AccountServiceDouble::letGo(const std::string& method, Answer a)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        held_[method].push_back(std::move(a));
    }
    letGo_.notify_all();
}

std::vector<AccountServiceDouble::Request> AccountServiceDouble::requests() const
{
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

std::vector<AccountServiceDouble::Request> AccountServiceDouble::requests(const std::string& method) const
{
    std::vector<Request> out;
    for (auto& r : requests())
        if (r.method == method)
            out.push_back(r);
    return out;
}

void AccountServiceDouble::clearRequests()
{
    std::lock_guard<std::mutex> g(lock_);
    requests_.clear();
}

} // namespace test
