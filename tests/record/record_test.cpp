// Recording and replay with the real programs: a session recorded against
// the simulator with faults and screen writes replays to the same trace and
// the same final values; edited copies of a recording diverge at the record
// edited; bad recordings are refused with a message; recording to a full or
// unwritable place leaves the session running; the kept sessions replay as
// recorded; and tshark, with the dissector, reads every kind of record in
// the words of the trace.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <unistd.h>

#include "host/frame_decode.h"
#include "host/journal.h"
#include "host/record/recorder.h"
#include "host/replay/recording_file.h"
#include "support/programs.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using testprograms::Program;
using testprograms::processesWithTag;
using namespace host;
using namespace host::record;

const QString kHost = QStringLiteral(XGT_HOST);
const QString kSim = QStringLiteral(XGT_SIM);
const QString kSource = QStringLiteral(XGT_SOURCE_DIR);
const QString kSessions = kSource + QStringLiteral("/tests/record/sessions");
const QString kDissector = kSource + QStringLiteral("/host/record/xgt.lua");

// The final table, from the header line on to the first blank line.
QStringList finalTable(const QString& out)
{
    const QStringList lines = out.split('\n');
    int header = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith("NAME "))
            header = i;
    QStringList table;
    for (int i = header; header >= 0 && i < lines.size() && !lines[i].trimmed().isEmpty(); ++i)
        table << lines[i];
    return table;
}

// The summary lines that do not depend on how fast the machine ran: counts,
// codes, the link's record, callbacks and the writes.
QStringList countedSummary(const QString& out)
{
    QStringList kept;
    for (const QString& l : out.split('\n'))
        if (l.startsWith("  exchanges ") || l.startsWith("  result codes") || l.startsWith("  link: ") ||
            l.startsWith("  callbacks") || l.startsWith("  write "))
            kept << l;
    return kept;
}

// The trace's frame and reply lines without their time stamps and attempt
// times.
QStringList traceLines(const QString& out)
{
    static const QRegularExpression line("^\\[\\s*[\\d.]+\\] (>>|<<|<~) (.*)$");
    static const QRegularExpression time(", [\\d.]+ (ms|s|us|µs)$");
    QStringList kept;
    for (const QString& l : out.split('\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            kept << m.captured(1) + ' ' + QString(m.captured(2)).remove(time);
    }
    return kept;
}

// A pcap file as bytes, and where each record's data starts in it.
struct PcapFile {
    QByteArray bytes;
    QVector<int> at;          // offset of record i's data (i from 0)
    QVector<int> size;

    explicit PcapFile(const QString& path)
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        // Written by libpcap in this machine's byte order.
        int o = 24;
        while (o + 16 <= bytes.size()) {
            quint32 caplen = 0;
            memcpy(&caplen, bytes.constData() + o + 8, 4);
            at << o + 16;
            size << int(caplen);
            o += 16 + int(caplen);
        }
    }
    quint8 kind(int i) const { return uchar(bytes[at[i] + 1]); }
    QByteArray data(int i) const { return bytes.mid(at[i], size[i]); }
    bool save(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
};

// Turns the lowest bit of one byte.
void flip(QByteArray* b, int at) { (*b)[at] = char((*b)[at] ^ 0x01); }

class Recording : public ::testing::Test {
protected:
    void SetUp() override
    {
        tag = testprograms::testTag();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { EXPECT_EQ(processesWithTag(tag), QStringList()); }

    std::unique_ptr<Program> run(const QString& program, const QStringList& args, int boundMs = 30000)
    {
        std::unique_ptr<Program> p(new Program(tag, program, args));
        EXPECT_TRUE(p->started()) << program.toStdString();
        EXPECT_TRUE(p->finish(boundMs)) << program.toStdString() << " did not end: " << p->out.toStdString();
        return p;
    }
    std::unique_ptr<Program> replay(const QString& file, const QStringList& more = {})
    {
        return run(kHost, QStringList{"--replay", file} + more);
    }

    QString tag;
    QTemporaryDir dir;
};

TEST_F(Recording, ASessionWithFaultsAndWritesReplaysAsItRan)
{
    const QString file = dir.filePath("live.pcap");
    // Faults of every kind the loop handles, writes halfway, and files
    // small enough to rotate a few times.
    auto live = run(kHost, {"--sim", "--plain", "--trace", "--vars", kSource + "/examples/demo.vars",
                            "--duration", "1.2", "--timeout-ms", "60", "--write-at", "0.4",
                            "--write", "setpoint=-2", "--write", "motor_on=1", "--record", file,
                            "--record-max-mb", "0.004", "--sim-args",
                            "--seed 3 --pace-baud 230400 --drop 0.05 --corrupt 0.05 --truncate 0.04 "
                            "--delay 0.04 --delay-ms 90 --stray-after 0.04 --garbage 0.02"});
    ASSERT_EQ(live->exitCode(), 0) << live->out.toStdString() << live->err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file + ".1")) << "no rotation";
    EXPECT_TRUE(live->out.contains(QRegularExpression("recording: \\d+ records in \\d+ files")))
        << live->out.toStdString();

    auto again = replay(file, {"--trace", "--driver", QStringLiteral(XGT_DRIVER_FILE)});
    ASSERT_EQ(again->exitCode(), 0) << again->out.toStdString() << again->err.toStdString();
    EXPECT_TRUE(again->out.contains(QRegularExpression("replay: \\d+ attempts and 2 screen writes as recorded")));
    EXPECT_EQ(finalTable(again->out), finalTable(live->out));
    EXPECT_FALSE(finalTable(live->out).isEmpty());
    EXPECT_EQ(countedSummary(again->out), countedSummary(live->out));
    EXPECT_TRUE(countedSummary(live->out).contains("  write setpoint=-2: accepted (1)"));
    // Frame for frame, reply for reply, the trace of the live run.
    const QStringList trace = traceLines(live->out);
    EXPECT_GT(trace.size(), 40);
    EXPECT_EQ(traceLines(again->out), trace);
}

