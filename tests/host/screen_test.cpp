// What the screens print of values and of the summary: values cut or whole,
// bit strings that say which end is bit 0, counts with their nouns in the
// right number, and the summary copied to the log.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <cstdio>

#include "host/screen.h"

using namespace host;

namespace {

// Checks the text that Screen makes of values, of the summary and of journal entries. Small
// helpers build variables and byte patterns simple enough to work out the expected strings by
// hand. The output tests give Screen a memory stream in place of the terminal and a log file in a
// temporary directory, then read both back. The stream and the board must exist before a Screen is
// made, as it is handed pointers to both.
HostVariable variable(int type, int count)
{
    HostVariable v;
    v.name = QStringLiteral("v");
    v.type = type;
    v.count = count;
    return v;
}

// Builds n words, low byte first: word i has low byte i, counted from 1, and high byte 0xA0.
// words(2) is 01 A0 02 A0 and must print as 0xA001 A002, so swapped bytes or words show at once.
QByteArray words(int n)
{
    QByteArray b;
    for (int i = 1; i <= n; ++i)
        b.append(char(i)).append(char(0xA0));
    return b;
}

// One byte per bit, 1 at each index that divides by 3: bits(4) is 1 0 0 1. With 20 bits the last
// four, indexes 16 to 19, are 0 0 1 0.
QByteArray bits(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(i % 3 == 0));
    return b;
}

TEST(ScreenValue, CutOrWholeWithBitZeroNamed)
{
    struct Case {
        const char* name;
        HostVariable v;
        QByteArray bytes;
        bool all;
        // Decimal of the first element, whatever the count: 40961 is 0xA001.
        const char* dec;
        const char* hex;
    } cases[] = {
        {"oneWord", variable(8, 1), words(1), false, "40961", "0xA001"},
        {"fourWords", variable(8, 4), words(4), false, "40961", "0xA001 A002 A003 A004"},
        {"sixWordsCut", variable(8, 6), words(6), false, "40961", "0xA001 A002 A003 A004 ..."},
        {"sixWordsAll", variable(8, 6), words(6), true, "40961", "0xA001 A002 A003 A004 A005 A006"},
        {"oneBit", variable(0, 1), bits(1), false, "1", "0x1"},
        {"fourBits", variable(0, 4), bits(4), false, "1", "1001 (bit 0 left)"},
        {"twentyBitsCut", variable(6, 20), bits(20), false, "1", "1001001001001001... (bit 0 left)"},
        {"twentyBitsAll", variable(6, 20), bits(20), true, "1", "1001001001001001 0010 (bit 0 left)"},
    };
    for (const Case& c : cases) {
        QString dec, hex;
        // Without c.all, six words are cut to four and twenty bits to sixteen, with "..." as the
        // sign. Whole, the bits have a space after the sixteenth. A single bit needs no word on
        // which end is bit 0.
        Screen::formatValue(c.v, c.bytes, &dec, &hex, c.all);
        EXPECT_EQ(dec.toStdString(), c.dec) << c.name;
        EXPECT_EQ(hex.toStdString(), c.hex) << c.name;
    }
}

// A screen over a memory stream, with a board of one variable that was
// never read, so the driver is not asked for anything.
class ScreenOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stream allocates buf and may move it as it grows; buf and size are up to date only
        // after a flush or close.
        out = open_memstream(&buf, &size);
        ASSERT_NE(out, nullptr);
        QStringList errors;
        ASSERT_TRUE(parseVariables(QStringLiteral("w h-word 0 1\n"), "t", &vars, &errors));
        board.reset(new Board(vars, false, 0));
        ASSERT_TRUE(dir.isValid());
    }
    // Runs even when SetUp stopped early, hence the null check. The stream must be closed before
    // buf is freed, as closing still writes to it.
    void TearDown() override
    {
        if (out)
            std::fclose(out);
        std::free(buf);
    }
    // Returns everything printed since SetUp. The flush must come first, or buf and size may lag
    // behind what the screen wrote.
    QString printed()
    {
        std::fflush(out);
        return QString::fromLocal8Bit(buf, int(size));
    }

    char* buf = nullptr;
    size_t size = 0;
    FILE* out = nullptr;
    QVector<HostVariable> vars;
    std::unique_ptr<Board> board;
    QTemporaryDir dir;
};

TEST_F(ScreenOutput, SummaryCountsInTheRightNumberAndGoesToTheLog)
{
    Log log;
    QString error;
    const QString path = dir.filePath("host.log");
    ASSERT_TRUE(log.openFile(path, &error)) << error.toStdString();
    Screen screen(DriverApi(), board.get(), ScreenOptions{false, false, false, false, &log}, out);
    // Each count is 1, the one number where a fixed plural would show, as in "1 passes".
    Stats one;
    one.passes = 1;
    one.linkLosses = 1;
    one.reopens = 1;
    one.settles = 1;
    one.discardedBytes = 1;
    one.strayBytes = 1;
    one.linkUp = true;
    // The run time is in microseconds: 1000000 must be logged as 1.0 s. The board's variable w was
    // never read, so the text must name it.
    screen.finish(one, 1000000, "fake", true);
    const QString text = printed();
    for (const char* part : {"1 pass\n", "lost 1 time, reopened 1 time; 1 wait for a quiet line (1 late byte "
                                         "dropped); 1 stray byte around replies",
                             "once: not read: w"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << " in:\n" << text.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The log is still open here, so its lines must reach the file without waiting for a close.
    const QString logged = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(logged.contains(" info summary after 1.0 s on fake\n")) << logged.toStdString();
    EXPECT_TRUE(logged.contains(" info exchanges 0, attempts 0")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("NAME")) << "the table stays on the screen";
}

TEST_F(ScreenOutput, MessagesGoToTheLogWithTheirLevel)
{
    Log log;
    QString error;
    const QString path = dir.filePath("host.log");
    ASSERT_TRUE(log.openFile(path, &error)) << error.toStdString();
    Screen screen(DriverApi(), board.get(), ScreenOptions{false, false, false, false, &log}, out);
    JournalEntry lost;
    lost.note = QStringLiteral("link lost: gone; reopening in 100 ms");
    lost.level = Level::Warn;
    // The two times go to different places: 2500000 us gives the screen's [   2.500], while wallMs
    // stamps the log line.
    lost.atUs = 2500000;
    lost.wallMs = 1700000000123;
    screen.consume({lost});
    screen.message(3000000, QStringLiteral("link reopened: fake"));
    EXPECT_TRUE(printed().contains("[   2.500] link lost: gone; reopening in 100 ms\n"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], logLine(1700000000123, Level::Warn, lost.note));
    // Only the end is compared, since message is given no wall time and the stamp cannot be known.
    // It is given no level either, and must come out as info.
    EXPECT_TRUE(lines[1].endsWith(" info link reopened: fake")) << lines[1].toStdString();
}

}  // namespace
