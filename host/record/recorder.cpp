#include "host/record/recorder.h"

#include <QtCore/QDateTime>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pcap/pcap.h>

namespace host {
namespace record {
namespace {

// A pcap file header, and each record's own header in it.
constexpr qint64 kFileHeaderBytes = 24;
constexpr qint64 kRecordHeaderBytes = 16;

}  // namespace

Recorder::Recorder(int maxRecords, qint64 maxBytes) : maxRecords_(maxRecords), maxBytes_(maxBytes)
{
    steady0_ = steady_.nowUs();
    wall0_ = QDateTime::currentMSecsSinceEpoch() * 1000;
}

Recorder::~Recorder() { stop(); }

qint64 Recorder::nowUs() { return wall0_ + (steady_.nowUs() - steady0_); }

bool Recorder::start(const QString& path, qint64 maxFileBytes, QString* error)
{
    path_ = path;
    maxFileBytes_ = maxFileBytes;
    dead_ = pcap_open_dead_with_tstamp_precision(kLinkType, kSnapLen, PCAP_TSTAMP_PRECISION_MICRO);
    if (!dead_) {
        *error = QStringLiteral("--record %1: libpcap could not set up a capture").arg(path);
        return false;
    }
    if (!openFile(path, error)) {
        pcap_close(dead_);
        dead_ = nullptr;
        return false;
    }
    running_ = true;
    writer_ = std::thread([this] { writerMain(); });
    return true;
}

void Recorder::stop()
{
    if (!running_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Drops at the very end are said too, past the buffer's bound.
        if (lostPending_ > 0 && !failed_) {
            Record lost;
            lost.us = nowUs();
            lost.kind = Lost;
            lost.body = encodeLost(lostPending_);
            queue_.push_back(std::move(lost));
            lostPending_ = 0;
        }
        quit_ = true;
    }
    wake_.notify_one();
    writer_.join();
    running_ = false;
    closeFile();
    if (dead_)
        pcap_close(dead_);
    dead_ = nullptr;
}

void Recorder::setUp(const SessionSettings& settings, const QVector<HostVariable>& vars)
{
    add(Settings, Host, 0, encodeSettings(settings));
    add(Vars, Host, 0, encodeVars(vars));
}

// The lock is held for a push onto the queue and nothing else.
bool Recorder::add(quint8 kind, quint8 dir, quint8 flags, const QByteArray& body)
{
    Record r;
    r.us = nowUs();
    r.kind = kind;
    r.dir = dir;
    r.flags = flags;
    r.body = body;
    bool wakeWriter = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_ || failed_)
            return false;
        const int need = lostPending_ > 0 ? 2 : 1;
        if (int(queue_.size()) + need > maxRecords_ || queuedBytes_ + body.size() > maxBytes_) {
            ++lostPending_;
            ++counts_.dropped;
            if (!told_) {
                told_ = true;
                messages_ << QStringLiteral("recording: buffer full, records dropped (the disk "
                                            "is slower than the link); the file says where");
            }
            return false;
        }
        if (lostPending_ > 0) {
            Record lost;
            lost.us = r.us;
            lost.kind = Lost;
            lost.body = encodeLost(lostPending_);
            queue_.push_back(std::move(lost));
            lostPending_ = 0;
        }
        queuedBytes_ += body.size();
        queue_.push_back(std::move(r));
        // Woken only when work piles up; otherwise it comes round by itself.
        wakeWriter = queue_.size() >= 256;
    }
    if (wakeWriter)
        wake_.notify_one();
    return true;
}

QStringList Recorder::takeMessages()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList m;
    m.swap(messages_);
    return m;
}

RecorderCounts Recorder::counts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

// Stores batches a few times a second and flushes after each, so that the
// file is whole up to the last batch should the host be killed.
void Recorder::writerMain()
{
    std::deque<Record> batch;
    for (;;) {
        bool quit = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(200),
                           [this] { return quit_ || queue_.size() >= 256; });
            batch.swap(queue_);
            queuedBytes_ = 0;
            quit = quit_;
        }
        bool ok = !failed_;
        errno = 0;
        for (const Record& r : batch) {
            if (!ok)
                break;
            ok = store(r);
        }
        if (ok && dumper_)
            checkWrites();
        batch.clear();
        if (quit)
            return;
    }
}

bool Recorder::openFile(const QString& path, QString* error)
{
    dumper_ = pcap_dump_open(dead_, path.toLocal8Bit().constData());
    if (!dumper_) {
        *error = QStringLiteral("--record %1: %2").arg(path, QString::fromLocal8Bit(pcap_geterr(dead_)));
        return false;
    }
    fileBytes_ = kFileHeaderBytes;
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.files;
    counts_.lastFile = path;
    return true;
}

bool Recorder::store(const Record& r)
{
    const QByteArray bytes = encode(r);
    const qint64 size = kRecordHeaderBytes + bytes.size();
    if (r.kind == Settings || r.kind == Vars) {
        if (!(r.flags & Repeated))
            head_.append(r);
    } else if (maxFileBytes_ > 0 && fileBytes_ + size > maxFileBytes_ && !rotate()) {
        return false;
    }
    pcap_pkthdr h{};
    h.ts.tv_sec = r.us / 1000000;
    h.ts.tv_usec = r.us % 1000000;
    h.caplen = bpf_u_int32(bytes.size());
    h.len = bpf_u_int32(bytes.size());
    pcap_dump(reinterpret_cast<u_char*>(dumper_), &h, reinterpret_cast<const u_char*>(bytes.constData()));
    fileBytes_ += size;
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.written;
    return true;
}

// pcap_dump() reports nothing: a write that failed while it filled the
// stdio buffer shows as the stream's error, a later one at the flush.
bool Recorder::checkWrites()
{
    if (pcap_dump_flush(dumper_) == 0 && !std::ferror(pcap_dump_file(dumper_)))
        return true;
    fail(errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("write error"));
    return false;
}

bool Recorder::rotate()
{
    if (!checkWrites())
        return false;
    closeFile();
    QString error;
    const QString next = QStringLiteral("%1.%2").arg(path_).arg(counts().files);
    if (!openFile(next, &error)) {
        fail(error);
        return false;
    }
    for (Record r : head_) {
        r.flags |= Repeated;
        if (!store(r))
            return false;
    }
    return true;
}

void Recorder::fail(const QString& why)
{
    closeFile();
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
    counts_.stopped = true;
    messages_ << QStringLiteral("recording stopped: %1: %2; the session goes on without it")
                     .arg(counts_.lastFile, why);
    queue_.clear();
    queuedBytes_ = 0;
}

void Recorder::closeFile()
{
    if (dumper_)
        pcap_dump_close(dumper_);
    dumper_ = nullptr;
}

}  // namespace record
}  // namespace host