// A copy of a kept session with one record changed diverges exactly there.
struct Edit {
    const char* name;
    // Changes the copy; returns the number (from 1) of the record where the
    // replay must stop, or 0 when the session has no place for the edit.
    int (*apply)(PcapFile* f);
    const char* says;
};

void PrintTo(const Edit& e, std::ostream* os) { *os << e.name; }

// The first accepted DataCom record whose reply came just as handed, with
// where its third byte (a data digit) lies in the reads it came in.
int cleanExchange(const PcapFile& f, int* digitAt)
{
    for (int i = 1; i < f.at.size(); ++i) {
        DataComBody d;
        if (f.kind(i) != record::DataCom || !decodeDataCom(f.data(i).mid(kHeaderBytes), &d) || d.result != 1 ||
            d.reply.size() < 9)
            continue;
        QByteArray came;
        int first = i;
        while (first > 0 && f.kind(first - 1) == Rx)
            --first;
        for (int k = first; k < i; ++k)
            came += f.data(k).mid(kHeaderBytes);
        if (came != d.reply)
            continue;
        int offset = 2;
        for (int k = first; k < i; ++k) {
            const int n = f.size[k] - kHeaderBytes;
            if (offset < n) {
                *digitAt = f.at[k] + kHeaderBytes + offset;
                return i;
            }
            offset -= n;
        }
    }
    return -1;
}

