#include "host/replay/replay.h"

#include "host/board.h"
#include "host/exchange_loop.h"
#include "host/frame_decode.h"
#include "host/read_coverage.h"
#include "host/screen.h"
#include "host/session.h"

namespace host {
namespace replay {
namespace {

using namespace record;

void say(FILE* f, const QString& text)
{
    std::fprintf(f, "xgt-host: %s\n", text.toLocal8Bit().constData());
    std::fflush(f);
}

// The values of a screen write as --write takes them: bits a byte each,
// words two bytes low first.
QString writeOrderText(const WriteBody& w)
{
    QStringList values;
    const bool bits = w.type >= 0 && w.type <= 7;
    // As many values as the data holds, whatever count a damaged file says.
    const int n = qMin(w.count, bits ? w.data.size() : w.data.size() / 2);
    for (int i = 0; i < n; ++i) {
        if (bits)
            values << QString::number(uchar(w.data[i]));
        else
            values << QString::number(uchar(w.data[2 * i]) | (uchar(w.data[2 * i + 1]) << 8));
    }
    return w.name + QLatin1Char('=') + values.join(QLatin1Char(','));
}

QString frameLines(const char* label, const QByteArray& frame, bool relay)
{
    return QStringLiteral("  %1 %2\n  %3 %4")
        .arg(QLatin1String(label), hexBytes(frame), QString(int(qstrlen(label)), QLatin1Char(' ')),
             decodeFrame(frame, relay, -1));
}

class Runner {
public:
    Runner(const HostOptions& o, const Recording& rec, const DriverApi& api, FILE* out)
        : o_(o), rec_(rec), s_(rec.settings), api_(api), out_(out),
          board_(rec.vars, s_.multiStation, s_.station),
          screen_(api, &board_, ScreenOptions{false, o.trace, s_.relay, o.allWords, nullptr}, out)
    {
    }

    int run(const QString& driverFile);

private:
    bool split();
    quint32 follow(ExchangeLoop* loop, Journal* journal, const ReplayLink& link);
    void makeWrites(quint32 slot, bool all);
    static RW_VAR* dataComAfterWrites(QByteArray* reply, int length);
    void compare(const Attempt& a, quint32 call);
    void differ(const StoredRecord& at, const QString& what, const QString& detail = QString());

    const HostOptions& o_;
    const Recording& rec_;
    const SessionSettings& s_;
    DriverApi api_;
    FILE* out_;
    Board board_;
    Screen screen_;
    qint64 startUs_ = 0;

