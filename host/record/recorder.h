// The recorder: records handed in from any thread go through a bounded
// buffer to a writer thread that stores them in pcap files through libpcap.
// Handing a record in never waits on the disk: when the buffer is full the
// record is dropped and counted, and a record saying how many were lost
// goes in as soon as there is room. A write error stops the recording with
// one message; whoever handed records in goes on as before.
#ifndef XGT_HOST_RECORDER_H
#define XGT_HOST_RECORDER_H

#include <QtCore/QStringList>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "host/link.h"
#include "host/record/record_format.h"

struct pcap;
struct pcap_dumper;

namespace host {
namespace record {

struct RecorderCounts {
    qint64 written = 0;       // records stored
    qint64 dropped = 0;       // records lost to a full buffer
    int files = 0;            // files opened (more than one when rotated)
    bool stopped = false;     // a write error ended the recording
    QString lastFile;
};

class Recorder {
public:
    // maxRecords and maxBytes bound the buffer between the threads.
    explicit Recorder(int maxRecords = 16384, qint64 maxBytes = 8 << 20);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Opens path for writing (on the caller's thread, so that a bad path is
    // told at once) and starts the writer. maxFileBytes > 0 rotates: once a
    // file would grow past it the next one is path.1, then path.2, ...;
    // each starts with the set-up records again.
    bool start(const QString& path, qint64 maxFileBytes, QString* error);
    // Stores what remains in the buffer, closes the file, ends the writer.
    void stop();
    bool running() const { return running_; }

    // The set-up records: stored first, and again at the head of each
    // rotated file. Call before the first add().
    void setUp(const SessionSettings& settings, const QVector<HostVariable>& vars);

    // Hands one record in; time-stamped now. False when it was dropped.
    bool add(quint8 kind, quint8 dir, quint8 flags, const QByteArray& body);

    // Messages for the user since the last call (a full buffer, a write
    // error), each said once.
    QStringList takeMessages();
    RecorderCounts counts() const;

    // The recorder's clock: wall-clock microseconds that never step back,
    // carried by the steady clock from the start.
    qint64 nowUs();

private:
    void writerMain();
    bool openFile(const QString& path, QString* error);
    bool store(const Record& r);
    bool rotate();
    bool checkWrites();
    void fail(const QString& why);
    void closeFile();

    const int maxRecords_;
    const qint64 maxBytes_;
    QString path_;
    qint64 maxFileBytes_ = 0;
    SteadyClock steady_;
    qint64 steady0_ = 0;
    qint64 wall0_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Record> queue_;
    qint64 queuedBytes_ = 0;
    quint32 lostPending_ = 0;
    bool told_ = false;       // the user was told of a full buffer
    bool quit_ = false;
    QStringList messages_;
    RecorderCounts counts_;
    bool running_ = false;

    // The writer thread's own.
    std::thread writer_;
    pcap* dead_ = nullptr;
    pcap_dumper* dumper_ = nullptr;
    qint64 fileBytes_ = 0;
    bool failed_ = false;
    QVector<Record> head_;    // the set-up records, for each new file
};

}  // namespace record
}  // namespace host

#endif