const Edit kEdits[] = {
    {"ReplyByteAltered",
     [](PcapFile* f) {
         int digit = -1;
         const int dc = cleanExchange(*f, &digit);
         if (dc < 0)
             return 0;
         f->bytes[digit] = f->bytes[digit] == '0' ? '1' : '0';
         return dc + 1;
     },
     "DataCom returned 0 (retry), the recording 1 (accepted)"},
    {"RecordedFrameAltered",
     [](PcapFile* f) {
         int rx = -1;
         const int dc = cleanExchange(*f, &rx);
         if (dc < 0)
             return 0;
         // The frame's address digits, after call, result, reply length
         // and the frame's length.
         flip(&f->bytes, f->at[dc] + kHeaderBytes + 14 + 4);
         return dc + 1;
     },
     "the frame built is not the one recorded"},
    {"RecordedResultAltered",
     [](PcapFile* f) {
         int rx = -1;
         const int dc = cleanExchange(*f, &rx);
         if (dc < 0)
             return 0;
         f->bytes[f->at[dc] + kHeaderBytes + 7] = 11;
         return dc + 1;
     },
     "DataCom returned 1 (accepted), the recording 11 (bad reply)"},
    {"ScreenWriteValueAltered",
     [](PcapFile* f) {
         for (int i = 0; i < f->at.size(); ++i) {
             WriteBody w;
             if (f->kind(i) != Write || !decodeWrite(f->data(i).mid(kHeaderBytes), &w) || w.data.isEmpty())
                 continue;
             // Its data, after seven numbers and two texts with their lengths.
             const int data = kHeaderBytes + 28 + 2 + w.name.toUtf8().size() + 2 + w.addrText.toUtf8().size() + 2;
             flip(&f->bytes, f->at[i] + data);
             // Its first frame, a word or bit write, is where it shows.
             for (int j = i + 1; j < f->at.size(); ++j) {
                 DataComBody d;
                 if (f->kind(j) == record::DataCom && decodeDataCom(f->data(j).mid(kHeaderBytes), &d) &&
                     (d.frame[1] == 'w' || d.frame[1] == 'o' || d.frame[1] == 'n'))
                     return j + 1;
             }
         }
         return 0;
     },
     "the frame built is not the one recorded"},
};

class EditedRecording : public Recording, public ::testing::WithParamInterface<Edit> {};

TEST_P(EditedRecording, DivergesAtTheRecordEdited)
{
    PcapFile f(kSessions + "/faults.pcap");
    ASSERT_GT(f.at.size(), 50);
    const int expected = GetParam().apply(&f);
    ASSERT_GT(expected, 0) << "the kept session has no place for this edit";
    const QString copy = dir.filePath("edited.pcap");
    ASSERT_TRUE(f.save(copy));
    auto p = replay(copy);
    EXPECT_EQ(p->exitCode(), 1) << p->out.toStdString() << p->err.toStdString();
    EXPECT_TRUE(p->out.contains(QStringLiteral("replay: first difference at record %1 ").arg(expected)))
        << "expected record " << expected << ":\n" << p->out.toStdString();
    EXPECT_TRUE(p->out.contains(QLatin1String(GetParam().says))) << p->out.toStdString();
    // No final table after a difference: nothing after it is comparable.
    EXPECT_TRUE(finalTable(p->out).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Edits, EditedRecording, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit>& i) { return std::string(i.param.name); });

// A screen write made while a frame is out is made there again, before that
// frame's DataCom: here the exchange is given up, which drops the write, so
// made after it the write would go out and the frames differ.
TEST_F(Recording, AWriteMadeWhileAFrameIsOutIsReplayedThere)
{
    const QString file = dir.filePath("mid.pcap");
    auto live = run(kHost, {"--sim", "--plain", "--vars", kSource + "/examples/demo.vars", "--retries", "0",
                            "--timeout-ms", "200", "--write-at", "0.5", "--write", "setpoint=5", "--duration",
                            "1.2", "--record", file, "--sim-args", "--drop 1"});
    ASSERT_TRUE(live->out.contains("write setpoint=5: dropped")) << live->out.toStdString();
    auto again = replay(file);
    EXPECT_EQ(again->exitCode(), 0) << again->out.toStdString();
    EXPECT_TRUE(again->out.contains("write setpoint=5: dropped")) << again->out.toStdString();
}

TEST_F(Recording, TheFrameThatDiffersIsShownDecoded)
{
    PcapFile f(kSessions + "/faults.pcap");
    int rx = -1;
    const int dc = cleanExchange(f, &rx);
    ASSERT_GT(dc, 0);
    DataComBody d;
    ASSERT_TRUE(decodeDataCom(f.data(dc).mid(kHeaderBytes), &d));
    const QByteArray built = d.frame;
    flip(&f.bytes, f.at[dc] + kHeaderBytes + 14 + 4);
    ASSERT_TRUE(decodeDataCom(f.data(dc).mid(kHeaderBytes), &d));
    ASSERT_TRUE(f.save(dir.filePath("e.pcap")));
    auto p = replay(dir.filePath("e.pcap"));
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_TRUE(p->out.contains("  recorded: " + hexBytes(d.frame) + "\n            " + decodeFrame(d.frame, false, -1)))
        << p->out.toStdString();
    EXPECT_TRUE(p->out.contains("  built:    " + hexBytes(built) + "\n            " + decodeFrame(built, false, -1)))
        << p->out.toStdString();
}

