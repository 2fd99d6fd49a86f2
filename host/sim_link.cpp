/*
 * Runs a simulator as a child process and talks to it over the pseudo-terminal that it names on
 * its standard output. open() starts the child, waits for that one line and opens a TtyLink on the
 * path in it; after that, writing, reading and discarding pass straight through to the TtyLink.
 * The object owns both the child and the terminal, and close() gives them up in the reverse order
 * of their creation.
 */
#include <QtCore/QProcess>

#include "host/links.h"

namespace host {

SimLink::SimLink(QString program, QStringList args, int startTimeoutMs)
    : program_(std::move(program)), args_(std::move(args)), startTimeoutMs_(startTimeoutMs)
{
}

SimLink::~SimLink() { close(); }

QString SimLink::describe() const
{
    // Until the simulator has named its pty, the program name identifies the link.
    return ptyPath_.isEmpty() ? QStringLiteral("sim %1").arg(program_)
                              : QStringLiteral("sim (pty %1)").arg(ptyPath_);
}

bool SimLink::open(QString* error)
{
    close();
    child_.reset(new QProcess);
    child_->setProgram(program_);
    // The simulator ends by itself when our end of its stdin closes, so it
    // cannot outlive a host that is killed.
    child_->setArguments(QStringList{QStringLiteral("--pty")} + args_ +
                         QStringList{QStringLiteral("--exit-on-stdin-eof")});
    // Standard output is kept for the pty line. The child's error output goes to the host's own,
    // so its messages cannot be taken for that line.
    child_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child_->start();
    if (!child_->waitForStarted(startTimeoutMs_)) {
        *error = QStringLiteral("cannot start the simulator %1: %2")
                     .arg(program_, child_->errorString());
        // The message is built first, because stopChild() destroys the QProcess that holds the
        // error text.
        stopChild();
        return false;
    }
    SteadyClock clock;
    // Naming the pty gets a time allowance of its own after the start: with 3000 ms, the two waits
    // together can take about 6 s.
    const qint64 deadline = clock.nowUs() + qint64(startTimeoutMs_) * 1000;
    const QByteArray prefix("xgt-sim: pty ");
    // Waiting for a whole line keeps a path that arrives in two pieces from being cut short.
    while (!child_->canReadLine()) {
        const qint64 left = (deadline - clock.nowUs()) / 1000;
        if (left <= 0 || child_->state() == QProcess::NotRunning) {
            *error = child_->state() == QProcess::NotRunning
                         ? QStringLiteral("the simulator %1 ended before naming its pty")
                               .arg(program_)
                         : QStringLiteral("the simulator %1 named no pty within %2 ms")
                               .arg(program_)
                               .arg(startTimeoutMs_);
            stopChild();
            return false;
        }
        // Waits of at most 100 ms bring the loop back to look at the child's state and the
        // deadline.
        child_->waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(left, 100))));
    }
    const QByteArray line = child_->readLine().trimmed();
    if (!line.startsWith(prefix) || line.size() == prefix.size()) {
        *error = QStringLiteral("the simulator %1 printed '%2' instead of 'xgt-sim: pty PATH'")
                     .arg(program_, QString::fromLocal8Bit(line));
        stopChild();
        return false;
    }
    // "xgt-sim: pty /dev/pts/4" leaves "/dev/pts/4"; trimming has already removed the line end.
    ptyPath_ = QString::fromLocal8Bit(line.mid(prefix.size()));
    tty_.reset(new TtyLink(ptyPath_));
    if (!tty_->open(error)) {
        stopChild();
        return false;
    }
    return true;
}

void SimLink::close()
{
    tty_.reset();
    stopChild();
}

// Asks the child to end and kills it if it is still there after 2 s, so this can block for about 4
// s. Without a child it does nothing, which lets close() run repeatedly.
void SimLink::stopChild()
{
    if (!child_)
        return;
    if (child_->state() != QProcess::NotRunning) {
        child_->terminate();
        if (!child_->waitForFinished(2000)) {
            child_->kill();
            child_->waitForFinished(2000);
        }
    }
    child_.reset();
}

bool SimLink::write(const QByteArray& bytes, QString* error)
{
    if (!tty_) {
        *error = QStringLiteral("the simulator is not running");
        return false;
    }
    return tty_->write(bytes, error);
}

int SimLink::read(char* buf, int max, qint64 deadlineUs, QString* error)
{
    if (!tty_) {
        *error = QStringLiteral("the simulator is not running");
        return -1;
    }
    return tty_->read(buf, max, deadlineUs, error);
}

void SimLink::discardInput()
{
    if (tty_)
        tty_->discardInput();
}

}  // namespace host
