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
#include <chrono>
#include <optional>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/platform/desktop/curl_web_probe.hpp"
#include "engine/services/web_probe.hpp"
#include "tests/game_support.hpp"
#include "tests/net_support.hpp"

namespace {

using engine::services::CurlWebProbe;
using engine::services::WebProbe;

// Polls a started probe until it answers: what the game's frames do, one
// poll a frame, without a frame to draw in between.
bool answerOf(WebProbe& probe, WebProbe::Ticket ticket) {
    for (;;) {
        if (const std::optional<bool> a = probe.poll(ticket)) return *a;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
bool answerOf(WebProbe& probe, const std::string& url, double timeout) { return answerOf(probe, probe.start(url, timeout)); }

// A proxy from the developer's environment must not stand in for the test's
// own servers.
const bool kNoProxyForLoopback = ::setenv("no_proxy", "127.0.0.1", 1) == 0;

using testsupport::Listener;

using testsupport::AnsweringServer;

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
        EXPECT_TRUE(answerOf(probe, server.url(), 2.0));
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
        EXPECT_FALSE(answerOf(probe, url, 2.0));
    }
    {
        // The system completes the connection into the listen queue, and no
        // one ever reads the request: only the timeout ends the wait.
        SCOPED_TRACE("a server that takes the connection and never answers");
        Listener silent;
        EXPECT_FALSE(answerOf(probe, silent.url(), 0.3));
    }
    {
        SCOPED_TRACE("a scheme the probe does not speak");
        AnsweringServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        const std::string ftp = "ftp" + server.url().substr(4);
        EXPECT_FALSE(answerOf(probe, ftp, 2.0));
        EXPECT_EQ(server.served(), 0);
    }
}

// A request to a server that never answers holds up nothing: its poll says
// "not yet", and a request started after it is answered while it waits.
TEST(WebProbe, ARequestUnderWayHoldsUpNothing) {
    ASSERT_TRUE(kNoProxyForLoopback);
    Listener silent;
    AnsweringServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    CurlWebProbe probe;
    const WebProbe::Ticket waiting = probe.start(silent.url(), 5.0);
    EXPECT_EQ(probe.poll(waiting), std::nullopt);
    EXPECT_TRUE(answerOf(probe, server.url(), 2.0));
    EXPECT_EQ(probe.poll(waiting), std::nullopt) << "still waiting for the silent server";
    silent.close();
}

// The services never reach up for the platform's probe: the game's session
// hands it over, and until then nobody is there to ask.
class TheGamesProbe : public testsupport::GameTest {
protected:
    void TearDown() override {
        testsupport::GameTest::TearDown();
        engine::services::setWebProbe(nullptr);
    }
};

TEST_F(TheGamesProbe, IsLibcurlOnceASessionStartsUnlessADoubleIsInstalled) {
    namespace svc = engine::services;
    svc::setPlatformWebProbe(nullptr);
    const svc::WebProbe::Ticket asked = svc::webProbe().start("http://127.0.0.1:9/", 1.0);
    EXPECT_EQ(svc::webProbe().poll(asked), std::optional<bool>(false)) << "no platform probe: offline at once";

    make();
    EXPECT_NE(dynamic_cast<CurlWebProbe*>(&svc::webProbe()), nullptr);
    svc::FixedWebProbe fixed(false);
    svc::setWebProbe(&fixed);
    EXPECT_EQ(&svc::webProbe(), &fixed);
    svc::setWebProbe(nullptr);
    EXPECT_NE(dynamic_cast<CurlWebProbe*>(&svc::webProbe()), nullptr);
}

// A probe whose answers come when the test says, in any order.
class ScriptedProbe final : public WebProbe {
public:
    Ticket start(const std::string&, double) override {
        answers.emplace_back();
        return answers.size();
    }
    std::optional<bool> poll(Ticket t) override { return answers.at(t - 1); }
    std::vector<std::optional<bool>> answers;
};

// The desk hands the answers over in the order the probes were asked, so a
// recording can give them back in that order; an answer that came early
// waits for the one before it.
TEST(ProbeDesk, AnswersGoOutInTheOrderAsked) {
    ScriptedProbe probe;
    engine::services::setWebProbe(&probe);
    engine::services::ProbeDesk desk;
    std::vector<std::string> heard;
    for (const char* who : {"first", "second"})
        desk.ask("http://example.test/", 1.0, [&heard, who](bool online) {
            heard.push_back(std::string(who) + (online ? " online" : " offline"));
        });
    probe.answers[1] = true;
    desk.deliver(false);
    EXPECT_TRUE(heard.empty()) << "the second waits for the first";
    EXPECT_TRUE(desk.pending());
    probe.answers[0] = false;
    desk.deliver(false);
    EXPECT_EQ(heard, (std::vector<std::string>{"first offline", "second online"}));
    EXPECT_FALSE(desk.pending());
    engine::services::setWebProbe(nullptr);
}

}  // namespace