// Whatever the file holds, --replay ends with a message and its status.
struct Bad {
    const char* name;
    QByteArray (*make)(const PcapFile& good);
    int status;
    const char* says;
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

QByteArray patched(const PcapFile& f, int record, int offset, const QByteArray& with)
{
    QByteArray b = f.bytes;
    b.replace(f.at[record] + offset, with.size(), with);
    return b;
}

const Bad kBad[] = {
    {"Empty", [](const PcapFile&) { return QByteArray(); }, 2, "bad.pcap"},
    {"NotPcap", [](const PcapFile&) { return QByteArray("name h-word 100 1\n"); }, 2, "bad.pcap"},
    {"CutInFileHeader", [](const PcapFile& f) { return f.bytes.left(10); }, 2, "bad.pcap"},
    {"CutInARecord", [](const PcapFile& f) { return f.bytes.left(f.at[20] + 3); }, 2, "record 21"},
    {"CutInARecordHeader", [](const PcapFile& f) { return f.bytes.left(f.at[20] - 5); }, 2, "record 21"},
    {"OtherLinkType",
     [](const PcapFile& f) { return f.bytes.left(20) + QByteArray("\x01\x00\x00\x00", 4) + f.bytes.mid(24); }, 2,
     "link type 1"},
    {"HugeRecordLength",
     [](const PcapFile& f) {
         QByteArray b = f.bytes;
         b.replace(f.at[5] - 8, 8, QByteArray("\xff\xff\xff\x7f\xff\xff\xff\x7f", 8));
         return b;
     },
     2, "record 6"},
    {"OtherFormatVersion", [](const PcapFile& f) { return patched(f, 4, 0, "\x07"); }, 2, "record 5: record format 7"},
    {"UnknownKind", [](const PcapFile& f) { return patched(f, 4, 1, "\x63"); }, 2, "record 5: unknown record kind 99"},
    {"NoSettingsFirst", [](const PcapFile& f) { return patched(f, 0, 1, "\x04"); }, 2, "does not start with the settings"},
    {"TimingOutOfRange",
     [](const PcapFile& f) {
         QByteArray b = f.bytes;
         const int at = b.indexOf("loop.timeoutMs=");
         b[at + 15] = '0';
         b[at + 16] = '0';
         return b;
     },
     2, "record 1: settings: loop timing out of range"},
    {"BadVariableList",
     [](const PcapFile& f) { return patched(f, 1, kHeaderBytes, "\x01"); }, 2, "record 2: variables:1"},
    {"DataComLengthPastItsEnd",
     [](const PcapFile& f) {
         for (int i = 0; i < f.at.size(); ++i)
             if (f.kind(i) == record::DataCom)
                 return patched(f, i, kHeaderBytes + 12, QByteArray("\xff\xff", 2));
         return QByteArray();
     },
     2, "a DataCom record that does not hold one"},
    {"WriteRecordCut",
     [](const PcapFile& f) {
         for (int i = 0; i < f.at.size(); ++i)
             if (f.kind(i) == Write)
                 return patched(f, i, kHeaderBytes + 28, QByteArray("\x7f\x7f", 2));
         return QByteArray();
     },
     2, "a screen write record that does not hold one"},
};

class BadRecording : public Recording, public ::testing::WithParamInterface<Bad> {};

TEST_P(BadRecording, IsRefusedWithAMessage)
{
    const PcapFile good(kSessions + "/faults.pcap");
    ASSERT_GT(good.at.size(), 30);
    const QString path = dir.filePath("bad.pcap");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().make(good));
    f.close();
    auto p = replay(path);
    EXPECT_EQ(p->exitCode(), GetParam().status) << p->out.toStdString() << p->err.toStdString();
    EXPECT_TRUE(p->err.contains(QLatin1String(GetParam().says))) << p->err.toStdString();
    EXPECT_TRUE(p->err.startsWith("xgt-host: --replay " + path)) << p->err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, BadRecording, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<Bad>& i) { return std::string(i.param.name); });

