// Tuning a serial line at open: the USB adapter's latency timer found in a
// fake sysfs tree and told about, RS-485 mode asked of the port as the
// options say, and what a pty, which has neither, does with them.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <pty.h>
#include <unistd.h>

#include "fakes.h"
#include "host/exchange_loop.h"
#include "host/links.h"
#include "host/session.h"

using namespace host;

namespace {

// A directory tree of files and symbolic links under a temporary root.
class Tree {
public:
    // Creates missing parent directories, then writes the file. Paths start with a slash and are
    // appended to the root. A failed ASSERT leaves only this method, not the test that called it.
    void file(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(at(path)).path());
        QFile f(at(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // An absolute target is moved under the root, so that it cannot lead into the machine's own
    // /sys. A relative one is stored as given, because it resolves from the link's directory:
    // ../../ttyUSB0 in /dev/serial/by-id is /dev/ttyUSB0.
    void link(const QString& path, const QString& target)
    {
        QDir().mkpath(QFileInfo(at(path)).path());
        ASSERT_TRUE(QFile::link(target.startsWith('/') ? at(target) : target, at(path)));
    }
    QString at(const QString& path) const { return dir.path() + path; }

    // Deletes the whole tree when the Tree goes out of scope.
    QTemporaryDir dir;
};

// The shapes in which sysfs shows a device's timer, or does not.
struct TimerCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; what they need comes
    // through the Tree.
    void (*build)(Tree*);
    const char* device;     // the path the user gives, under the tree
    // -1 when no timer can be read; file is then empty and not compared.
    int ms;
    const char* file;       // where it was read, under the tree
};

const TimerCase kTimerCases[] = {
    {"usb-serial port, by its by-id link",
     [](Tree* t) {
         t->file("/dev/ttyUSB0", "");
         t->link("/dev/serial/by-id/usb-Maker_Cable_A1-if00-port0", "../../ttyUSB0");
         t->file("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", "16\n");
     },
     "/dev/serial/by-id/usb-Maker_Cable_A1-if00-port0", 16,
     "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer"},
    {"on a parent of the tty's device",
     [](Tree* t) {
         t->file("/dev/ttyACM3", "");
         t->file("/sys/devices/usb1/1-2/latency_timer", "4");
         QDir().mkpath(t->at("/sys/devices/usb1/1-2/1-2:1.0/tty/ttyACM3"));
         // The link leads to the interface 1-2:1.0, which has no timer of its own. The file is one
         // level up, on 1-2, so the search must climb from where the link leads, not from the
         // link's place under /sys/class.
         t->link("/sys/class/tty/ttyACM3/device", "/sys/devices/usb1/1-2/1-2:1.0");
     },
     "/dev/ttyACM3", 4, "/sys/devices/usb1/1-2/latency_timer"},
    {"already 1 ms",
     [](Tree* t) { t->file("/sys/bus/usb-serial/devices/ttyUSB1/latency_timer", "1\n"); },
     "/dev/ttyUSB1", 1, "/sys/bus/usb-serial/devices/ttyUSB1/latency_timer"},
    {"not shown",
     [](Tree* t) { QDir().mkpath(t->at("/sys/class/tty/ttyS0/device")); }, "/dev/ttyS0", -1, ""},
    {"unreadable text",
     [](Tree* t) { t->file("/sys/bus/usb-serial/devices/ttyUSB2/latency_timer", "fast\n"); },
     "/dev/ttyUSB2", -1, ""},
    // Above the sysfs root nothing is the device's.
    {"outside the tree",
     [](Tree* t) {
         // A climb from /sys/devices/x passes /sys and then the tree's root. Taking either of
         // these files would give 16 instead of -1.
         t->file("/sys/latency_timer", "16");
         t->file("/latency_timer", "16");
         QDir().mkpath(t->at("/sys/devices/x"));
         t->link("/sys/class/tty/ttyUSB3/device", "/sys/devices/x");
     },
     "/dev/ttyUSB3", -1, ""},
};

TEST(LatencyTimerTest, FoundWhereSysfsShowsItAndToldWhenAbove1ms)
{
    for (const TimerCase& c : kTimerCases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, so that files of one cannot answer for the next.
        Tree t;
        c.build(&t);
        // The by-id case needs the path inside the tree, where the link can be followed to
        // ttyUSB0. Cases that create no device file pass the path as it stands, and the tty's name
        // has to be enough.
        const QString device = c.device[0] == '/' && QFileInfo::exists(t.at(c.device))
                                   ? t.at(c.device)
                                   : QString::fromLatin1(c.device);
        QString file;
        EXPECT_EQ(latencyTimerMs(device, t.at("/sys"), &file), c.ms);
        if (c.ms >= 0) {
            // Canonical paths are compared because the timer may be reported by way of a symbolic
            // link, such as the tty's device link, and still be the right file.
            EXPECT_EQ(QFileInfo(file).canonicalFilePath(), QFileInfo(t.at(c.file)).canonicalFilePath());
        }
        const QString note = latencyNote(device, t.at("/sys"));
        // Covers both -1, nothing found, and 1, nothing to gain: no note in either case. 16 and 4
        // go on to the checks below.
        if (c.ms <= 1) {
            EXPECT_TRUE(note.isEmpty()) << note.toStdString();
            continue;
        }
        // It names the port as given, the timer, and both ways to lower it.
        EXPECT_TRUE(note.startsWith(device + ": ")) << note.toStdString();
        EXPECT_TRUE(note.contains(QStringLiteral("is %1 ms").arg(c.ms))) << note.toStdString();
        // The command must hold the very path that latencyTimerMs reported, so the note and the
        // lookup cannot drift apart.
        EXPECT_TRUE(note.contains("echo 1 | sudo tee " + file)) << note.toStdString();
        EXPECT_TRUE(note.contains("ATTR{latency_timer}=\"1\"")) << note.toStdString();
    }
}

// The port's driver as the test plays it: it records what it was asked and
// answers as told.
struct FakeDriver {
    serial_rs485 asked{};
    int calls = 0;
    int fail = 0;                       // errno to fail with, 0: accept
    // Changes the struct after it was recorded, the way a kernel driver writes back the settings
    // it really applied.
    std::function<void(serial_rs485*)> adjust;

