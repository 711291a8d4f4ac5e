// The connectivity probe against web servers of the test's own on 127.0.0.1:
// one that answers, one that is gone, one that takes the connection and never
// says a word.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/platform/desktop/curl_web_probe.hpp"
#include "engine/services/web_probe.hpp"

namespace {

using engine::services::CurlWebProbe;

// A proxy from the developer's environment must not stand in for the test's
// own servers.
const bool kNoProxyForLoopback = ::setenv("no_proxy", "127.0.0.1", 1) == 0;

// A listening socket on 127.0.0.1 at a port the system picks.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() { close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Answers every request with `response` until it is destroyed.
class AnsweringServer {
public:
    explicit AnsweringServer(std::string response) : response_(std::move(response)), thread_([this] { serve(); }) {}
    ~AnsweringServer() {
        stop_ = true;
        thread_.join();
    }
    std::string url() const { return listener_.url(); }
    int served() const { return served_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(listener_.fd(), nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            ++served_;  // before the answer, so the probe never returns ahead of the count
            ::send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    Listener listener_;
    std::string response_;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    std::thread thread_;
};

TEST(WebProbe, AnyAnswerFromAServerIsOnline) {
    ASSERT_TRUE(kNoProxyForLoopback);
    struct Case {
        const char* name;
        std::string response;
    };
    const Case cases[] = {
        {"a page", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"},
        {"no such page", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"a redirect, not followed",
         "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"a server error", "HTTP/1.0 503 Service Unavailable\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsweringServer server(c.response);
        CurlWebProbe probe;
        EXPECT_TRUE(probe.reachable(server.url(), 2.0));
        EXPECT_EQ(server.served(), 1) << "one request, and no redirect followed";
    }
}

TEST(WebProbe, NoAnswerIsOffline) {
    CurlWebProbe probe;
    {
        SCOPED_TRACE("a port nobody listens on");
        Listener gone;
        const std::string url = gone.url();
        gone.close();
        EXPECT_FALSE(probe.reachable(url, 2.0));
    }
    {
        // The system completes the connection into the listen queue, and no
        // one ever reads the request: only the timeout ends the wait.
        SCOPED_TRACE("a server that takes the connection and never answers");
        Listener silent;
        EXPECT_FALSE(probe.reachable(silent.url(), 0.3));
    }
    {
        SCOPED_TRACE("a scheme the probe does not speak");
        AnsweringServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        const std::string ftp = "ftp" + server.url().substr(4);
        EXPECT_FALSE(probe.reachable(ftp, 2.0));
        EXPECT_EQ(server.served(), 0);
    }
}

TEST(WebProbe, TheGameProbesWithLibcurlUnlessADoubleIsInstalled) {
    EXPECT_NE(dynamic_cast<CurlWebProbe*>(&engine::services::webProbe()), nullptr);
    engine::services::FixedWebProbe fixed(false);
    engine::services::setWebProbe(&fixed);
    EXPECT_EQ(&engine::services::webProbe(), &fixed);
    engine::services::setWebProbe(nullptr);
    EXPECT_NE(dynamic_cast<CurlWebProbe*>(&engine::services::webProbe()), nullptr);
}

}  // namespace
