// The xgt-sim program as hosts start it: its first line, one exchange on the
// port it names, its exit on stdin's end or SIGTERM, and its counts.
#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "sim/transport.h"
#include "tests/sim/frames.h"

using namespace simtest;

// Runs the built simulator as a child process and checks it from outside. A test starts a Child,
// reads the first line to learn the device path, exchanges frames there, then ends the program by
// closing its stdin or by a signal. The exit status is collected before stderr is read, because
// the counts come out at the end. The child inherits the test's environment through this variable.
extern char** environ;

namespace {

// A child process with pipes on its stdin, stdout and stderr.
class Child {
public:
    explicit Child(const QStringList& args)
    {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        // The actions run in the order they were added, so the pipes are copied to 0, 1 and 2
        // before the originals close. A child that kept in[1] would hold its own stdin open and
        // never see its end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            posix_spawn_file_actions_addclose(&fa, fd);
        QList<QByteArray> storage{QByteArray(XGT_SIM_PROGRAM)};
        for (const QString& a : args)
            storage.append(a.toLocal8Bit());
        // argv only points into storage, so storage must be complete before this loop and must
        // outlive the spawn.
        std::vector<char*> argv;
        for (QByteArray& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, XGT_SIM_PROGRAM, &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        // The parent also gives up the child's ends; with a write end still open here, reading
        // stdout or stderr would not reach end of file after the child exits.
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    ~Child()
    {
        // A child already collected by wait() is left alone, since its process id may belong to
        // another process by then.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        closeStdin();
        for (int fd : {stdout_, stderr_})
            if (fd >= 0)
                ::close(fd);
    }

    bool started() const { return pid_ > 0; }
    QByteArray readLine(int timeoutMs)
    {
        // Reading one byte at a time leaves whatever follows the newline in the pipe. The timeout
        // applies to each byte, not to the line, and a timeout returns the part read so far.
        QByteArray line;
        while (!line.endsWith('\n')) {
            QByteArray c = readFor(stdout_, 1, timeoutMs);
            if (c.isEmpty())
                break;
            line += c;
        }
        return line;
    }
    QByteArray readStderr() { return readFor(stderr_, 1 << 16, 2000); }
    void closeStdin()
    {
        if (stdin_ >= 0)
            ::close(stdin_);
        // The -1 makes a second call, such as the destructor's, do nothing.
        stdin_ = -1;
    }
    // Needs a started child: kill() with -1 addresses every process the caller may signal.
    void signal(int sig) { kill(pid_, sig); }
    // The exit status, or -1 if it has not exited within the time.
    int wait(int timeoutMs)
    {
        for (int t = 0; t < timeoutMs; t += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // Death by a signal gives 128 plus its number, so SIGTERM left unhandled would
                // show as 143 and not as 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
};

// Word 0x91 begins at byte 0x122, which is sent low byte first as 2201.
const QByteArray kRead = linkFrame("rh22010002");  // word 0x91 of h

TEST(Program, PtyLineExchangeAndStdinEof)
{
    Child sim({"--pty", "--no-live", "--set", "h:0x91=0x1234", "--exit-on-stdin-eof"});
    ASSERT_TRUE(sim.started());
    QByteArray line = sim.readLine(5000);
    QRegularExpression announced("^xgt-sim: pty (/dev/pts/[0-9]+)\n$");
    QRegularExpressionMatch m = announced.match(QString::fromLocal8Bit(line));
    ASSERT_TRUE(m.hasMatch()) << line.constData();

    int fd = openRaw(m.captured(1).toLocal8Bit());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, kRead.constData(), size_t(kRead.size())), kRead.size());
    // The data 0x1234 also comes low byte first, as 3412. The 3C is the low byte of the sum of the
    // characters from r to 2, which is 0x13C.
    EXPECT_EQ(readFor(fd, 9, 3000), "\x06r34123C\x03");
    ::close(fd);

    sim.closeStdin();
    EXPECT_EQ(sim.wait(5000), 0);
    EXPECT_TRUE(sim.readStderr().contains("xgt-sim: requests 1 replies 1 unanswered 0"));
}

TEST(Program, SigtermEndsCleanlyWithCounts)
{
    Child sim({"--pty", "--drop", "1"});
    ASSERT_TRUE(sim.started());
    QByteArray line = sim.readLine(5000);
    ASSERT_TRUE(line.startsWith("xgt-sim: pty /dev/pts/")) << line.constData();
    // The prefix "xgt-sim: pty " is 13 characters long, and trimming removes the newline.
    int fd = openRaw(line.mid(13).trimmed());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, kRead.constData(), size_t(kRead.size())), kRead.size());
    EXPECT_TRUE(readFor(fd, 1, 300).isEmpty());
    ::close(fd);

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(5000), 0);
    // A dropped reply still counts as a reply, so both counts are 1.
    EXPECT_TRUE(sim.readStderr().contains("replies 1 unanswered 0 skipped-bytes 0 dropped 1"));
}

