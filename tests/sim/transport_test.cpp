// The pseudo-terminal and TCP transports in this process: a peer opens the
// port, exchanges requests, goes away and comes back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "sim/transport.h"
#include "tests/sim/frames.h"

using namespace xgtsim;
using namespace simtest;

namespace {

// Asks for the single word h 0, whose content each test sets itself.
const QByteArray kReadH0 = linkFrame("rh00000002");

// Runs a serving loop on a thread of its own until destroyed.
class Server {
public:
    // The thread gets copies of serve and control, but control.stop still reads this object's
    // stop_, so the Server has to stay at its address until the join.
    template <typename Serve>
    explicit Server(Serve serve)
    {
        LoopControl control;
        control.stop = [this] { return stop_.load(); };
        thread_ = std::thread([serve, control] { serve(control); });
    }
    ~Server()
    {
        // Set before the join, which would otherwise wait on a loop that was never told to end.
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool writeAll(int fd, const QByteArray& bytes)
{
    // A short write counts as failure just like -1; the rest is not sent again.
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

TEST(PtyTransport, ExchangesAndSurvivesReopen)
{
    PtyPair pty;
    QString error;
    ASSERT_TRUE(openPty(&pty, &error)) << error.toStdString();
    EXPECT_TRUE(pty.path.startsWith("/dev/pts/")) << pty.path.toStdString();

    Plc plc;
    plc.station(0).setWord('h', 0, 0x1234);
    Session session(plc, SessionConfig());
    {
        // The inner scope joins the serving thread before the pseudo-terminal is closed and before
        // plc and session are read below.
        Server server([&](const LoopControl& c) { servePty(pty, session, nullptr, c); });

        int fd = openRaw(pty.path.toLocal8Bit());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(writeAll(fd, kReadH0));
        // 0x1234 travels low byte first, as 3412. With the r and four bytes of framing that makes
        // 9.
        EXPECT_EQ(readFor(fd, 9, 3000), replyFrame("r3412"));
        ::close(fd);

        // The peer is gone for a while, then opens the path again.
        usleep(100000);
        fd = openRaw(pty.path.toLocal8Bit());
        ASSERT_GE(fd, 0);
        // Two requests in one write must give two replies in order: 5 bytes for the write, then 9
        // for the read, 14 in all. The data CDAB stores 0xABCD.
        ASSERT_TRUE(writeAll(fd, linkFrame("wh00000002CDAB") + kReadH0));
        EXPECT_EQ(readFor(fd, 14, 3000), "\x06w77\x03" + replyFrame("rCDAB"));
        ::close(fd);
    }
    closePty(&pty);
    EXPECT_EQ(plc.station(0).word('h', 0), 0xABCD);
    // One read before the reopen, a write and a read after it: the session counts across both
    // openings.
    EXPECT_EQ(session.stats().requests, 3u);
}

TEST(TcpTransport, ExchangesWithOneClientAfterAnother)
{
    TcpListener listener;
    QString error;
    // Port 0 lets the system pick a free port; listener.port then tells which one to connect to.
    ASSERT_TRUE(listenTcp(0, &listener, &error)) << error.toStdString();
    ASSERT_GT(listener.port, 0);

    Plc plc;
    plc.station(0).setWord('h', 0, 0x1234);
    Session session(plc, SessionConfig());
    {
        Server server([&](const LoopControl& c) { serveTcp(listener, session, nullptr, c); });
        for (int round = 0; round < 2; ++round) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(quint16(listener.port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            // Half a request left by the first client must not spoil the second's.
            ASSERT_TRUE(writeAll(fd, kReadH0));
            EXPECT_EQ(readFor(fd, 9, 3000), replyFrame("r3412")) << round;
            ASSERT_TRUE(writeAll(fd, kReadH0.left(5)));
            // Gives the server time to take in the half request before the connection closes.
            usleep(20000);
            ::close(fd);
        }
    }
    closeTcp(&listener);
}

}  // namespace