    // Stands in for the ioctl call. It copies the request before failing or adjusting, so asked
    // holds what the caller wanted and not the answer. The callable keeps a pointer to this
    // object, which must outlive it; the descriptor is ignored.
    Rs485Ioctl ioctl()
    {
        return [this](int, serial_rs485* c) {
            ++calls;
            asked = *c;
            if (fail) {
                // Follows the system call's convention of -1 with the reason in errno, which the
                // caller needs to tell ENOTTY from EINVAL.
                errno = fail;
                return -1;
            }
            if (adjust)
                adjust(c);
            return 0;
        };
    }
};

// Parses a line with --vars added and reports a refusal as link NoLink, so callers test that
// instead of a ParseResult. The reason is left in text.
HostOptions parsed(QStringList args, QString* text)
{
    HostOptions o;
    args.prepend("xgt-host");
    args << "--vars" << "v";
    if (parseOptions(args, &o, text) != ParseResult::Run)
        o.link = HostOptions::NoLink;
    return o;
}

TEST(Rs485Test, TheOptionsReachThePort)
{
    const struct {
        QStringList args;
        __u32 flags;
        __u32 before, after;
    } cases[] = {
        {{"--rs485"}, SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND, 0, 0},
        {{"--rs485", "--rs485-delay-before-ms", "3", "--rs485-delay-after-ms", "100"},
         SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND, 3, 100},
        {{"--rs485", "--rs485-rts-low", "--rs485-delay-after-ms", "1"},
         SER_RS485_ENABLED | SER_RS485_RTS_AFTER_SEND, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString text;
        const HostOptions o = parsed(QStringList{"--serial", "/dev/ttyUSB0"} + c.args, &text);
        ASSERT_EQ(o.link, HostOptions::Serial) << text.toStdString();
        FakeDriver d;
        QString error, note;
        // Descriptor 3 is just a number here, as the fake never uses it.
        ASSERT_TRUE(applyRs485(3, o.rs485, "/dev/ttyUSB0", &error, &note, d.ioctl()));
        EXPECT_EQ(d.calls, 1);
        // Compared for equality, so a stray flag fails too. With --rs485-rts-low,
        // SER_RS485_RTS_AFTER_SEND must replace SER_RS485_RTS_ON_SEND, not join it.
        EXPECT_EQ(d.asked.flags, c.flags);
        EXPECT_EQ(d.asked.delay_rts_before_send, c.before);
        EXPECT_EQ(d.asked.delay_rts_after_send, c.after);
        EXPECT_TRUE(note.isEmpty()) << note.toStdString();
    }
}

TEST(Rs485Test, WhatThePortMakesOfIt)
{
    Rs485Settings s;
    s.enabled = true;
    s.delayBeforeMs = 50;
    QString error, note;

    // A driver that cannot delay applies 0 ms: open goes on and says so.
    FakeDriver capped;
    // The call succeeds, but the 50 ms asked for comes back as 0. Only a look at the struct after
    // the call can reveal that, and the note must give both values.
    capped.adjust = [](serial_rs485* c) { c->delay_rts_before_send = 0; };
    ASSERT_TRUE(applyRs485(3, s, "/dev/ttyS1", &error, &note, capped.ioctl()));
    EXPECT_TRUE(note.startsWith("/dev/ttyS1: ")) << note.toStdString();
    EXPECT_TRUE(note.contains("0 ms before")) << note.toStdString();
    EXPECT_TRUE(note.contains("asked: high, 50 ms")) << note.toStdString();

    // Refusals fail the open with the port's name.
    const struct {
        int fail;
        void (*adjust)(serial_rs485*);
        const char* says;
    } refusals[] = {
        {ENOTTY, nullptr, "/dev/ttyS1 has no RS-485 mode"},
        {EINVAL, nullptr, "/dev/ttyS1 refuses RS-485 mode"},
        {0, [](serial_rs485* c) { c->flags = 0; }, "/dev/ttyS1 did not switch to RS-485 mode"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.says);
        FakeDriver d;
        d.fail = r.fail;
        if (r.adjust)
            d.adjust = r.adjust;
        // Without this, the text of the refusal before could remain and be mistaken for this
        // one's.
        error.clear();
        // In the last case the call itself returns 0 and only the cleared flags show that the mode
        // is off, so a zero return must not be taken as success.
        EXPECT_FALSE(applyRs485(3, s, "/dev/ttyS1", &error, &note, d.ioctl()));
        EXPECT_TRUE(error.startsWith(r.says)) << error.toStdString();
    }
}

TEST(Rs485Test, OptionsOutsideASerialPortAreRefused)
{
    // The delay cases fix the range from outside: 101 and -1 are refused here, while
    // TheOptionsReachThePort has 100 accepted. --tty counts as a serial port for --rs485, and
    // --echo is not tied to one.
    const struct {
        QStringList args;
        const char* says;   // empty: accepted
    } cases[] = {
        {{"--tty", "/dev/pts/9", "--rs485"}, ""},
        {{"--tcp", "plc:4001", "--rs485"}, "--rs485 needs a serial port"},
        {{"--sim", "--rs485"}, "--rs485 needs a serial port"},
        {{"--serial", "/dev/ttyUSB0", "--rs485-rts-low"}, "need --rs485"},
        {{"--serial", "/dev/ttyUSB0", "--rs485-delay-after-ms", "2"}, "need --rs485"},
        {{"--serial", "/dev/ttyUSB0", "--rs485", "--rs485-delay-before-ms", "101"},
         "--rs485-delay-before-ms '101'"},
        {{"--serial", "/dev/ttyUSB0", "--rs485", "--rs485-delay-after-ms", "-1"},
         "--rs485-delay-after-ms '-1'"},
        {{"--tcp", "plc:4001", "--echo"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString text;
        const HostOptions o = parsed(c.args, &text);
        if (*c.says) {
            // NoLink is how parsed() marks a refused line.
            EXPECT_EQ(o.link, HostOptions::NoLink);
            EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        } else {
            EXPECT_NE(o.link, HostOptions::NoLink) << text.toStdString();
        }
    }
}

class Pty : public ::testing::Test {
protected:
    // Opens a pseudo-terminal pair and keeps both ends open for the test. The slave's path is what
    // the links open, and it exists only while the master is open.
    void SetUp() override
    {
        char name[128] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = QString::fromLocal8Bit(name);
    }
    void TearDown() override
    {
        ::close(master);
        ::close(slave);
    }
    // -1 makes the closes in TearDown fail harmlessly if openpty did not succeed.
    int master = -1, slave = -1;
    QString path;
};

// A pty has no serial flags, no latency timer and no RS-485 mode: the first
// two are left as they are, the last, asked for, fails the open.
TEST_F(Pty, OpensPlainAndRefusesRs485)
{
    // QSerialPort's notifiers want a thread with an event dispatcher.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EXPECT_FALSE(setLowLatency(slave));
    QString error, note;
    Rs485Settings on;
    on.enabled = true;
    // No ioctl is passed, unlike in the tests above, so the default one runs and the pty itself
    // has to answer.
    EXPECT_FALSE(applyRs485(slave, on, path, &error, &note));
    EXPECT_TRUE(error.startsWith(path + " has no RS-485 mode")) << error.toStdString();

    for (const char* link : {"--serial", "--tty"}) {
        SCOPED_TRACE(link);
        QString text;
        HostOptions o = parsed({link, path}, &text);
        std::unique_ptr<Link> plain = makeLink(o, QString());
        ASSERT_TRUE(plain->open(&error)) << error.toStdString();
        // The pty could not be set to low latency, but a plain open must neither fail nor remark
        // on it.
        EXPECT_TRUE(plain->openNotes().isEmpty());
        // Closed before the second link opens the same path, so that a refusal below can come only
        // from RS-485 mode.
        plain->close();

        o = parsed({link, path, "--rs485"}, &text);
        std::unique_ptr<Link> rs485 = makeLink(o, QString());
        error.clear();
        // The refusal must come out of open() itself, with the port's path in front, whether the
        // port was named by --serial or --tty.
        EXPECT_FALSE(rs485->open(&error));
        EXPECT_TRUE(error.startsWith(path + " has no RS-485 mode")) << error.toStdString();
    }
}

// A link that has something to say at every open.
class NotedLink : public FakeLink {
public:
    using FakeLink::FakeLink;
    // Two notes, so that the test can check their order as well.
    QStringList openNotes() const override { return {"timer is 16 ms", "rts applied low"}; }
};

TEST(LinkNotesTest, ToldOnceWhenTheLinkFirstOpens)
{
    FakeClock clock;
    // The handler returns no chunks, so the link would never reply; the test needs only the open.
    NotedLink link(&clock, [](const QByteArray&) { return QVector<FakeLink::Chunk>(); });
    ComInfo info{};
    Journal journal;
    // The loop is given pointers to the objects above, so they are declared first and outlive it.
    ExchangeLoop loop(staticDriverApi(), &info, &link, &clock, &journal, LoopTiming());
    QString error;
    ASSERT_TRUE(loop.open(&error));
    QStringList notes;
    for (const JournalEntry& e : journal.take())
        notes << e.note;
    // The full list is compared: both notes once, in the link's order, with no other entry in the
    // journal after the first open.
    EXPECT_EQ(notes, (QStringList{"timer is 16 ms", "rts applied low"}));
}

}  // namespace