// Stray bytes reach the peer through the serving loop, paced and after their
// gap, and the STX behind reply 1 is never read back as a request.
TEST(Program, StrayBytesOnThePacedLine)
{
    Child sim({"--pty", "--no-live", "--set", "h:0x91=0x1234", "--exit-on-stdin-eof",
               "--pace-baud", "115200", "--stray-gap-us", "2000", "--stray-before-at", "1:0",
               "--stray-after-at", "1:0x02", "--stray-inside-at", "2"});
    ASSERT_TRUE(sim.started());
    QByteArray line = sim.readLine(5000);
    ASSERT_TRUE(line.startsWith("xgt-sim: pty /dev/pts/")) << line.constData();
    int fd = openRaw(line.mid(13).trimmed());
    ASSERT_GE(fd, 0);
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(::write(fd, kRead.constData(), size_t(kRead.size())), kRead.size());
    // The explicit length 11 is needed because the leading zero byte would end a plain C string.
    // The second literal is split so that the digits 123 are not taken into the \x03 escape.
    // Together they make 11 + 10 = 21 bytes.
    EXPECT_EQ(readFor(fd, 21, 3000), QByteArray("\x00\x06r34123C\x03\x02", 11) +
                                         "\x06r34\x03" "123C\x03");
    ::close(fd);

    sim.closeStdin();
    EXPECT_EQ(sim.wait(5000), 0);
    QByteArray counts = sim.readStderr();
    EXPECT_TRUE(counts.contains("requests 2 replies 2 unanswered 0 skipped-bytes 0 "))
        << counts.constData();
    EXPECT_TRUE(counts.contains(" stray-before 1 stray-inside 1 stray-after 1 stray-bytes 3\n"))
        << counts.constData();
}

// The serial transport, served on a pseudo-terminal that the test owns.
TEST(Program, SerialOnAPseudoTerminal)
{
    xgtsim::PtyPair pty;
    QString error;
    ASSERT_TRUE(xgtsim::openPty(&pty, &error)) << error.toStdString();
    Child sim({"--serial", pty.path, "--baud", "19200", "--no-live", "--set", "h:0x91=0x1234"});
    ASSERT_TRUE(sim.started());
    EXPECT_EQ(sim.readLine(5000), "xgt-sim: serial " + pty.path.toLocal8Bit() + "\n");
    ASSERT_EQ(::write(pty.master, kRead.constData(), size_t(kRead.size())), kRead.size());
    EXPECT_EQ(readFor(pty.master, 9, 3000), "\x06r34123C\x03");
    // This child was started without --exit-on-stdin-eof, so a signal ends it.
    sim.signal(SIGINT);
    EXPECT_EQ(sim.wait(5000), 0);
    xgtsim::closePty(&pty);
}

TEST(Program, BadStartsSayWhy)
{
    // A bad command line exits with 2, a port that cannot be opened with 1.
    Child badOption({"--drop", "2"});
    EXPECT_EQ(badOption.wait(5000), 2);
    EXPECT_TRUE(badOption.readStderr().contains("--drop"));

    Child noPort({"--serial", "/dev/no-such-port"});
    EXPECT_EQ(noPort.wait(5000), 1);
    EXPECT_TRUE(noPort.readStderr().contains("/dev/no-such-port"));
}

}  // namespace
