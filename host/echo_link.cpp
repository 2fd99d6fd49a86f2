/*
 * Wraps a link on which sent bytes come back, and strips that echo before the caller sees the
 * reply. A write remembers its bytes and reads them back at once; whatever echo is late is
 * stripped by the following reads. Bytes that prove to be reply wait in a buffer that is served
 * before the inner link is read again.
 */
#include <cstring>

#include "host/links.h"

namespace host {

// Without a clock the link makes and owns one; a clock passed in is only borrowed and must outlive
// the link.
EchoLink::EchoLink(std::unique_ptr<Link> inner, qint64 perByteUs, qint64 marginUs, Clock* clock)
    : inner_(std::move(inner)), perByteUs_(perByteUs), marginUs_(marginUs),
      ownClock_(clock ? nullptr : new SteadyClock), clock_(clock ? clock : ownClock_.get())
{
}

EchoLink::~EchoLink() = default;

QString EchoLink::describe() const { return inner_->describe() + QStringLiteral(" echo"); }

bool EchoLink::open(QString* error)
{
    expected_.clear();
    reply_.clear();
    return inner_->open(error);
}

void EchoLink::close()
{
    expected_.clear();
    reply_.clear();
    inner_->close();
}

// Drops what matches the echo still expected; from the first byte that does
// not, the rest is reply and no more echo is expected.
void EchoLink::take(const char* bytes, int n)
{
    // With "ABC" expected, "ABX" drops "AB", keeps "X" as reply and stops expecting the "C".
    int same = 0;
    while (same < n && same < expected_.size() && bytes[same] == expected_[same])
        ++same;
    expected_.remove(0, same);
    if (same < n) {
        expected_.clear();
        reply_.append(bytes + same, n - same);
    }
}

bool EchoLink::write(const QByteArray& bytes, QString* error)
{
    expected_.clear();
    reply_.clear();
    if (!inner_->write(bytes, error))
        return false;
    expected_ = bytes;
    // For 20 bytes at 1000 us each and a margin of 5000 us, the echo has 25 ms to arrive.
    const qint64 deadline = clock_->nowUs() + qint64(bytes.size()) * perByteUs_ + marginUs_;
    char buf[256];
    // Never more than the echo still expected: the reply stays in the link.
    while (!expected_.isEmpty() && reply_.isEmpty()) {
        const int n = inner_->read(buf, qMin(int(sizeof buf), expected_.size()), deadline, error);
        if (n < 0)
            return false;
        // A late or absent echo is no error: a line without echo still works, since the first
        // differing byte ends the matching.
        if (n == 0)
            break;
        take(buf, n);
    }
    return true;
}

int EchoLink::read(char* buf, int max, qint64 deadlineUs, QString* error)
{
    while (reply_.isEmpty()) {
        const int n = inner_->read(buf, max, deadlineUs, error);
        // With no echo pending the bytes are already in the caller's buffer and go straight out.
        // Otherwise they are sorted first, and a chunk that was all echo leads to another read by
        // the same deadline.
        if (n <= 0 || expected_.isEmpty())
            return n;
        take(buf, n);
    }
    const int n = qMin(max, reply_.size());
    if (n <= 0)
        return 0;
    std::memcpy(buf, reply_.constData(), size_t(n));
    // What did not fit into max stays for the next call.
    reply_.remove(0, n);
    return n;
}

void EchoLink::discardInput()
{
    expected_.clear();
    reply_.clear();
    inner_->discardInput();
}

}  // namespace host
