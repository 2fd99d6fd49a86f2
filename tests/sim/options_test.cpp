// The command line that hosts and scripts use to start the simulator.
#include <gtest/gtest.h>

#include <string>

#include "sim/options.h"

using namespace xgtsim;

namespace {

// Turns whole command lines into Options and checks the fields, the defaults and the errors; the
// presets are also applied to a Plc, because an overrun shows only there. Every test parses
// through this helper, which splits at spaces and skips empty parts. So no argument can hold a
// space, and an empty line means no arguments. The caller's error text is overwritten on success
// too.
bool parse(const QString& line, Options* o, QString* error = nullptr)
{
    QString e;
    bool ok = parseOptions(line.split(' ', Qt::SkipEmptyParts), o, &e);
    if (error)
        *error = e;
    return ok;
}

TEST(Options, Defaults)
{
    Options o;
    ASSERT_TRUE(parse("", &o));
    EXPECT_EQ(o.transport, Options::Pty);
    EXPECT_TRUE(o.live);
    EXPECT_FALSE(o.exitOnStdinEof);
    EXPECT_EQ(o.session.faults.drop, 0.0);
    EXPECT_EQ(o.session.paceBaud, 0);
    EXPECT_EQ(o.defaultStation, 0);
}

TEST(Options, FullLines)
{
    Options o;
    ASSERT_TRUE(parse("--pty --seed 7 --drop 0.1 --corrupt 0.2 --truncate 0.3 --garbage 0.4 "
                      "--delay 0.5 --delay-ms 900 --pace-baud 9600 --no-live --exit-on-stdin-eof "
                      "--station 3 --gap-ms 40",
                      &o));
    EXPECT_EQ(o.session.faults.seed, 7u);
    EXPECT_EQ(o.session.faults.drop, 0.1);
    EXPECT_EQ(o.session.faults.corrupt, 0.2);
    EXPECT_EQ(o.session.faults.truncate, 0.3);
    EXPECT_EQ(o.session.faults.garbage, 0.4);
    EXPECT_EQ(o.session.faults.delay, 0.5);
    EXPECT_EQ(o.session.faults.delayMs, 900);
    EXPECT_EQ(o.session.paceBaud, 9600);
    EXPECT_EQ(o.session.gapMs, 40);
    EXPECT_FALSE(o.live);
    EXPECT_TRUE(o.exitOnStdinEof);
    EXPECT_EQ(o.defaultStation, 3);

    Options s;
    ASSERT_TRUE(parse("--serial /dev/ttyUSB0 --baud 19200 --parity even --data-bits 7 "
                      "--stop-bits 2",
                      &s));
    EXPECT_EQ(s.transport, Options::Serial);
    EXPECT_EQ(s.serial.device, "/dev/ttyUSB0");
    EXPECT_EQ(s.serial.baud, 19200);
    // The session compares against stored forms, not the words typed: even becomes 'E', and 2 stop
    // bits become 20.
    EXPECT_EQ(s.serial.parity, 'E');
    EXPECT_EQ(s.serial.dataBits, 7);
    EXPECT_EQ(s.serial.stopBits, 20);

    Options t;
    // Port 0 must be accepted as a value, while 70000 is refused further down.
    ASSERT_TRUE(parse("--tcp 0", &t));
    EXPECT_EQ(t.transport, Options::Tcp);
    EXPECT_EQ(t.tcpPort, 0);
}

// "reply:byte ..." in hex, for plain comparisons and messages.
std::string text(const QVector<StrayAt>& list)
{
    // Entries keep their list order and repeats stay, so a comparison checks both. Bytes print in
    // lower case without padding: 0xFF gives ff and 6 gives 6.
    std::string out;
    for (const StrayAt& s : list)
        out += (out.empty() ? "" : " ") + std::to_string(s.reply) + ":" +
               QByteArray::number(s.byte, 16).constData();
    return out;
}

TEST(Options, StrayBytes)
{
    Options o;
    // A probability of exactly 1 is still in range. The second --stray-after-at adds to the first
    // instead of replacing it, so 20:0xFF followed by 5,5 leaves three entries, unsorted and with
    // the repeat kept.
    ASSERT_TRUE(parse("--stray-before 0.01 --stray-inside 0.02 --stray-after 1 --stray-gap-us 1500 "
                      "--stray-before-at 20 --stray-inside-at 20,30:0 --stray-after-at 20:0xFF "
                      "--stray-after-at 5,5",
                      &o));
    const FaultConfig& f = o.session.faults;
    EXPECT_EQ(f.strayBefore, 0.01);
    EXPECT_EQ(f.strayInside, 0.02);
    EXPECT_EQ(f.strayAfter, 1.0);
    EXPECT_EQ(f.strayGapUs, 1500);
    // Without a byte: ACK around a reply, ETX inside it.
    EXPECT_EQ(text(f.strayBeforeAt), "20:6");
    // A byte belongs only to its own entry: in 20,30:0 the 0 goes with reply 30, and reply 20
    // keeps the default 3.
    EXPECT_EQ(text(f.strayInsideAt), "20:3 30:0");
    EXPECT_EQ(text(f.strayAfterAt), "20:ff 5:6 5:6");

    Options none;
    ASSERT_TRUE(parse("", &none));
    // Negative probabilities are refused, so a sum of 0 means that all three are 0.
    EXPECT_EQ(none.session.faults.strayBefore + none.session.faults.strayInside +
                  none.session.faults.strayAfter,
              0.0);
    EXPECT_TRUE(none.session.faults.strayAfterAt.isEmpty());
    EXPECT_EQ(none.session.faults.strayGapUs, 0);
}

TEST(Options, PresetsReachMemory)
{
    Options o;
    // The first preset names no station and lands in station 2, the default; the second names
    // station 5 itself. Its three values fill consecutive words from 0x10 to 0x12, and 65535 is
    // the largest a word takes.
    ASSERT_TRUE(parse("--station 2 --set h:100=0x1234 --set 5/a:0x10=1,2,65535", &o));
    Plc plc(o.defaultStation);
    QString error;
    ASSERT_TRUE(applyPresets(o.presets, plc, &error)) << error.toStdString();
    EXPECT_EQ(plc.station(2).word('h', 100), 0x1234);
    EXPECT_EQ(plc.station(5).word('a', 0x10), 1);
    EXPECT_EQ(plc.station(5).word('a', 0x11), 2);
    EXPECT_EQ(plc.station(5).word('a', 0x12), 0xFFFF);
    EXPECT_EQ(plc.station(0).word('h', 100), 0);

    Options past;
    // This line parses, because the overrun is found only when the presets are applied: the second
    // value would go to word 128.
    ASSERT_TRUE(parse("--set o:127=1,2", &past));
    EXPECT_FALSE(applyPresets(past.presets, plc, &error));
    EXPECT_TRUE(error.contains("o:127"));
}

TEST(Options, BadLinesNameTheOption)
{
    // Each row holds a line and the option its error must start with. Several sit just past a
    // limit, such as 65536 for a word, 256 for a stray byte or a station, and reply number 0,
    // since replies count from 1.
    const char* bad[][2] = {
        {"--drop 1.5", "--drop"},          {"--drop x", "--drop"},
        {"--corrupt", "--corrupt"},        {"--set h100=1", "--set"},
        {"--set x:1=1", "--set"},          {"--set h:1=65536", "--set"},
        {"--set 256/h:1=1", "--set"},      {"--parity mark", "--parity"},
        {"--data-bits 9", "--data-bits"},  {"--tcp 70000", "--tcp"},
        {"--serial", "--serial"},          {"--frobnicate", "--frobnicate"},
        {"--stray-before 1.01", "--stray-before"},
        {"--stray-inside -0.1", "--stray-inside"},
        {"--stray-after", "--stray-after"},
        {"--stray-before-at 0", "--stray-before-at"},
        {"--stray-inside-at 3,", "--stray-inside-at"},
        {"--stray-after-at 3:256", "--stray-after-at"},
        {"--stray-after-at 3:1:2", "--stray-after-at"},
        {"--stray-after-at x", "--stray-after-at"},
        {"--stray-before-at", "--stray-before-at"},
        {"--stray-gap-us -1", "--stray-gap-us"},
        {"--stray-gap-us 1000001", "--stray-gap-us"},
    };
    for (const auto& row : bad) {
        // Fresh Options for each row keep one bad line from affecting the next.
        Options o;
        QString error;
        EXPECT_FALSE(parse(row[0], &o, &error)) << row[0];
        EXPECT_TRUE(error.startsWith(row[1])) << row[0] << ": " << error.toStdString();
    }
}

}  // namespace
