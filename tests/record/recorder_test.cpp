// The recorder on its own: a full buffer drops records and says where and
// how many, rotation starts every file with the set-up and reads back as one
// session, a write error or an unwritable place ends the recording with one
// message; and bodies cut short are refused at every length.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "host/record/recorder.h"
#include "host/replay/recording_file.h"

namespace {

using namespace host;
using namespace host::record;

SessionSettings someSettings()
{
    SessionSettings s;
    s.info.maxWords = 32;
    s.info.runMode = 2;
    s.link = QStringLiteral("test link");
    return s;
}

QVector<HostVariable> someVars()
{
    QVector<HostVariable> vars;
    QStringList errors;
    parseVariables(QStringLiteral("w h-word 100 2\nb h-bit 0012A 1 3\n"), QStringLiteral("t"), &vars, &errors);
    return vars;
}

QByteArray frameOf(int i) { return QByteArray("\x05r%MW") + QByteArray::number(i); }

TEST(Recorder, AFullBufferDropsRecordsAndTheFileSaysHowManyWhere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.pcap");
    Recorder rec(4, 1 << 20);  // a buffer of four records: the writer cannot keep up
    QString error;
    ASSERT_TRUE(rec.start(path, 0, &error)) << error.toStdString();
    rec.setUp(someSettings(), someVars());
    const int n = 3000;
    int taken = 0;
    for (int i = 0; i < n; ++i)
        taken += rec.add(Tx, ToPlc, 0, frameOf(i)) ? 1 : 0;
    rec.stop();
    const RecorderCounts c = rec.counts();
    EXPECT_GT(c.dropped, 0);
    EXPECT_EQ(c.dropped, n - taken);
    const QStringList messages = rec.takeMessages();
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].contains("buffer full"));

    replay::Recording r;
    ASSERT_TRUE(replay::readRecording(path, &r, &error)) << error.toStdString();
    // Every record handed in is either in the file, in order, or counted
    // by a Lost record standing where it would have been.
    qint64 lost = 0, next = 0;
    bool gapInOrder = true;
    for (const replay::StoredRecord& s : r.records) {
        if (s.r.kind == Lost) {
            quint32 k = 0;
            ASSERT_TRUE(decodeLost(s.r.body, &k));
            lost += k;
            next += k;
        } else if (s.r.kind == Tx) {
            gapInOrder = gapInOrder && s.r.body == frameOf(int(next));
            ++next;
        }
    }
    EXPECT_EQ(lost, c.dropped);
    EXPECT_EQ(next, n);
    EXPECT_TRUE(gapInOrder);
}

TEST(Recorder, RotatedFilesEachStartWithTheSetUpAndReadBackAsOneSession)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.pcap");
    Recorder rec;
    QString error;
    ASSERT_TRUE(rec.start(path, 4096, &error)) << error.toStdString();
    rec.setUp(someSettings(), someVars());
    const int n = 600;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(rec.add(Tx, ToPlc, 0, frameOf(i)));
    rec.stop();
    EXPECT_GE(rec.counts().files, 4);
    for (int f = 1; f < rec.counts().files; ++f) {
        const QString rotated = QStringLiteral("%1.%2").arg(path).arg(f);
        EXPECT_LE(QFileInfo(rotated).size(), 4096) << rotated.toStdString();
        // Alone, a rotated file is a recording that starts with the set-up.
        replay::Recording alone;
        ASSERT_TRUE(replay::readRecording(rotated, &alone, &error)) << error.toStdString();
        EXPECT_EQ(alone.records[0].r.flags & Repeated, Repeated);
        EXPECT_EQ(alone.vars.size(), 2);
    }
    replay::Recording all;
    ASSERT_TRUE(replay::readRecording(path, &all, &error)) << error.toStdString();
    ASSERT_EQ(all.records.size(), n + 2);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(all.records[i + 2].r.body, frameOf(i)) << i;
}

TEST(Recorder, AWriteErrorEndsTheRecordingWithOneMessage)
{
    Recorder rec;
    QString error;
    // /dev/full opens and takes the header into its buffer; the first flush fails.
    ASSERT_TRUE(rec.start(QStringLiteral("/dev/full"), 0, &error)) << error.toStdString();
    rec.setUp(someSettings(), someVars());
    for (int i = 0; i < 10; ++i)
        rec.add(Tx, ToPlc, 0, frameOf(i));
    rec.stop();
    EXPECT_TRUE(rec.counts().stopped);
    const QStringList messages = rec.takeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("/dev/full")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("No space left")) << messages[0].toStdString();
}

TEST(Recorder, AnUnwritablePlaceIsToldAtTheStart)
{
    // Not even root creates files in /proc.
    Recorder rec;
    QString error;
    EXPECT_FALSE(rec.start(QStringLiteral("/proc/xgt-record-test.pcap"), 0, &error));
    EXPECT_TRUE(error.contains("/proc/xgt-record-test.pcap")) << error.toStdString();
    EXPECT_FALSE(rec.running());
}

// Every length short of the whole body is refused; the whole one is read.
TEST(RecordBodies, CutShortAtAnyByteAreRefused)
{
    DataComBody d;
    d.call = 7;
    d.result = 41;
    d.replyLength = 9;
    d.frame = frameOf(1);
    d.reply = "\x06r0000\x03";
    WriteBody w;
    w.name = "setpoint";
    w.addrText = "100";
    w.data = QByteArray("\xD2\x04", 2);
    w.order = "setpoint=1234";
    const QByteArray dc = encodeDataCom(d), wr = encodeWrite(w);
    for (int n = 0; n < dc.size(); ++n) {
        DataComBody out;
        EXPECT_FALSE(decodeDataCom(dc.left(n), &out)) << n;
    }
    for (int n = 0; n < wr.size(); ++n) {
        WriteBody out;
        EXPECT_FALSE(decodeWrite(wr.left(n), &out)) << n;
    }
    DataComBody dOut;
    WriteBody wOut;
    ASSERT_TRUE(decodeDataCom(dc, &dOut));
    ASSERT_TRUE(decodeWrite(wr, &wOut));
    EXPECT_EQ(dOut.reply, d.reply);
    EXPECT_EQ(wOut.order, w.order);
    // A byte too many is refused as well: the body is not what it says.
    EXPECT_FALSE(decodeDataCom(dc + 'x', &dOut));
}

}  // namespace