// Where the recording cannot go, the session runs on all the same.
struct Place {
    const char* name;
    const char* path;
    const char* says;
};

void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

const Place kPlaces[] = {
    {"FullDisk", "/dev/full", "recording stopped: /dev/full: No space left on device; the session goes on"},
    // Not even root creates files in /proc.
    {"NoWritePlace", "/proc/xgt-record.pcap", "--record /proc/xgt-record.pcap: "},
};

class UnwritablePlace : public Recording, public ::testing::WithParamInterface<Place> {};

TEST_P(UnwritablePlace, LeavesTheSessionRunning)
{
    auto p = run(kHost, {"--sim", "--plain", "--vars", kSource + "/examples/demo.vars", "--duration",
                         "0.8", "--write", "setpoint=77", "--record", GetParam().path});
    EXPECT_EQ(p->exitCode(), 0) << p->out.toStdString() << p->err.toStdString();
    const QString all = p->out + p->err;
    EXPECT_EQ(all.count(QLatin1String(GetParam().says)), 1) << all.toStdString();
    EXPECT_TRUE(p->out.contains("write setpoint=77: accepted")) << p->out.toStdString();
    const QRegularExpressionMatch m = QRegularExpression("exchanges (\\d+),").match(p->out);
    ASSERT_TRUE(m.hasMatch());
    // The loop ran on at its own pace, far past the first flush.
    EXPECT_GT(m.captured(1).toInt(), 100);
}

INSTANTIATE_TEST_SUITE_P(Places, UnwritablePlace, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<Place>& i) { return std::string(i.param.name); });

// Each kept session replays through this build as it was recorded: a driver
// change that alters a frame on the wire fails here, naming the frame.
TEST_F(Recording, KeptSessionsReplayAsRecorded)
{
    const QStringList files = QDir(kSessions).entryList({"*.pcap"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 3);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        auto p = replay(kSessions + '/' + name);
        EXPECT_EQ(p->exitCode(), 0) << p->out.toStdString() << p->err.toStdString();
        EXPECT_TRUE(p->out.contains(" as recorded\n")) << p->out.toStdString();
        EXPECT_FALSE(finalTable(p->out).isEmpty());
    }
}

