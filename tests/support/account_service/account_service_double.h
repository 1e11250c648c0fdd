// A local stand-in for the account service: decodes every request, records it, answers from a script.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

class AccountServiceState;

class AccountServiceDouble {
public:
    // How the double answers one method.
    struct Answer {
        int status = 200; // 0: no answer at all, the connection is dropped
        std::string body = "<ok/>";
        std::string contentType = "text/xml";
        int delayMs = 0;
    };

    // One decoded request. formError is empty when the request had the game's form: crypt starting
    // with "1", whole hex pairs, "method=" first and "LAVERSION=151" last.
    struct Request {
        std::string text; // the decoded request text
        std::string method;
        std::vector<std::pair<std::string, std::string>> params; // in order, method and LAVERSION excluded
        std::string formError;
        std::string param(const std::string& key) const;
    };

    // Listens on 127.0.0.1 at an ephemeral port, decoding with the given scramble key. Besides the
    // service it serves plain-text control pages for a test that runs the double in another process:
    // /control/games lists "key playerId ip map" lines; /control/address?player=ID&ip=HOST[:PORT] says
    // where that player's games are reached.
    explicit AccountServiceDouble(uint32_t key);
    ~AccountServiceDouble();

    // "127.0.0.1:PORT", the form the game's [server_xml] setting takes.
    std::string host() const;
    int port() const { return port_; }

    // Script: every request of that method gets this answer until changed; unscripted methods get <ok/>.
    void answer(const std::string& method, Answer a);
    void answer(const std::string& method, const std::string& body) { answer(method, Answer{200, body}); }

    // From now on every request of that method waits, unanswered, until letGo gives it its answer (or the
    // double closes, which drops it): a test decides when the service answers, however slow the machine.
    void hold(const std::string& method);
    // The answer of the oldest held request of that method, or of the next one to come.
    void letGo(const std::string& method, Answer a);

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& method) const;
    void clearRequests();
    // The largest number of requests the double was answering at the same time.
    int maxConcurrent() const { return maxConcurrent_.load(); }

    // Requests of methods without a script are answered by the service's own memory (accounts, the
    // open-games list, catalogues) instead of <ok/>. f runs under the double's lock.
    void useState(std::function<void(AccountServiceState&)> setUp = {});
    void withState(const std::function<void(AccountServiceState&)>& f);
    // Called for every request once its answer is ready, before it is sent (on the server's thread), with its
    // reply body.
    void onRequest(std::function<void(const Request&, const std::string& reply)> f);

    // Stops listening: later requests find the port closed.
    void close();

    // Undoes the scramble of a crypt value; formError says what was wrong.
    static Request decode(const std::string& crypt, uint32_t key);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint32_t key_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    std::map<std::string, Answer> script_;
    // Held methods, each with the answers let go for it and not yet taken.
    std::map<std::string, std::deque<Answer>> held_;
    std::condition_variable letGo_;
    std::unique_ptr<AccountServiceState> state_;
    std::function<void(const Request&, const std::string&)> onRequest_;
    std::vector<Request> requests_;
    std::atomic<int> active_{0};
    std::atomic<bool> closing_{false};
    std::atomic<int> maxConcurrent_{0};
};

} // namespace test
