#pragma once
// A loopback HTTP or HTTPS server for tests, serving routes from memory, that can misbehave on
// purpose. Its certificates are made when it starts.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::peer {

class FeedServer final {
public:
    enum class Transport { plain, tls, untrustedTLS };
    struct Route {
        enum class Mode {
            normal,     // Content-Length and the whole body
            chunked,    // no announced length
            shortBody,  // announces more than it sends, then closes
            stall,      // reads the request and never answers
            trickle,    // Content-Length and the whole body, `pace` bytes every `paceMillis`
        };
        int status = 200;
        std::string body;
        Mode mode = Mode::normal;
        std::string location;  // for redirects
        std::size_t pace = 1;
        int paceMillis = 10;
    };

    // `folder` receives "ca.pem", the authority curl should trust.
    FeedServer(Transport transport, const std::string& folder);
    ~FeedServer();
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    bool running() const { return listener_ >= 0; }
    std::uint16_t port() const { return port_; }
    const std::string& caFile() const { return caFile_; }
    // "https://127.0.0.1:<port><path>" (or http).
    std::string url(const std::string& path) const;

    void route(const std::string& path, Route route);
    // The paths asked for, in order.
    std::vector<std::string> requests() const;
    void stop();

    // A loopback port with nothing listening on it.
    static std::uint16_t closedPort();

private:
    void acceptLoop();
    void serve(int fd);

    Transport transport_;
    std::string caFile_;
    std::shared_ptr<void> tls_;  // SSL_CTX
    int listener_ = -1;
    int wake_ = -1;  // eventfd: readable once stopping
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    mutable std::mutex lock_;  // guards everything below
    std::map<std::string, Route> routes_;
    std::vector<std::string> requests_;
    std::vector<std::thread> connections_;
    std::vector<int> open_;
    bool stopping_ = false;
};

} // namespace corvane::peer
