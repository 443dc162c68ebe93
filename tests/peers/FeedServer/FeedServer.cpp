/*
 * Serves canned answers over HTTP or HTTPS on loopback, with the path asked for choosing the
 * answer. The constructor makes the certificates, opens the listener and starts an accept thread,
 * which starts one thread per connection; that thread reads one request, answers it and closes.
 * lock_ guards the routes, the request log, the open descriptors, the connection threads and the
 * stopping flag. wake_ is written once on stopping and never read, so it stays readable and wakes
 * each thread that polls it.
 */
#include "FeedServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace corvane::peer {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key makeKey() { return Key(EVP_EC_gen("P-256"), EVP_PKEY_free); }

// The context names issuer and subject so that values such as "hash" and "keyid" can be worked out
// from their keys. X509_add_ext stores a copy, which is why the extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// A certificate for `key`, signed by `issuerKey` as `issuer` (itself when both are null).
Cert makeCert(EVP_PKEY* key, const char* commonName, bool authority, X509* issuer, EVP_PKEY* issuerKey, long serial)
{
    Cert cert(X509_new(), X509_free);
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A self-signed certificate is its own signer, so its subject name must be set before the
    // issuer name is copied from it.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // This hashes the public key, so the key must already be set. The "keyid" of a server
        // certificate is copied from this extension of its authority.
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients compare the host they dialled with these names, and url() hands out 127.0.0.1.
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

// One write may take only part of the data, so this loops until all of it is gone. False means the
// connection failed or closed midway; empty data succeeds without a write.
bool sendAll(int fd, SSL* ssl, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const int n = ssl ? SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done))
                          : static_cast<int>(::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

FeedServer::FeedServer(Transport transport, const std::string& folder) : transport_(transport)
{
    // SSL_write to a client that hung up (a capped download does) must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    if (transport != Transport::plain) {
        Key caKey = makeKey(), serverKey = makeKey();
        Cert ca = makeCert(caKey.get(), "Corvane Test Authority", true, nullptr, nullptr, 1);
        Cert server = makeCert(serverKey.get(), "127.0.0.1", false, ca.get(), caKey.get(), 2);
        caFile_ = folder + "/ca.pem";
        if (FILE* f = std::fopen(caFile_.c_str(), "w")) {
            PEM_write_X509(f, ca.get());
            std::fclose(f);
        }
        // ca.pem keeps the first authority, while the server certificate is issued again by a
        // second one with the same name but another key, so checking it against ca.pem fails on
        // the signature.
        if (transport == Transport::untrustedTLS) {
            // The same names, vouched for by an authority curl was never told about.
            Key otherKey = makeKey();
            Cert other = makeCert(otherKey.get(), "Corvane Test Authority", true, nullptr, nullptr, 3);
            server = makeCert(serverKey.get(), "127.0.0.1", false, other.get(), otherKey.get(), 4);
        }
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, server.get());
        SSL_CTX_use_PrivateKey(ctx, serverKey.get());
        // The context holds its own references to certificate and key, so the local owners may go
        // at the end of this block.
        tls_ = std::shared_ptr<void>(ctx, [](void* c) { SSL_CTX_free(static_cast<SSL_CTX*>(c)); });
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    // The port was left at zero, so bind picks a free one and getsockname reports which.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    // Started last, since the thread uses listener_ and wake_ at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FeedServer::~FeedServer()
{
    // Threads must be joined before the descriptors they poll are closed.
    stop();
    if (listener_ >= 0)
        ::close(listener_);
    if (wake_ >= 0)
        ::close(wake_);
}

std::string FeedServer::url(const std::string& path) const
{
    return std::string(transport_ == Transport::plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void FeedServer::route(const std::string& path, Route route)
{
    std::lock_guard guard(lock_);
    routes_[path] = std::move(route);
}

std::vector<std::string> FeedServer::requests() const
{
    std::lock_guard guard(lock_);
    return requests_;
}

// Only the first call does the work; later calls, or a call when listening failed, return at once.
void FeedServer::stop()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(lock_);
        if (stopping_ || listener_ < 0)
            return;
        stopping_ = true;
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        // Shutting down wakes a thread blocked on its socket, but leaves closing to serve(), which
        // still owns the descriptor.
        for (int fd : open_)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Once the acceptor has ended, no connection thread can be added, so the swap below gets them
    // all.
    if (acceptor_.joinable())
        acceptor_.join();
    {
        std::lock_guard guard(lock_);
        threads.swap(connections_);
    }
    // Joined without the lock, because each thread takes it in finish().
    for (auto& t : threads)
        t.join();
}

std::uint16_t FeedServer::closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
    ::close(fd);  // bound, never listened: connections are refused
    return ntohs(address.sin_port);
}

void FeedServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard guard(lock_);
        // stop() has already gone through open_, so a connection added now would miss its
        // shutdown.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Descriptor and thread are recorded under one lock, so stop() sees both or neither.
        open_.push_back(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void FeedServer::serve(int fd)
{
    // A client that sends nothing for five seconds fails the read and is dropped.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
    // Erasing and closing under one lock keeps stop() from shutting down a descriptor number that
    // has since been reused.
    auto finish = [&] {
        if (ssl)
            SSL_shutdown(ssl.get());
        std::lock_guard guard(lock_);
        std::erase(open_, fd);
        ::close(fd);
    };
    if (tls_) {
        ssl.reset(SSL_new(static_cast<SSL_CTX*>(tls_.get())));
        SSL_set_fd(ssl.get(), fd);
        if (SSL_accept(ssl.get()) != 1) {
            ERR_clear_error();
            // Dropped so that finish() sends no TLS close after a failed handshake.
            ssl.reset();
            return finish();
        }
    }
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const int n = ssl ? SSL_read(ssl.get(), buffer, sizeof buffer) : static_cast<int>(::recv(fd, buffer, sizeof buffer, 0));
        if (n <= 0)
            return finish();
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /feed.xml HTTP/1.1" has spaces at 3 and 13, so the path is the 9 characters from 4.
    const auto first = request.find(' '), second = request.find(' ', first + 1);
    const std::string path = first == std::string::npos ? "" : request.substr(first + 1, second - first - 1);
    // Unknown paths keep this 404. A known route is copied under the lock, so route() may replace
    // it while this answer is being sent.
    Route route{404, "not here", Route::Mode::normal, ""};
    {
        std::lock_guard guard(lock_);
        requests_.push_back(path);
        if (auto it = routes_.find(path); it != routes_.end())
            route = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + reason(route.status) + "\r\nConnection: close\r\n";
    if (!route.location.empty())
        head += "Location: " + route.location + "\r\n";
    switch (route.mode) {
    case Route::Mode::normal:
        sendAll(fd, ssl.get(), head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n" + route.body);
        break;
    case Route::Mode::chunked: {
        std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
        // A body of 5000 bytes goes out as chunks of "1000" and "388" (hex for 4096 and 904), then
        // the zero chunk that ends it.
        for (std::size_t at = 0; at < route.body.size(); at += 4096) {
            const std::string piece = route.body.substr(at, 4096);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            out += size + piece + "\r\n";
        }
        sendAll(fd, ssl.get(), out + "0\r\n\r\n");
        break;
    }
    case Route::Mode::shortBody:
        // Promises 1000 bytes more than it sends, so the client sees the transfer cut off.
        sendAll(fd, ssl.get(), head + "Content-Length: " + std::to_string(route.body.size() + 1000) + "\r\n\r\n" + route.body);
        break;
    case Route::Mode::trickle: {
        // Until the body is sent, the client hangs up or the server stops.
        if (!sendAll(fd, ssl.get(), head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n"))
            break;
        pollfd wake{wake_, POLLIN, 0};
        // The poll is both the pause and the stop check: zero means the pause ran out. pace must
        // be above zero for the loop to advance. With 100000 bytes, pace 2501 and 50 ms, 40 pieces
        // take about two seconds.
        for (std::size_t at = 0; at < route.body.size(); at += route.pace) {
            if (!sendAll(fd, ssl.get(), route.body.substr(at, route.pace)) || ::poll(&wake, 1, route.paceMillis) != 0)
                break;
        }
        break;
    }
    case Route::Mode::stall: {
        // Hold the connection until the client gives up or the server stops.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
        // Only a failed poll, such as one interrupted by a signal, is repeated.
        while (::poll(fds, 2, -1) < 0) {
        }
        ssl.reset();  // no orderly TLS close for a connection we abandon
        break;
    }
    }
    finish();
}

} // namespace corvane::peer
