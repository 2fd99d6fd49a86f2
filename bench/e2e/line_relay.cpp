// xgt-bench-line: a serial line emulated between two terminal paths, for
// measuring line use. It opens PEER (the simulator's pty), makes a pty pair
// of its own whose path the host opens, and forwards every byte in both
// directions when it would have fully arrived on a line at BAUD, 10 bits a
// byte: a byte starts when it is handed over or when the byte before it in
// the same direction has left, whichever is later.
//
// A relay rather than a pacing option in the simulator: it stands outside
// both programs under test, neither of which is paced by itself, so both
// directions take their wire time by one rule and one clock, and the time
// the wire is busy is measured here, not worked out from counts. Its own
// wake-up delay counts against the two ends; it reports that delay.
//
// Usage: xgt-bench-line BAUD PEER
// Prints "xgt-bench-line: pty PATH" first, relays until standard input
// closes, then prints one line of figures:
//   xgt-bench-line: baud B to-peer N from-peer N window S busy S overlap S
//     host-turn-us MEDIAN peer-turn-us MEDIAN turns N N late-us MEDIAN P99 MAX
//     realtime 0|1
// window runs from the first byte's start to the last byte's end; busy is
// the time some byte was on the wire in either direction, overlap the time
// both directions were (a collision on a half-duplex line); a turn is the
// quiet time from the end of one side's last byte to the start of the other
// side's first, as the relay saw them (host-turn: reply end to request
// start; peer-turn: request end to reply start); late is how long after its
// arrival time each byte was written on; realtime tells whether it ran at
// real-time priority (where allowed), so that other work on the machine
// delays the instrument less than the programs it measures.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using Ns = long long;

Ns nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return Ns(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool makeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

void setNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Byte {
    char c;
    Ns due;  // when its last bit has arrived
};

// One direction of the line.
struct Direction {
    int from = -1, to = -1;
    std::deque<Byte> queue;
    Ns free = 0;      // when the wire of this direction is next free
    long bytes = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BAUD PEER\n", argv[0]);
        return 2;
    }
    const long baud = std::atol(argv[1]);
    if (baud <= 0) {
        std::fprintf(stderr, "xgt-bench-line: bad baud rate %s\n", argv[1]);
        return 2;
    }
    const Ns byteNs = 10LL * 1000000000LL / baud;
    // Wake-ups as close to the due times as the kernel gives them: the
    // default timer slack of 50 us is half a byte at 115 200 baud.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    // It only ever sleeps in ppoll, so a real-time priority cannot starve
    // anything; without the right to it, it runs as it is.
    sched_param priority{};
    priority.sched_priority = 10;
    const bool realtime = sched_setscheduler(0, SCHED_FIFO, &priority) == 0;

    const int peer = ::open(argv[2], O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (peer < 0 || !makeRaw(peer)) {
        std::fprintf(stderr, "xgt-bench-line: cannot open %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    int master = -1, slave = -1;
    char path[256];
    if (openpty(&master, &slave, path, nullptr, nullptr) != 0 || !makeRaw(slave) || !makeRaw(master)) {
        std::fprintf(stderr, "xgt-bench-line: openpty: %s\n", std::strerror(errno));
        return 1;
    }
    // The slave stays open here, so the pair lives while the host opens and
    // closes its path.
    setNonBlocking(master);
    setNonBlocking(peer);
    std::printf("xgt-bench-line: pty %s\n", path);
    std::fflush(stdout);

    // toPeer: host -> simulator (requests); toHost: simulator -> host.
    Direction dirs[2];
    dirs[0].from = master;
    dirs[0].to = peer;
    dirs[1].from = peer;
    dirs[1].to = master;

    Ns first = -1, last = 0, busy = 0, busyUntil = 0, perDirection = 0;
    int lastSide = -1;  // the side whose byte last ended
    Ns lastEnd = 0;
    std::vector<double> turns[2], late;
    bool stdinOpen = true;

    while (stdinOpen) {
        // Write what is due.
        Ns now = nowNs();
        for (Direction& d : dirs) {
            char out[512];
            int n = 0;
            while (!d.queue.empty() && d.queue.front().due <= now && n < int(sizeof out)) {
                late.push_back(double(now - d.queue.front().due) / 1e3);
                out[n++] = d.queue.front().c;
                d.queue.pop_front();
            }
            for (int at = 0; at < n;) {
                const ssize_t w = ::write(d.to, out + at, size_t(n - at));
                if (w > 0) {
                    at += int(w);
                } else if (w < 0 && errno == EAGAIN) {
                    pollfd p{d.to, POLLOUT, 0};
                    ::poll(&p, 1, 10);
                } else {
                    break;  // nobody there: the byte is lost, as on a line
                }
            }
        }
        // Wait for input or the next due byte.
        Ns next = -1;
        for (const Direction& d : dirs)
            if (!d.queue.empty() && (next < 0 || d.queue.front().due < next))
                next = d.queue.front().due;
        now = nowNs();
        const Ns waitNs = next < 0 ? 100000000LL : std::max<Ns>(0, next - now);
        const timespec timeout{time_t(waitNs / 1000000000LL), long(waitNs % 1000000000LL)};
        pollfd fds[3] = {{master, POLLIN, 0}, {peer, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (ppoll(fds, 3, &timeout, nullptr) < 0 && errno != EINTR)
            break;
        const Ns at = nowNs();
        for (int side = 0; side < 2; ++side) {
            if (!(fds[side].revents & POLLIN)) {
                if (fds[side].revents & (POLLHUP | POLLERR)) {
                    // The far end went away; wait for it rather than spin.
                    usleep(1000);
                }
                continue;
            }
            Direction& d = dirs[side];
            char buf[4096];
            const ssize_t n = ::read(d.from, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                const Ns start = std::max(at, d.free);
                const Ns end = start + byteNs;
                d.free = end;
                d.queue.push_back(Byte{buf[i], end});
                ++d.bytes;
                if (first < 0)
                    first = start;
                last = std::max(last, end);
                perDirection += byteNs;
                busy += std::max<Ns>(0, end - std::max(start, busyUntil));
                busyUntil = std::max(busyUntil, end);
                // A side starts talking after the other's last byte ended.
                if (lastSide >= 0 && lastSide != side && start >= lastEnd)
                    turns[side].push_back(double(start - lastEnd) / 1e3);
                if (lastSide != side || end > lastEnd) {
                    lastSide = side;
                    lastEnd = end;
                }
            }
        }
        if (fds[2].revents) {
            char c;
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n <= 0)
                stdinOpen = false;
        }
    }

    const double window = first < 0 ? 0 : double(last - first) / 1e9;
    std::printf("xgt-bench-line: baud %ld to-peer %ld from-peer %ld window %.6f busy %.6f "
                "overlap %.6f host-turn-us %.1f peer-turn-us %.1f turns %zu %zu late-us %.1f %.1f "
                "%.1f realtime %d\n",
                baud, dirs[0].bytes, dirs[1].bytes, window, double(busy) / 1e9,
                double(perDirection - busy) / 1e9, median(turns[0]), median(turns[1]),
                turns[0].size(), turns[1].size(), median(late), percentile(late, 0.99),
                percentile(late, 1.0), realtime ? 1 : 0);
    std::fflush(stdout);
    close(master);
    close(slave);
    close(peer);
    return 0;
}