    QVector<const StoredRecord*> dataComs_, writes_;
    QVector<DataComBody> dc_;
    QVector<WriteBody> wr_;
    int nextDc_ = 0, nextWr_ = 0;
    const StoredRecord* lost_ = nullptr;
    bool diverged_ = false;
    quint32 calls_ = 0;       // ComCommunication calls the loop has made
    static Runner* current_;  // the one whose loop runs: DataCom is a plain function
};

Runner* Runner::current_ = nullptr;

// A write's slot among the driver's calls: 2c for one made while the frame
// of call c was out (before its DataCom), 2c + 1 for one made after.
quint32 writeSlot(const WriteBody& w, const StoredRecord& at)
{
    return 2 * w.call + ((at.r.flags & FrameOut) ? 0 : 1);
}

// Decodes the bodies the replay uses, up to the first gap in the recording.
bool Runner::split()
{
    for (const StoredRecord& s : rec_.records) {
        bool ok = true;
        if (s.r.kind == DataCom) {
            DataComBody b;
            ok = decodeDataCom(s.r.body, &b);
            dataComs_ << &s;
            dc_ << b;
        } else if (s.r.kind == Write) {
            WriteBody b;
            ok = decodeWrite(s.r.body, &b);
            writes_ << &s;
            wr_ << b;
        } else if (s.r.kind == Lost) {
            lost_ = &s;
            break;
        }
        if (!ok) {
            say(stderr, QStringLiteral("--replay %1: %2: a %3 record that does not hold one")
                            .arg(o_.replayPath, where(rec_, s), kindName(s.r.kind)));
            return false;
        }
    }
    return true;
}

void Runner::differ(const StoredRecord& at, const QString& what, const QString& detail)
{
    diverged_ = true;
    std::fprintf(out_, "replay: first difference at %s (%.3f s into the session): %s\n%s",
                 where(rec_, at).toLocal8Bit().constData(), double(at.r.us - startUs_) / 1e6,
                 what.toLocal8Bit().constData(),
                 detail.isEmpty() ? "" : (detail + QLatin1Char('\n')).toLocal8Bit().constData());
    std::fflush(out_);
}

// Writes are made where the recording made them: after as many frames
// were built as it says, before or after that frame's DataCom, through the
// same SetRegisterData call.
void Runner::makeWrites(quint32 slot, bool all)
{
    while (!diverged_ && nextWr_ < wr_.size() && (all || writeSlot(wr_[nextWr_], *writes_[nextWr_]) <= slot)) {
        const WriteBody& w = wr_[nextWr_];
        const StoredRecord& at = *writes_[nextWr_++];
        QByteArray data = w.data;
        const int r = api_.SetRegisterData(w.name, w.type, w.addrText, w.station, &data, w.count,
                                           w.connNo, w.userTag);
        const qint64 atUs = at.r.us - startUs_;
        QString error;
        const QString order = w.order.isEmpty() ? writeOrderText(w) : w.order;
        if (w.connNo == kWriteConnNo && board_.addWrite(order, s_.maxWriteWords, &error)) {
            WriteOrder& order = board_.writes().last();
            order.tag = w.userTag;
            order.queued = true;
            order.queuedUs = atUs;
            if (r == 0) {
                order.done = true;
                order.outcome = QStringLiteral("not queued (SetRegisterData returned 0)");
            }
            screen_.message(qMax<qint64>(0, atUs),
                            QStringLiteral("write %1: %2").arg(order.text, order.done ? order.outcome
                                                                                      : QStringLiteral("queued")),
                            order.done ? Level::Warn : Level::Info);
        }
        if (r != w.returned)
            differ(at, QStringLiteral("SetRegisterData returned %1, the recording %2").arg(r).arg(w.returned));
    }
}

RW_VAR* Runner::dataComAfterWrites(QByteArray* reply, int length)
{
    Runner& r = *current_;
    r.makeWrites(2 * (r.calls_ + 1), false);
    return r.api_.DataCom(reply, length);
}

void Runner::compare(const Attempt& a, quint32 call)
{
    if (nextDc_ >= dc_.size()) {
        diverged_ = true;
        std::fprintf(out_, "replay: first difference after the last recorded exchange: the driver "
                           "built one more frame\n%s\n",
                     frameLines("built:   ", a.frame, s_.relay).toLocal8Bit().constData());
        return;
    }
    const DataComBody& d = dc_[nextDc_];
    const StoredRecord& at = *dataComs_[nextDc_++];
    if (a.frame != d.frame || call != d.call) {
        const QString when = call == d.call ? QString()
                                            : QStringLiteral(" (built at the driver's call %1 "
                                                             "of ComCommunication, recorded at %2)")
                                                  .arg(call)
                                                  .arg(d.call);
        differ(at, QStringLiteral("the frame built is not the one recorded") + when,
               frameLines("recorded:", d.frame, s_.relay) + QLatin1Char('\n') +
                   frameLines("built:   ", a.frame, s_.relay));
    } else if (a.result != d.result) {
        // The reply handed may differ too, when the recording was edited:
        // both are shown.
        QString replies = QStringLiteral("  recorded reply: %1\n                  %2")
                              .arg(hexBytes(d.reply), decodeReply(d.reply, d.replyLength, -1));
        if (a.reply != d.reply)
            replies += QStringLiteral("\n  handed reply:   %1\n                  %2")
                           .arg(hexBytes(a.reply), decodeReply(a.reply, a.replyLength, -1));
        differ(at, QStringLiteral("DataCom returned %1 (%2), the recording %3 (%4)")
                       .arg(a.result)
                       .arg(resultName(a.result))
                       .arg(d.result)
                       .arg(resultName(d.result)),
               replies + QLatin1Char('\n') + frameLines("frame:   ", d.frame, s_.relay));
    } else if (a.reply != d.reply) {
        differ(at, QStringLiteral("the loop handed DataCom other bytes than recorded"),
               QStringLiteral("  recorded: %1\n  handed:   %2").arg(hexBytes(d.reply), hexBytes(a.reply)));
    }
}

// One step of the loop, one ComCommunication call, at a time, each attempt
// held against the recording, until the recorded attempts are done or one
// differs. Returns the calls made.
quint32 Runner::follow(ExchangeLoop* loop, Journal* journal, const ReplayLink& link)
{
    quint32& calls = calls_;
    while (!diverged_ && nextDc_ < dc_.size()) {
        makeWrites(2 * calls + 1, false);
        if (diverged_)
            break;
        loop->step();
        ++calls;
        bool built = false;
        const QVector<JournalEntry> entries = journal->take();
        for (const JournalEntry& e : entries) {
            if (!e.note.isEmpty() || diverged_)
                continue;
            built = true;
            compare(e.attempt, calls);
        }
        screen_.consume(entries);
        if (diverged_)
            break;
        if (!link.outOfStep().isEmpty()) {
            differ(*dataComs_[qMin(nextDc_, dc_.size() - 1)],
                   QStringLiteral("the loop went out of step with the recorded link: ") + link.outOfStep());
        } else if (!built && nextDc_ < dc_.size() && dc_[nextDc_].call <= calls) {
            differ(*dataComs_[nextDc_], QStringLiteral("the driver had no frame to send where the "
                                                       "recording has one"),
                   frameLines("recorded:", dc_[nextDc_].frame, s_.relay));
        }
    }
    return calls;
}

int Runner::run(const QString& driverFile)
{
    if (!split())
        return kExitUsage;
    startUs_ = rec_.records.first().r.us;
    ComInfo info = s_.info;
    Journal journal;
    setCallbackJournal(&journal);
    api_.SetComInfo(&info);
    api_.RegistCallBackFuncIntf(&onceReadDone, &notify);
    QList<HOST_VAR> hostVars = hostVarList(rec_.vars, s_.station);
    api_.ReCreatReadVarList(&hostVars);

    VirtualClock clock(startUs_);
    ReplayLink link(rec_, &clock);
    // The loop's DataCom first makes the writes made live while its frame
    // was out.
    DriverApi loopApi = api_;
    loopApi.DataCom = &Runner::dataComAfterWrites;
    current_ = this;
    struct Done {
        ~Done() { Runner::current_ = nullptr; }
    } done;
    ExchangeLoop loop(loopApi, &info, &link, &clock, &journal, s_.timing);
    loop.countPasses(ReadCoverage(rec_.vars, s_.multiStation, s_.station));
    loop.hintOnSilence(s_.silenceHint);
    QString error;
    if (!loop.open(&error)) {
        setCallbackJournal(nullptr);
        if (!link.outOfStep().isEmpty()) {
            std::fprintf(out_, "replay: %s\n", link.outOfStep().toLocal8Bit().constData());
            return kExitIncomplete;
        }
        say(stderr, QStringLiteral("--replay %1: the link did not open in the recording: %2")
                        .arg(o_.replayPath, error));
        return kExitNoLink;
    }
    screen_.message(clock.nowUs() - loop.startUs(),
                    QStringLiteral("replay of %1 (%2 records, recorded by xgt-host %3 on %4); driver %5")
                        .arg(o_.replayPath)
                        .arg(rec_.records.size())
                        .arg(s_.version, link.describe(), driverFile));

    follow(&loop, &journal, link);
    if (!diverged_)
        makeWrites(0, true);
    loop.close();
    setCallbackJournal(nullptr);
    if (diverged_)
        return kExitIncomplete;

    screen_.consume(journal.take());
    screen_.finish(journal.stats(), clock.nowUs() - loop.startUs(), link.describe(), s_.once);
    if (lost_)
        std::fprintf(out_, "replay: the recording lost records at %s (its buffer was full): "
                           "replayed up to there\n",
                     where(rec_, *lost_).toLocal8Bit().constData());
    std::fprintf(out_, "replay: %d attempts and %d screen writes as recorded\n", nextDc_, nextWr_);
    std::fflush(out_);
    return kExitOk;
}

}  // namespace

ReplayLink::ReplayLink(const Recording& rec, VirtualClock* clock) : rec_(rec), clock_(clock)
{
    for (const StoredRecord& s : rec.records) {
        if (s.r.kind == Lost)
            break;
        if (s.r.kind == Open || s.r.kind == Tx || s.r.kind == Rx)
            records_ << &s;
    }
}

QString ReplayLink::describe() const { return opened_.isEmpty() ? rec_.settings.link : opened_; }

const StoredRecord* ReplayLink::take(quint8 kind, const char* doing)
{
    if (!outOfStep_.isEmpty())
        return nullptr;
    if (at_ >= records_.size()) {
        outOfStep_ = QStringLiteral("the recording ends where the loop %1").arg(QLatin1String(doing));
        return nullptr;
    }
    const StoredRecord* s = records_[at_];
    if (s->r.kind != kind) {
        outOfStep_ = QStringLiteral("%1 holds a %2 record where the loop %3")
                         .arg(where(rec_, *s), kindName(s->r.kind), QLatin1String(doing));
        return nullptr;
    }
    ++at_;
    clock_->sleepUntil(s->r.us);
    return s;
}

bool ReplayLink::open(QString* error)
{
    const StoredRecord* s = take(Open, "opens the link");
    if (!s) {
        *error = outOfStep_;
        return false;
    }
    if (s->r.flags & Failed) {
        *error = QString::fromUtf8(s->r.body);
        return false;
    }
    opened_ = QString::fromUtf8(s->r.body);
    return true;
}

bool ReplayLink::write(const QByteArray&, QString* error)
{
    rest_.clear();
    const StoredRecord* s = take(Tx, "sends a frame");
    if (!s) {
        *error = outOfStep_;
        return false;
    }
    if (s->r.flags & Failed) {
        *error = QStringLiteral("the write failed (recorded)");
        return false;
    }
    return true;
}

int ReplayLink::read(char* buf, int max, qint64 deadlineUs, QString* error)
{
    if (rest_.isEmpty()) {
        const StoredRecord* s = take(Rx, "reads the link");
        if (!s) {
            clock_->sleepUntil(deadlineUs);
            return 0;
        }
        if (s->r.flags & LinkLost) {
            *error = QString::fromUtf8(s->r.body);
            return -1;
        }
        if (s->r.flags & Timeout) {
            clock_->sleepUntil(deadlineUs);
            return 0;
        }
        rest_ = s->r.body;
    }
    // Live, this read got up to max bytes; a smaller max than recorded
    // leaves the rest for the next read.
    const int n = qMin(max, rest_.size());
    memcpy(buf, rest_.constData(), size_t(n));
    rest_.remove(0, n);
    return n;
}

int runReplay(const HostOptions& o, const QString& programDir, FILE* out)
{
    Recording rec;
    QString error;
    if (!readRecording(o.replayPath, &rec, &error)) {
        say(stderr, QStringLiteral("--replay %1").arg(error));
        return kExitUsage;
    }
    QLibrary library;
    DriverApi api;
    const bool loaded = o.driverPath.isEmpty() ? loadDefaultDriver(programDir, &library, &api, &error)
                                               : loadDriver(o.driverPath, &library, &api, &error);
    if (!loaded) {
        say(stderr, error);
        return kExitNoDriver;
    }
    Runner runner(o, rec, api, out);
    return runner.run(library.fileName());
}

}  // namespace replay
}  // namespace host