// Where the recorder's buffer overflowed the session cannot be followed:
// the replay goes up to there and says so.
TEST_F(Recording, ReplayStopsWhereTheRecordingLostRecords)
{
    const PcapFile f(kSessions + "/faults.pcap");
    const int at = f.at.size() / 2;  // the lost stretch stands before this record
    int before = 0;
    for (int i = 0; i < at; ++i)
        before += f.kind(i) == record::DataCom ? 1 : 0;
    Record lost;
    lost.kind = Lost;
    lost.body = encodeLost(12);
    const QByteArray data = encode(lost);
    QByteArray header(16, '\0');
    const quint32 size = quint32(data.size());
    memcpy(header.data() + 8, &size, 4);
    memcpy(header.data() + 12, &size, 4);
    QByteArray bytes = f.bytes;
    bytes.insert(f.at[at] - 16, header + data);
    QFile out(dir.filePath("lost.pcap"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    auto p = replay(dir.filePath("lost.pcap"));
    EXPECT_EQ(p->exitCode(), 0) << p->out.toStdString() << p->err.toStdString();
    EXPECT_TRUE(p->out.contains(QStringLiteral("the recording lost records at record %1").arg(at + 1)))
        << p->out.toStdString();
    EXPECT_TRUE(p->out.contains(QStringLiteral("replay: %1 attempts").arg(before))) << p->out.toStdString();
    EXPECT_FALSE(finalTable(p->out).isEmpty());
}

TEST_F(Recording, ReplayWithoutADriverSaysSo)
{
    auto p = replay(kSessions + "/faults.pcap", {"--driver", dir.filePath("nowhere.so")});
    EXPECT_EQ(p->exitCode(), 3);
    EXPECT_TRUE(p->err.contains("nowhere.so")) << p->err.toStdString();
}

// tshark with the dissector, one line a record: the fields asked for, tab
// separated, several values of one field joined by '|'.
QStringList tshark(const QString& file, const QStringList& fields)
{
    const QString program = QStandardPaths::findExecutable("tshark");
    if (program.isEmpty()) {
        ADD_FAILURE() << "tshark is missing: scripts/install-deps.sh tshark installs it";
        return {};
    }
    QStringList args{"-n", "-X", "lua_script:" + kDissector, "-r", file, "-T", "fields",
                     "-E", "separator=/t", "-E", "aggregator=|", "-E", "occurrence=a"};
    for (const QString& f : fields)
        args << "-e" << f;
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // tshark warns about running as root; a Lua error would be there too.
    EXPECT_FALSE(err.contains("Lua")) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Every frame sent and every DataCom of the kept sessions, link and relay
// frames, decoded by the dissector exactly as the trace decodes them.
TEST_F(Recording, TheDissectorDecodesRecordedSessionsInTheWordsOfTheTrace)
{
    for (const QString& name : {QStringLiteral("faults.pcap"), QStringLiteral("relay.pcap"), QStringLiteral("stray.pcap")}) {
        SCOPED_TRACE(name.toStdString());
        replay::Recording rec;
        QString error;
        ASSERT_TRUE(replay::readRecording(kSessions + '/' + name, &rec, &error)) << error.toStdString();
        const QStringList lines = tshark(kSessions + '/' + name,
                                         {"xgt.kind", "xgt.frame.decoded", "xgt.reply.decoded", "xgt.result",
                                          "xgt.result.name", "xgt.rx"});
        ASSERT_EQ(lines.size(), rec.records.size());
        int frames = 0, datacoms = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList f = lines[i].split('\t');
            ASSERT_EQ(f.size(), 6) << lines[i].toStdString();
            const Record& r = rec.records[i].r;
            ASSERT_EQ(f[0].toInt(), r.kind) << i;
            const bool relay = r.flags & RelayFrames;
            if (r.kind == Tx) {
                ++frames;
                EXPECT_EQ(f[1], decodeFrame(r.body, relay, -1)) << "record " << i + 1;
            } else if (r.kind == record::DataCom) {
                ++datacoms;
                DataComBody d;
                ASSERT_TRUE(decodeDataCom(r.body, &d));
                EXPECT_EQ(f[1], decodeFrame(d.frame, relay, -1)) << "record " << i + 1;
                EXPECT_EQ(f[2], decodeReply(d.reply, d.replyLength, -1)) << "record " << i + 1;
                EXPECT_EQ(f[3].toInt(), d.result);
                EXPECT_EQ(f[4], resultName(d.result));
            } else if (r.kind == Rx && r.flags == 0) {
                EXPECT_EQ(f[5], QString::fromLatin1(r.body.toHex())) << "record " << i + 1;
            }
        }
        EXPECT_GT(frames, 40);
        EXPECT_EQ(datacoms, frames);
    }
}

// A recording written record by record, for the records no simulator
// session holds.
QByteArray pcapOf(const QVector<Record>& records)
{
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        memcpy(b.data(), &v, 4);  // this machine's order, as libpcap writes it
        return b;
    };
    QByteArray out = le32(0xa1b2c3d4) + QByteArray("\x02\x00\x04\x00", 4) + le32(0) + le32(0) +
                     le32(kSnapLen) + le32(kLinkType);
    quint32 t = 1700000000;
    for (const Record& r : records) {
        const QByteArray data = encode(r);
        out += le32(t++) + le32(0) + le32(data.size()) + le32(data.size()) + data;
    }
    return out;
}

Record rec(quint8 kind, quint8 dir, quint8 flags, const QByteArray& body)
{
    Record r;
    r.kind = kind;
    r.dir = dir;
    r.flags = flags;
    r.body = body;
    return r;
}

// The first frame of the session whose command byte is one of these.
QByteArray frameFrom(const QString& session, const char* commands)
{
    replay::Recording r;
    QString error;
    EXPECT_TRUE(replay::readRecording(session, &r, &error)) << error.toStdString();
    for (const replay::StoredRecord& s : r.records)
        if (s.r.kind == Tx && s.r.body.size() > 2 &&
            (commands[0] == '*' || QByteArray(commands).contains(s.r.body[1])))
            return s.r.body;
    ADD_FAILURE() << "no frame " << commands << " in " << session.toStdString();
    return {};
}

TEST_F(Recording, TheDissectorShowsEveryKindOfRecord)
{
    const QByteArray read = frameFrom(kSessions + "/faults.pcap", "r");
    const QByteArray words = frameFrom(kSessions + "/faults.pcap", "w");
    const QByteArray bits = frameFrom(kSessions + "/faults.pcap", "on");
    const QByteArray relay = frameFrom(kSessions + "/relay.pcap", "*");
    SessionSettings s;
    s.info.maxWords = 32;
    s.link = "sim (pty /dev/pts/9)";
    QVector<HostVariable> vars;
    QStringList errors;
    ASSERT_TRUE(parseVariables("w h-word 100 2\nb h-bit 0012A 1 3\n", "t", &vars, &errors));
    DataComBody ok;
    ok.call = 4;
    ok.result = 1;
    ok.replyLength = 9;
    ok.frame = read;
    ok.reply = QByteArray("\x06r000032\x03", 9);
    DataComBody none;
    none.call = 5;
    none.result = 41;
    none.replyLength = 9;
    none.frame = read;
    WriteBody w;
    w.returned = 1;
    w.type = 8;
    w.count = 1;
    w.connNo = 1;
    w.userTag = 3;
    w.name = "w";
    w.addrText = "100";
    w.data = QByteArray("\xD2\x04", 2);
    w.order = "w=1234";
    const QVector<Record> records{
        rec(Settings, Host, 0, encodeSettings(s)),
        rec(Vars, Host, 0, encodeVars(vars)),
        rec(Open, Host, 0, "sim (pty /dev/pts/9)"),
        rec(Open, Host, Failed, "/dev/ttyUSB7: no such device"),
        rec(Tx, ToPlc, 0, read),
        rec(Rx, FromPlc, 0, ok.reply),
        rec(Rx, FromPlc, Timeout, {}),
        rec(Rx, FromPlc, LinkLost, "the device is gone"),
        rec(record::DataCom, Host, 0, encodeDataCom(ok)),
        rec(record::DataCom, Host, NotSent, encodeDataCom(none)),
        rec(Tx, ToPlc, 0, words),
        rec(Tx, ToPlc, 0, bits),
        rec(Tx, ToPlc, RelayFrames, relay),
        rec(Write, Host, FrameOut, encodeWrite(w)),
        rec(Lost, Host, 0, encodeLost(17)),
        rec(Settings, Host, Repeated, encodeSettings(s)),
    };
    const QString path = dir.filePath("kinds.pcap");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pcapOf(records));
    f.close();

    const QStringList fields{"xgt.kind", "xgt.dir", "xgt.flags.failed", "xgt.flags.timeout",
                             "xgt.flags.link_lost", "xgt.flags.relay", "xgt.flags.repeated",
                             "xgt.flags.not_sent", "xgt.flags.frame_out", "xgt.frame.decoded", "xgt.frame.command",
                             "xgt.frame.area", "xgt.frame.address", "xgt.frame.count",
                             "xgt.frame.mask", "xgt.frame.data", "xgt.sum", "xgt.reply.decoded",
                             "xgt.result", "xgt.result.name", "xgt.write.order", "xgt.write.name",
                             "xgt.write.address", "xgt.lost_count", "xgt.open", "xgt.setting",
                             "xgt.var", "_ws.col.Info"};
    const QStringList lines = tshark(path, fields);
    ASSERT_EQ(lines.size(), records.size()) << lines.join('\n').toStdString();
    QVector<QMap<QString, QString>> got;
    for (const QString& l : lines) {
        const QStringList v = l.split('\t');
        QMap<QString, QString> m;
        for (int i = 0; i < fields.size(); ++i)
            m[fields[i]] = v.value(i);
        got << m;
    }
    auto field = [&](int record, const char* name) { return got[record - 1].value(QLatin1String(name)).toStdString(); };
    auto yes = [&](int record, const char* name) {
        const QString v = got[record - 1].value(QLatin1String(name));
        return v == "1" || v == "True";
    };
    for (int i = 0; i < records.size(); ++i) {
        EXPECT_EQ(got[i]["xgt.kind"].toInt(), records[i].kind) << i + 1;
        EXPECT_EQ(got[i]["xgt.dir"].toInt(), records[i].dir) << i + 1;
    }
    // The set-up: a line a setting, a line a variable.
    EXPECT_EQ(QString::fromStdString(field(1, "xgt.setting")).split('|').size(),
              QString::fromUtf8(encodeSettings(s)).count('\n'));
    EXPECT_NE(field(1, "xgt.setting").find("comInfo.maxWords=32"), std::string::npos);
    EXPECT_EQ(field(2, "xgt.var"), "w 8 100 2|b 0 0012A 1 3");
    EXPECT_EQ(field(3, "xgt.open"), "sim (pty /dev/pts/9)");
    EXPECT_TRUE(yes(4, "xgt.flags.failed"));
    EXPECT_EQ(field(4, "_ws.col.Info"), "link did not open: /dev/ttyUSB7: no such device");
    // Frames: the line of the trace and its parts.
    EXPECT_EQ(field(5, "xgt.frame.decoded"), decodeFrame(read, false, -1).toStdString());
    EXPECT_EQ(field(5, "xgt.frame.command"), "read");
    EXPECT_FALSE(field(5, "xgt.frame.area").empty());
    EXPECT_FALSE(field(5, "xgt.frame.address").empty());
    EXPECT_FALSE(field(5, "xgt.frame.count").empty());
    EXPECT_EQ(field(5, "xgt.sum").substr(0, 4), "sum ");
    EXPECT_EQ(field(11, "xgt.frame.decoded"), decodeFrame(words, false, -1).toStdString());
    EXPECT_EQ(field(11, "xgt.frame.command"), "write");
    EXPECT_FALSE(field(11, "xgt.frame.data").empty());
    EXPECT_EQ(field(12, "xgt.frame.decoded"), decodeFrame(bits, false, -1).toStdString());
    EXPECT_FALSE(field(12, "xgt.frame.mask").empty());
    EXPECT_TRUE(yes(13, "xgt.flags.relay"));
    EXPECT_EQ(field(13, "xgt.frame.decoded"), decodeFrame(relay, true, -1).toStdString());
    // What came: bytes, a timeout, a lost link.
    EXPECT_EQ(field(6, "_ws.col.Info"), "< 9 bytes  |.r000032.|");
    EXPECT_TRUE(yes(7, "xgt.flags.timeout"));
    EXPECT_EQ(field(7, "_ws.col.Info"), "< nothing by the deadline");
    EXPECT_TRUE(yes(8, "xgt.flags.link_lost"));
    EXPECT_EQ(field(8, "_ws.col.Info"), "< link lost: the device is gone");
    // DataCom: the reply judged, the result code and its name.
    EXPECT_EQ(field(9, "xgt.reply.decoded"), decodeReply(ok.reply, 9, -1).toStdString());
    EXPECT_EQ(field(9, "xgt.result"), "1");
    EXPECT_EQ(field(9, "xgt.result.name"), "accepted");
    EXPECT_TRUE(yes(10, "xgt.flags.not_sent"));
    EXPECT_EQ(field(10, "xgt.reply.decoded"), "no reply");
    EXPECT_EQ(field(10, "xgt.result"), "41");
    EXPECT_EQ(field(10, "xgt.result.name"), resultName(41).toStdString());
    // A screen write, lost records, a rotated file's repeated set-up.
    EXPECT_EQ(field(14, "xgt.write.order"), "w=1234");
    EXPECT_EQ(field(14, "xgt.write.address"), "100");
    EXPECT_TRUE(yes(14, "xgt.flags.frame_out"));
    EXPECT_TRUE(field(14, "_ws.col.Info").find("while a frame was out") != std::string::npos);
    EXPECT_EQ(field(15, "xgt.lost_count"), "17");
    EXPECT_TRUE(yes(16, "xgt.flags.repeated"));
}

}  // namespace
