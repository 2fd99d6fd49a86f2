// A complete small host for the driver: the loop an HMI runtime runs, in one
// file, on the public header and Qt 5 Core alone. docs/integrating.md says
// why each step is the way it is.
//
//   minimal_host TTY [VALUE]
//
// Opens TTY (a serial port or a pseudo-terminal) raw, has the driver read
// h-words 100 and 101 cyclically, and prints them once the PLC has answered.
// With VALUE (0..65535) it then writes VALUE to h-word 101 and waits for the
// PLC's answer. Exit status: 0 done, 1 the PLC did not answer, 2 usage.

#include <lg_xgt_cpu.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

const speed_t kBaud = B9600;   // the PLC port's speed; a pseudo-terminal ignores it
const int kFirstByteMs = 500;  // wait for a reply's first byte
const int kGapMs = 50;         // wait for each further byte of it
const int kQuietMs = 500;      // quiet line wanted after a failed attempt
const char ACK = 0x06, ETX = 0x03;
const int kWriteConn = 1;      // connNo of our screen write, to know its answer

int openRaw(const char* path)
{
    const int fd = ::open(path, O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);  // 8 data bits, no parity, no echo, no CR/LF translation
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;  // read() never blocks: poll() does the waiting
        t.c_cc[VTIME] = 0;
        cfsetispeed(&t, kBaud);
        cfsetospeed(&t, kBaud);
        if (tcsetattr(fd, TCSANOW, &t) == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

// Up to n bytes, waiting at most ms for the first; 0 when none came.
int readSome(int fd, char* b, int n, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return 0;
    const ssize_t got = ::read(fd, b, size_t(n));
    return got > 0 ? int(got) : 0;
}

// Reads on (into got, if given) until nothing has come for ms. A line that
// never goes quiet is left after 4 KiB.
void readUntilQuiet(int fd, int ms, QByteArray* got = nullptr)
{
    char b[256];
    int n = 0;
    for (int total = 0; total < 4096 && (n = readSome(fd, b, sizeof b, ms)) > 0; total += n) {
        if (got)
            got->append(b, n);
    }
}

// A reply is ACK, the letter of the command it answers, ..., ETX, at exactly
// the length the frame expects. The driver itself checks only the length and
// the SUM, so the framing is the host's part.
bool isReply(const char* b, int n, int want, char letter)
{
    return n == want && want >= 3 && b[0] == ACK && b[1] == letter && b[n - 1] == ETX;
}

QByteArray collectReply(int fd, int want, char letter)
{
    QByteArray got;
    char b[600];  // the longest reply, 127 words, is 513 bytes
    for (int wait = kFirstByteMs; got.size() < want; wait = kGapMs) {
        const int n = readSome(fd, b, qMin(want - got.size(), int(sizeof b)), wait);
        if (n == 0)
            break;  // first-byte timeout, or the gap after a byte ran out
        got.append(b, n);
    }
    if (isReply(got.constData(), got.size(), want, letter))
        return got;  // the usual case: handed to the driver at once
    if (got.size() == want)
        readUntilQuiet(fd, kGapMs, &got);  // a stray byte: see everything that came
    int at = -1, found = 0;
    for (int i = 0; i + want <= got.size(); ++i) {
        if (isReply(got.constData() + i, want, want, letter)) {
            at = i;
            ++found;
        }
    }
    if (found == 1)
        return got.mid(at, want);
    // No single reply in it: the driver gets the real length (or one short),
    // never a window of the right length that is not a reply.
    return got.left(got.size() == want ? want - 1 : got.size());
}

// What the loop tells the main thread.
struct Shared {
    std::mutex m;
    std::condition_variable cv;
    int readsDone = 0;     // accepted reads of the block that holds h100
    int writeResult = -1;  // result code of our write once its exchange ended
    int givenUp = 0;       // exchanges given up; in single-station mode each
                           // one also drops every pending write
};

bool accepted(int result) { return result == 1 || result == 100; }

// Whether an answer record is a read that covered h-word w. Types 0 and 8
// both name area h, and a block may carry either.
bool coversH(const RW_VAR& a, int w)
{
    return a.rwMode == 0 && (a.type == 0 || a.type == 8) && a.addr <= w && w < a.addr + a.count;
}

// The communication thread: the only one that calls ComCommunication and
// DataCom or touches ComInfo.retryCount.
void communicate(int fd, ComInfo* info, Shared* s, const std::atomic<bool>* stop)
{
    while (!*stop) {
        Protocol* p = ComCommunication();
        if (!p) {  // nothing to send now
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // *p is freed by the DataCom that ends its exchange: copy what we need.
        const QByteArray frame = p->frame.left(p->sendLength);
        const int want = p->replyLength;
        tcflush(fd, TCIFLUSH);  // whatever waits answers nothing we sent
        QByteArray reply;
        if (::write(fd, frame.constData(), size_t(frame.size())) == frame.size()) {
            tcdrain(fd);  // the first-byte timeout runs from the frame's last byte
            reply = collectReply(fd, want, frame.at(1));  // a link frame's command letter
        }
        // A copy: the answer record is rewritten by the next DataCom.
        const RW_VAR a = *DataCom(&reply, reply.size());
        if (a.result == 0) {  // failed attempt; the next ComCommunication repeats it
            std::printf("attempt failed, repeating\n");
            readUntilQuiet(fd, kQuietMs);  // so a late reply is not taken for the next
            continue;
        }
        if (accepted(a.result))
            info->retryCount = 0;  // count failures in a row, not since the last give-up
        else
            std::printf("given up: result %d (%s of type %d at %d)\n", a.result,
                        a.rwMode ? "write" : "read", a.type, a.addr);
        std::lock_guard<std::mutex> lock(s->m);
        if (!accepted(a.result))
            ++s->givenUp;
        else if (a.result == 1 && coversH(a, 100))  // 100 would mean: not stored
            ++s->readsDone;
        if (a.rwMode == 1 && a.connNo == kWriteConn)
            s->writeResult = a.result;
        s->cv.notify_all();
    }
}

template <class Pred>
bool waitFor(Shared& s, Pred done)
{
    std::unique_lock<std::mutex> lock(s.m);
    return s.cv.wait_for(lock, std::chrono::seconds(10), done);
}

}  // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long value = argc == 3 ? std::strtol(argv[2], &end, 0) : 0;
    if (argc < 2 || argc > 3 || (argc == 3 && (*end || value < 0 || value > 65535))) {
        std::fprintf(stderr, "usage: minimal_host TTY [VALUE]\n");
        return 2;
    }
    const int fd = openRaw(argv[1]);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }

    // Set-up, before the loop starts. The driver keeps a pointer to info.
    static ComInfo info{};
    info.maxWords = 32;    // words in one request, 1..127
    info.retryLimit = 2;   // failed attempts repeated before giving up
    info.localLinkId = 1;  // requests with this linkId store their replies
    info.runMode = 2;      // screen writes go to the PLC
    SetComInfo(&info);
    // No callbacks registered: the driver skips them. RegistCallBackFuncIntf
    // would set both; they run on the loop's thread with listMutex held.
    QList<HOST_VAR> vars;
    HOST_VAR h{};
    h.type = 8;  // h-words
    h.addrText = QStringLiteral("100");
    h.name = QStringLiteral("h100");
    h.count = 2;
    vars.append(h);
    ReCreatReadVarList(&vars);  // 0 in single-station mode, whatever it built

    Shared s;
    std::atomic<bool> stop{false};
    std::thread loop(communicate, fd, &info, &s, &stop);
    int status = 0;

    // GetRegisterData gives zeros for words never read: wait for a reply first.
    if (!waitFor(s, [&] { return s.readsDone > 0; })) {
        std::printf("no reply from the PLC\n");
        status = 1;
    } else {
        QByteArray out;  // empty: the driver only ever lengthens it
        GetRegisterData(QString(), 8, QStringLiteral("100"), 0, &out, 2);
        for (int i = 0; i < 2; ++i) {
            const int w = quint8(out[2 * i]) | quint8(out[2 * i + 1]) << 8;  // low byte first
            std::printf("h%d = %d (0x%04X)\n", 100 + i, w, w);
        }
    }

    if (status == 0 && argc == 3) {
        QByteArray data;
        data.append(char(value & 0xFF)).append(char(value >> 8));
        int givenUpBefore;
        {
            std::lock_guard<std::mutex> lock(s.m);
            givenUpBefore = s.givenUp;
        }
        // The text is not checked for typos: "1O1" would write word 0.
        SetRegisterData(QStringLiteral("h101"), 8, QStringLiteral("101"), 0, &data, 1, kWriteConn, 0);
        // It ends with its own answer, or unanswered when another exchange is
        // given up, which drops every pending write.
        waitFor(s, [&] { return s.writeResult >= 0 || s.givenUp > givenUpBefore; });
        std::lock_guard<std::mutex> lock(s.m);
        if (s.writeResult >= 0)
            std::printf("write h101 = %ld: %s (result %d)\n", value,
                        accepted(s.writeResult) ? "accepted" : "given up", s.writeResult);
        else
            std::printf("write h101 = %ld: dropped or unanswered\n", value);
        if (!accepted(s.writeResult))
            status = 1;
    }

    stop = true;
    loop.join();
    ::close(fd);
    return status;
}
