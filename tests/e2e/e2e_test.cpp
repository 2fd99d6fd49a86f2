// The host program and the simulator program together over a pseudo-terminal
// pair (and once over TCP): values read, screen writes, relay and
// multi-station modes, late replies and injected faults, ports that do not
// open, a link that comes back, --once, the trace, the log file, exit
// statuses and what --help and --version tell. Every process a test starts
// carries a tag in its environment; none may be left behind.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <unistd.h>

#include "support/programs.h"

namespace {

using testprograms::Program;
using testprograms::processesWithTag;

// Both paths come from the build as string literals, so the tests run the programs of the same
// build tree.
const QString kHost = QStringLiteral(XGT_HOST);
const QString kSim = QStringLiteral(XGT_SIM);

// The texts are kept as printed. A name missing from the table gives a Row of empty strings, which
// fails any comparison with a real value.
struct Row {
    QString value, hex, result;
};

// The last table the host printed: name -> row.
QMap<QString, Row> finalTable(const QString& out)
{
    // The search does not stop at the first header, so with several tables in the output the last
    // one counts. Without a header the index stays -1 and the map comes back empty. The table ends
    // at the first blank line.
    QMap<QString, Row> rows;
    const QStringList lines = out.split('\n');
    int header = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith("NAME "))
            header = i;
    for (int i = header + 1; header >= 0 && i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) {
        // Cells are separated by two or more spaces, so a cell with single spaces inside, such as
        // "0x04D2 162E" or "1 accepted", stays whole. A line that does not give exactly five cells
        // is skipped.
        const QStringList f = lines[i].trimmed().split(QRegularExpression("\\s{2,}"));
        if (f.size() == 5)
            rows[f[0]] = Row{f[2], f[3], f[4]};
    }
    return rows;
}

// Every (name, value) that the plain output showed while running.
QVector<QPair<QString, QString>> shownValues(const QString& out)
{
    // For example "[ 1.20] v h-word 0 321 0x0141 1 accepted" gives the name v and the value 321.
    // The optional parts take a count such as "x2" and a station such as "@3". For a list of
    // values only the text up to the first space is captured.
    static const QRegularExpression row(
        "^\\[\\s*[\\d.]+\\] (\\S+) [a-o]-(?:bit|word) \\S+(?: x\\d+)?(?: @\\d+)? (\\S+) ",
        QRegularExpression::MultilineOption);
    QVector<QPair<QString, QString>> seen;
    for (auto it = row.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        seen.append({m.captured(1), m.captured(2)});
    }
    // The final table goes in last, so the result stays in the order of display and a check for a
    // rising value covers the table too.
    const QMap<QString, Row> table = finalTable(out);
    for (auto it = table.begin(); it != table.end(); ++it)
        seen.append({it.key(), it.value().value});
    return seen;
}

// The pattern needs one capture group around the number, and the first match in the output is
// used. -1 means no match, which no count can be, so a missing summary line fails a test for 0 or
// for more than 0.
long long summaryNumber(const QString& out, const QString& pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(out);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Shared by all the tests here: a temporary directory for their files, a tag to find their
// processes by, and at most one simulator on a pty. A test calls startSim first, then runs the
// host against ptyPath.
class E2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tag has to exist before the first program starts, because each Program is given it
        // when it is made.
        tag = testprograms::testTag();
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override
    {
        // The simulator carries the tag too, so it must end before the search. Programs held in
        // local variables of a test are already destroyed when TearDown runs.
        sim.reset();
        // Everything started here must be gone by now.
        EXPECT_EQ(processesWithTag(tag), QStringList());
    }

    // Writes a variable file and returns its path. The counter gives each call a new name,
    // v1.vars, v2.vars and so on, so a test can use several files at once.
    QString vars(const char* text)
    {
        const QString path = dir.filePath(QStringLiteral("v%1.vars").arg(++files));
        QFile f(path);
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded here
        // and the path is returned all the same.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is flushed and closed when f goes out of scope, before the caller can start a
        // program that reads it.
        f.write(text);
        return path;
    }

    // Starts the simulator on a pty; its path goes to ptyPath.
    void startSim(const QStringList& args)
    {
        // An earlier simulator is replaced. With --exit-on-stdin-eof it ends once its standard
        // input closes, so it does not outlive a test process that dies.
        sim.reset(new Program(tag, kSim, QStringList{"--pty"} + args + QStringList{"--exit-on-stdin-eof"}));
        ASSERT_TRUE(sim->started());
        // The system picks the pty's name when the simulator opens it, so no host can be started
        // before this line has been printed and read.
        const QRegularExpressionMatch m = sim->waitFor(QRegularExpression("^xgt-sim: pty (\\S+)\\n"), 5000);
        ASSERT_TRUE(m.hasMatch()) << sim->out.toStdString() << sim->err.toStdString();
        ptyPath = m.captured(1);
    }

    // Runs the host to its end within the bound.
    std::unique_ptr<Program> host(const QStringList& args, int boundMs = 20000)
    {
        // The program is returned even if it did not end in time, so that the caller can still
        // look at its status and output. Tests that must act while the host runs make a Program of
        // their own instead.
        std::unique_ptr<Program> h(new Program(tag, kHost, args));
        EXPECT_TRUE(h->started());
        EXPECT_TRUE(h->finish(boundMs)) << "xgt-host did not end: " << h->out.toStdString();
        return h;
    }

    // Call this after startSim: until then ptyPath is empty.
    QStringList onPty(const QString& varFile, const QStringList& more)
    {
        return QStringList{"--tty", ptyPath, "--vars", varFile} + more;
    }

    QString tag;
    QTemporaryDir dir;
    int files = 0;
    std::unique_ptr<Program> sim;
    QString ptyPath;
};

TEST_F(E2e, CyclicReadsBringTheSimulatorsMemoryIntoTheImage)
{
    // 1029 is 1024 + 4 + 1, so bits 0, 2 and 10 of h word 12 are set. That gives 1 for bit10, 0
    // for bit1 and, with bit 0 on the left, 1010 for the four bits of low.
    startSim({"--set", "h:100=1234,5678", "--set", "h:12=1029", "--set", "a:30000=4242",
              "--set", "j:11263=9", "--set", "o:127=77", "--set", "l:6=16", "--set", "c:5=65535"});
    // The address of an h-bit is the word in decimal followed by one hex digit for the bit: 0012A
    // is word 12, bit 10. An l-bit has a plain bit number: 100 is 6 * 16 + 4, so bit 4 of word 6,
    // which the value 16 sets.
    const QString file = vars("w      h-word 100   2\n"
                              "bit10  h-bit  0012A  1\n"
                              "bit1   h-bit  00121  1\n"
                              "low    h-bit  00120  4\n"
                              "big    a-word 30000  1\n"
                              "jtop   j-word 11263  1\n"
                              "otop   o-word 127    1\n"
                              "lbit   l-bit  100    1\n"
                              "cw     c-word 5      1\n");
    auto h = host(onPty(file, {"--once"}));
    EXPECT_EQ(h->exitCode(), 0) << h->out.toStdString() << h->err.toStdString();
    const QMap<QString, Row> t = finalTable(h->out);
    EXPECT_EQ(t["w"].value, "1234");
    // 1234 is 0x04D2 and 5678 is 0x162E. Only the first word of a block has the 0x in front.
    EXPECT_EQ(t["w"].hex, "0x04D2 162E");
    EXPECT_EQ(t["bit10"].value, "1");
    EXPECT_EQ(t["bit1"].value, "0");
    EXPECT_EQ(t["low"].hex, "1010 (bit 0 left)");
    EXPECT_EQ(t["big"].value, "4242");
    EXPECT_EQ(t["jtop"].value, "9");
    EXPECT_EQ(t["otop"].value, "77");
    EXPECT_EQ(t["lbit"].value, "1");
    EXPECT_EQ(t["cw"].hex, "0xFFFF");
    for (const Row& r : t)
        EXPECT_EQ(r.result, "1 accepted");
    EXPECT_TRUE(h->out.contains("once: all 9 variables read"));
}

// Writes in one run, read back by a second run against the same simulator.
struct WriteMode {
    // The name becomes part of the test's name, so it may hold only letters, digits and
    // underscores. The options are put in front of the arguments of both host runs.
    const char* name;
    QStringList options;
};

// GoogleTest finds this by its name and prints the mode's name in messages instead of the bytes of
// the struct.
void PrintTo(const WriteMode& m, std::ostream* os) { *os << m.name; }

// E2e brings the set-up and tear-down, and the second base brings GetParam.
class E2eWrites : public E2e, public ::testing::WithParamInterface<WriteMode> {};

TEST_P(E2eWrites, ScreenWritesOfWordsAndBitsReachTheSimulator)
{
    // Bit 0 of word 12 starts as 1 and bit 5 as 0. The run writes the opposite to each, so a write
    // that is lost or that spoils its neighbour in the same word shows.
    startSim({"--set", "h:12=1"});
    const QString file = vars("w   h-word 100   2\n"
                              "b0  h-bit  00120  1\n"
                              "b5  h-bit  00125  1\n"
                              "m   m-bit  2047   1\n"
                              "k   k-word 7      1\n");
    const QStringList mode = GetParam().options;
    // The order on the command line is free text for the host: decimal, hex and negative values
    // are mixed here, and w takes two words in one write.
    auto first = host(onPty(file, mode + QStringList{"--once", "--write", "w=4321,0xBEEF", "--write",
                                                     "b0=0", "--write", "b5=1", "--write", "m=1",
                                                     "--write", "k=-2"}));
    EXPECT_EQ(first->exitCode(), 0) << first->out.toStdString() << first->err.toStdString();
    for (const char* w : {"w=4321,0xBEEF: accepted", "b0=0: accepted", "b5=1: accepted",
                          "m=1: accepted", "k=-2: accepted"})
        EXPECT_TRUE(first->out.contains(QLatin1String(w))) << w;

    // A new host process starts with nothing from the first run, and it writes nothing, so what it
    // shows must have come from the simulator, which kept running in between.
    auto second = host(onPty(file, mode + QStringList{"--once", "--trace"}));
    EXPECT_EQ(second->exitCode(), 0) << second->out.toStdString();
    const QMap<QString, Row> t = finalTable(second->out);
    EXPECT_EQ(t["w"].hex, "0x10E1 BEEF");
    EXPECT_EQ(t["b0"].value, "0");
    EXPECT_EQ(t["b5"].value, "1");
    EXPECT_EQ(t["m"].value, "1");
    // The word is shown without a sign: -2 is stored as 65536 - 2 = 65534.
    EXPECT_EQ(t["k"].value, "65534");
    // The trace shows the frames of the mode.
    const bool relay = mode.contains("--relay");
    // b0 and b5 lie in the same word, so one read of word 12 with count 1 serves both. Each form
    // of the line must appear in its own mode and be absent in the other, hence the comparison
    // with relay and !relay.
    EXPECT_EQ(second->out.contains("relay read conn 0 link 1 station 0 type h-bit addr 12 count 1,"), relay);
    EXPECT_EQ(second->out.contains("read area h word 12 count 1,"), !relay);
    // Every frame built is sound. Replies are not checked here: on a loaded
    // machine a reply can come late or in pieces, which is the line's doing.
    for (const QString& line : second->out.split('\n')) {
        // Lines with ">>" are frames the host sent.
        EXPECT_FALSE(line.contains("] >> ") && line.contains("BAD")) << line.toStdString();
    }
}

// The last argument names the two cases link and relay rather than 0 and 1.
INSTANTIATE_TEST_SUITE_P(Modes, E2eWrites,
                         ::testing::Values(WriteMode{"link", {}}, WriteMode{"relay", {"--relay"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(E2e, MultiStationModeKeepsTheStationsApart)
{
    // Stations 1 and 2 hold different values at the same address h:0, so mixing them up cannot go
    // unnoticed. The number before the slash is the station; in the variable file it is the fifth
    // column.
    startSim({"--set", "1/h:0=11", "--set", "2/h:0=22", "--set", "3/a:100=33,34"});
    const QString file = vars("st1_speed  h-word 0     1  1\n"
                              "st1_run    h-bit  0001A 1  1\n"
                              "st2_speed  h-word 0     1  2\n"
                              "st2_run    h-bit  0001A 1  2\n"
                              "st3_level  a-word 100   2  3\n");
    const QStringList mode{"--relay", "--multi-station"};
    // Only station 2 is written. Its speed must change from 22 to 99 and its bit 10 of word 1 to
    // 1, while station 1 keeps 11 and 0.
    auto first = host(onPty(file, mode + QStringList{"--once", "--write", "st2_speed=99", "--write",
                                                     "st2_run=1"}));
    EXPECT_EQ(first->exitCode(), 0) << first->out.toStdString() << first->err.toStdString();
    auto second = host(onPty(file, mode + QStringList{"--once"}));
    EXPECT_EQ(second->exitCode(), 0) << second->out.toStdString();
    const QMap<QString, Row> t = finalTable(second->out);
    EXPECT_EQ(t["st1_speed"].value, "11");
    EXPECT_EQ(t["st1_run"].value, "0");
    EXPECT_EQ(t["st2_speed"].value, "99");
    EXPECT_EQ(t["st2_run"].value, "1");
    // 33 and 34 in hex.
    EXPECT_EQ(t["st3_level"].hex, "0x0021 0022");
}

// The blocks lie 100 words apart and each is one word long, so they are read by separate frames.
const char* kFourBlocks = "a h-word 0   1\n"
                          "b h-word 100 1\n"
                          "c h-word 200 1\n"
                          "d h-word 300 1\n";
// These must agree with kFourSets and kFourBlocks: a is h:0, b is h:100, c is h:200 and d is
// h:300. All four values differ, so a word stored under the wrong name is seen.
const QMap<QString, QString> kFourValues{{"a", "1111"}, {"b", "2222"}, {"c", "3333"}, {"d", "4444"}};
const QStringList kFourSets{"--set", "h:0=1111", "--set", "h:100=2222", "--set", "h:200=3333",
                            "--set", "h:300=4444"};

void expectOnlyRightValues(const QString& out)
{
    const auto seen = shownValues(out);
    // The final table alone gives four entries, so more than four proves that lines printed during
    // the run were found too and the check below is not an empty one.
    EXPECT_GT(seen.size(), 4);
    // "-" is a variable not read yet: no value shown.
    for (const auto& s : seen) {
        if (s.second != "-") {
            // A name that is not in the map gives an empty string, so an unexpected variable fails
            // here as well.
            EXPECT_EQ(s.second.toStdString(), kFourValues.value(s.first).toStdString())
                << "wrong value shown for " << s.first.toStdString();
        }
    }
    // The loop above lets "-" pass. At the end each of the four must have been read, so here it
    // does not.
    const QMap<QString, Row> t = finalTable(out);
    for (auto it = kFourValues.begin(); it != kFourValues.end(); ++it)
        EXPECT_EQ(t[it.key()].value.toStdString(), it.value().toStdString()) << "at the end";
}

TEST_F(E2e, RepliesLaterThanTheTimeoutNeverShowAWrongValue)
{
    // The four blocks have replies of equal length: a late reply taken for
    // the next frame's would store one block's word as another's.
    startSim(QStringList{"--seed", "5", "--delay", "0.3", "--delay-ms", "150"} + kFourSets);
    // A delayed reply comes after 150 ms, but the host waits 100 ms. It therefore arrives about 50
    // ms into the next attempt, where it could be mistaken for the answer. About three replies in
    // ten are delayed.
    auto h = host(onPty(vars(kFourBlocks), {"--duration", "4", "--timeout-ms", "100", "--retries",
                                            "3", "--refresh-ms", "20"}));
    EXPECT_EQ(h->exitCode(), 0) << h->err.toStdString();
    expectOnlyRightValues(h->out);
    // These two counts show that the case really came up: attempts were repeated and late bytes
    // did arrive and were thrown away. Without them a run with no late reply would pass too.
    EXPECT_GT(summaryNumber(h->out, "retries (\\d+)"), 0);
    EXPECT_GT(summaryNumber(h->out, "\\((\\d+) late bytes dropped\\)"), 0);
}

TEST_F(E2e, InjectedFaultsGiveRetriesAndGiveUpsWhileValuesStayRight)
{
    // Each of the four faults has a chance of one in ten, and the fixed seed starts the
    // simulator's random choices from the same point in each run.
    startSim(QStringList{"--seed", "11", "--drop", "0.1", "--corrupt", "0.1", "--truncate", "0.1",
                         "--garbage", "0.1"} +
             kFourSets);
    // With one retry, two failed attempts in a row are enough for an exchange to be given up. The
    // test needs both outcomes, repeats that succeed and exchanges that do not.
    auto h = host(onPty(vars(kFourBlocks), {"--duration", "5", "--timeout-ms", "100", "--retries",
                                            "1", "--refresh-ms", "20"}));
    EXPECT_EQ(h->exitCode(), 0) << h->err.toStdString();
    expectOnlyRightValues(h->out);
    EXPECT_GT(summaryNumber(h->out, "retries (\\d+)"), 0);
    EXPECT_GT(summaryNumber(h->out, "given up (\\d+)"), 0);
    // Each of these results must have been printed at some time in the run; the final table may
    // already show the variables as accepted again.
    for (const char* code : {"0 (retry)", "11 (bad reply)", "41 (no reply)", "71 (wrong length)"})
        EXPECT_TRUE(h->out.contains(QLatin1String(code))) << code << "\n" << h->out.toStdString();
    EXPECT_GT(summaryNumber(h->out, "notify (\\d+)"), 0);
}

// Stray bytes on a paced line, as real lines have them: a byte ahead of a
// reply (power-up), inside it, or after it (RS-485 turnaround), once or on a
// few percent of replies. The host frames replies by what they are, so it is
// back in step within two attempts of each and never shows a value the
// simulator did not hold; the counting word makes a shifted window visible.
struct StrayLine {
    const char* name;
    int baud;
    // Chooses between --serial and --tty in the test below.
    bool serial;             // through QSerialPort rather than the plain tty
    QStringList simArgs;
    int maxRetries;          // two attempts at most for each stray event
};

void PrintTo(const StrayLine& c, std::ostream* os) { *os << c.name; }

class E2eStray : public E2e, public ::testing::WithParamInterface<StrayLine> {};

TEST_P(E2eStray, HostKeepsInStepWithStrayBytesAndShowsNoWrongValue)
{
    const StrayLine& c = GetParam();
    // The seed comes before the case's own arguments and is the same for all cases, so those that
    // draw at random differ in their settings and not in the seed.
    startSim(QStringList{"--pace-baud", QString::number(c.baud), "--seed", "3"} + c.simArgs + kFourSets);
    QString link = ptyPath;
    if (c.serial) {
        // The serial cases reach the pty through a symbolic link in the test's own directory; the
        // others use the pty's path as it is.
        link = dir.filePath("ttyXGT0");
        ASSERT_TRUE(QFile::link(ptyPath, link));
    }
    // No --set gives b word 0 a value: the simulator counts it up by itself. The other four words
    // stay constant for the whole run.
    const QString file = vars("a h-word 0 1\nb h-word 100 1\nc h-word 200 1\nd h-word 300 1\n"
                              "count b-word 0 1\n");
    auto h = host(QStringList{c.serial ? "--serial" : "--tty", link, "--vars", file, "--duration",
                              "2.5", "--retries", "2", "--refresh-ms", "20", "--plain"});
    EXPECT_EQ(h->exitCode(), 0) << h->err.toStdString();
    // The static words never show another value; the counter never goes back.
    long long last = -1;
    for (const auto& s : shownValues(h->out)) {
        if (s.second == "-")
            continue;
        if (s.first == "count") {
            // Equal values are allowed, since the same count can be shown twice, and the final
            // table repeats the last one.
            EXPECT_GE(s.second.toLongLong(), last) << "counter went back: " << h->out.toStdString();
            // A count read one byte out of step would be far too large or would soon drop: 5, or
            // 0x0005, would turn into 0x0500, which is 1280. A smaller one such as 0x0200, 512,
            // passes here but the next right value is then lower.
            EXPECT_LT(s.second.toLongLong(), 1000) << "counter out of range";
            last = s.second.toLongLong();
        } else {
            EXPECT_EQ(s.second.toStdString(), kFourValues.value(s.first).toStdString())
                << "wrong value shown for " << s.first.toStdString();
        }
    }
    // The start value is -1, so this fails if the counter was never shown or never moved on from
    // 0.
    EXPECT_GT(last, 0);
    // Retries are allowed up to the case's limit, but none of the exchanges may use up its two
    // retries and fail.
    EXPECT_EQ(summaryNumber(h->out, "given up (\\d+)"), 0) << h->out.toStdString();
    EXPECT_LE(summaryNumber(h->out, "retries (\\d+)"), c.maxRetries) << h->out.toStdString();
    // A lower bound on the work done, so that a host that hardly talked at all does not pass for
    // one that kept in step.
    EXPECT_GT(summaryNumber(h->out, "exchanges (\\d+)"), 40);
    // QSerialPort runs on a QThread, with the thread data its notifiers need.
    EXPECT_FALSE(h->err.contains("QSocketNotifier")) << h->err.toStdString();
    sim.reset();
}

// A stray byte before or after a reply leaves the reply whole, so those cases allow no retry. One
// inside spoils the reply and allows two. In the cases with a few percent the number of events is
// open, so 1000 is a loose bound, and the checks on values and on exchanges given up do the work.
INSTANTIATE_TEST_SUITE_P(
    Line, E2eStray,
    ::testing::Values(
        StrayLine{"aheadAt9600", 9600, false, {"--stray-before-at", "20:0"}, 0},
        StrayLine{"insideAt9600", 9600, false, {"--stray-inside-at", "20"}, 2},
        StrayLine{"afterAt9600", 9600, false, {"--stray-after-at", "20"}, 0},
        StrayLine{"aheadAt115200", 115200, false, {"--stray-before-at", "20"}, 0},
        StrayLine{"insideAt115200", 115200, false, {"--stray-inside-at", "20"}, 2},
        StrayLine{"afterAt115200", 115200, false, {"--stray-after-at", "20", "--stray-gap-us", "3000"}, 0},
        StrayLine{"aheadThroughSerialAt9600", 9600, true, {"--stray-before-at", "20:0"}, 0},
        StrayLine{"afterThroughSerialAt115200", 115200, true,
                  {"--stray-after-at", "20", "--stray-gap-us", "3000"}, 0},
        StrayLine{"fewPercentAt115200", 115200, false,
                  {"--stray-before", "0.03", "--stray-inside", "0.03", "--stray-after", "0.03"}, 1000},
        StrayLine{"fewPercentThroughSerialAt115200", 115200, true,
                  {"--stray-before", "0.03", "--stray-inside", "0.03", "--stray-after", "0.03"}, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// No startSim here: the host is the parent of the simulator, and the environment with the tag is
// handed down to it, so processesWithTag finds both.
TEST_F(E2e, HostStartsItsOwnSimulatorAndStopsIt)
{
    // The simulator's arguments are passed as one string, which the host has to split at the
    // spaces.
    auto once = host({"--sim", "--sim-args", "--set h:100=77 --set h:12=1024", "--vars",
                      XGT_SOURCE_DIR "/examples/demo.vars", "--once"});
    EXPECT_EQ(once->exitCode(), 0) << once->out.toStdString() << once->err.toStdString();
    EXPECT_EQ(finalTable(once->out)["setpoint"].value, "77");
    EXPECT_EQ(finalTable(once->out)["motor_on"].value, "1");
    // Checked at once and not left to TearDown: the simulator must be gone when the host has
    // ended, before the second run adds processes with the same tag.
    EXPECT_EQ(processesWithTag(tag), QStringList());

    // Stopped by a signal while it runs: it still ends cleanly, with its summary.
    Program running(tag, kHost, {"--sim", "--vars", XGT_SOURCE_DIR "/examples/demo.vars"});
    ASSERT_TRUE(running.started());
    // Wait until the link is open, or the signal could reach the host before it has a simulator to
    // stop.
    ASSERT_TRUE(running.waitFor(QRegularExpression("link open: sim \\(pty "), 10000).hasMatch())
        << running.out.toStdString() << running.err.toStdString();
    // The search must find something while the programs run; otherwise the empty lists expected
    // elsewhere would prove nothing.
    EXPECT_FALSE(processesWithTag(tag).isEmpty());
    running.terminate();
    EXPECT_TRUE(running.finish(10000));
    EXPECT_EQ(running.exitCode(), 0);
    EXPECT_TRUE(running.out.contains("summary after"));
}

TEST_F(E2e, TcpLinkThatGoesAwayIsReopenedAndReadingResumes)
{
    // Starts a simulator but does not wait for it. The caller waits for its "tcp" line, which also
    // means that the port is listening.
    auto tcpSim = [&](const QString& port, const char* value) {
        std::unique_ptr<Program> s(new Program(tag, kSim, {"--tcp", port, "--set",
                                                           QStringLiteral("h:0=") + value,
                                                           "--exit-on-stdin-eof"}));
        return s;
    };
    // Port 0 lets the system choose a free port, which is then read from the output. The second
    // simulator gets that same number, because the host keeps trying the address it was started
    // with.
    auto first = tcpSim("0", "1");
    const QRegularExpressionMatch m =
        first->waitFor(QRegularExpression("xgt-sim: tcp 127\\.0\\.0\\.1:(\\d+)\\n"), 5000);
    ASSERT_TRUE(m.hasMatch()) << first->out.toStdString() << first->err.toStdString();
    const QString port = m.captured(1);
    // The host must run while simulators come and go, so it is not started through host(), which
    // waits for the end. The 15 seconds are an upper limit; the test stops it earlier.
    Program h(tag, kHost, {"--tcp", "127.0.0.1:" + port, "--vars", vars("v h-word 0 1\n"),
                           "--duration", "15", "--timeout-ms", "100", "--refresh-ms", "20"});
    ASSERT_TRUE(h.waitFor(QRegularExpression("\\] v h-word 0 1 "), 8000).hasMatch()) << h.out.toStdString();
    // Destroying the Program ends the simulator and with it the connection.
    first.reset();
    ASSERT_TRUE(h.waitFor(QRegularExpression("link lost: "), 8000).hasMatch()) << h.out.toStdString();
    // While it is down the driver goes on failing exchanges, and the screen shows it.
    ASSERT_TRUE(h.waitFor(QRegularExpression("\\] v h-word 0 1 0x0001 41 no reply"), 8000).hasMatch())
        << h.out.toStdString();
    // The new simulator holds 2 where the old one held 1, so the line waited for below can only
    // come from a fresh read, not from the word kept since before the break.
    auto second = tcpSim(port, "2");
    ASSERT_TRUE(second->waitFor(QRegularExpression("xgt-sim: tcp "), 5000).hasMatch())
        << second->err.toStdString();
    EXPECT_TRUE(h.waitFor(QRegularExpression("\\] v h-word 0 2 "), 10000).hasMatch()) << h.out.toStdString();
    h.terminate();
    EXPECT_TRUE(h.finish(10000));
    EXPECT_EQ(h.exitCode(), 0);
    EXPECT_EQ(summaryNumber(h.out, "lost (\\d+) times?"), 1);
    EXPECT_GE(summaryNumber(h.out, "reopened (\\d+) times?"), 1);
    EXPECT_TRUE(h.out.contains("link reopened: tcp 127.0.0.1:" + port));
    EXPECT_TRUE(h.out.contains("link: up,")) << h.out.toStdString();
}

TEST_F(E2e, SerialPortThatDisappearsIsRetriedWithGrowingBackOff)
{
    // QSerialPort on the simulator's pty, reached through a link of our own:
    // removing the link makes the port vanish for good, even if another test
    // gets the same pty number afterwards.
    startSim({"--set", "h:0=321"});
    // With a link of its own the test can take the name away without touching the pty.
    const QString port = dir.filePath("ttyXGT0");
    ASSERT_TRUE(QFile::link(ptyPath, port));
    Program h(tag, kHost, {"--serial", port, "--vars", vars("v h-word 0 1\n"), "--duration", "15",
                           "--timeout-ms", "100", "--refresh-ms", "20"});
    ASSERT_TRUE(h.waitFor(QRegularExpression("\\] v h-word 0 321 0x0141 1 accepted"), 8000).hasMatch())
        << h.out.toStdString() << h.err.toStdString();
    // Removing a symbolic link leaves its target alone. It goes before the simulator does, so when
    // the host notices the loss and tries again, the name is already gone and each attempt fails.
    ASSERT_TRUE(QFile::remove(port));
    sim.reset();
    ASSERT_TRUE(h.waitFor(QRegularExpression("link lost: .*; reopening in 100 ms"), 8000).hasMatch())
        << h.out.toStdString();
    // The wait doubles after each failure: 100 ms, then 200, then 400. The middle of the pattern
    // skips any number of whole lines, so other output may come in between, but 200 must come
    // before 400.
    const QRegularExpressionMatch m = h.waitFor(
        QRegularExpression("next try in 200 ms\\n(?:.*\\n)*.*reopen failed: cannot open serial port "
                           "\\S+: .*; next try in 400 ms"),
        8000);
    EXPECT_TRUE(m.hasMatch()) << h.out.toStdString();
    // The last good value stays on the screen, 321 or 0x0141, and only the result beside it tells
    // that it is no longer being refreshed.
    EXPECT_TRUE(h.waitFor(QRegularExpression("\\] v h-word 0 321 0x0141 41 no reply"), 8000).hasMatch())
        << h.out.toStdString();
    h.terminate();
    EXPECT_TRUE(h.finish(10000));
    // Stopped with the link down: an unattended run is told by its status.
    EXPECT_EQ(h.exitCode(), 5);
    EXPECT_TRUE(h.out.contains("link: down,")) << h.out.toStdString();
    EXPECT_EQ(summaryNumber(h.out, "lost (\\d+) times?"), 1);
    EXPECT_EQ(summaryNumber(h.out, "reopened (\\d+) times?"), 0);
    EXPECT_GT(summaryNumber(h.out, "given up (\\d+)"), 0);
    EXPECT_FALSE(h.err.contains("QSocketNotifier")) << h.err.toStdString();
}

TEST_F(E2e, WhatCannotBeOpenedFailsFastAndSaysWhat)
{
    const QString good = vars("v h-word 0 1\n");
    const QString bad = vars("v h-word 0 1\nv h-word 1 1\nw q-word 1 1\n");
    // Status 4 stands for a link that does not open, 3 for a driver that does not load and 2 for a
    // bad command line or file. /dev/null serves where the fault lies elsewhere. A variable file
    // given as --driver exists but is no library, which is a different failure from a missing
    // file.
    struct Case {
        QStringList args;
        int status;
        QString message;
    } cases[] = {
        {{"--tty", "/nonexistent/tty", "--vars", good}, 4, "cannot open /nonexistent/tty"},
        {{"--serial", "/dev/xgt-e2e-none", "--vars", good}, 4, "cannot open serial port /dev/xgt-e2e-none"},
        {{"--tcp", "127.0.0.1:1", "--vars", good}, 4, "cannot connect to 127.0.0.1:1"},
        {{"--sim", "--sim-path", "/nonexistent/xgt-sim", "--vars", good}, 4,
         "cannot start the simulator /nonexistent/xgt-sim"},
        {{"--tty", "/dev/null", "--vars", good, "--driver", "/nonexistent/lib.so"}, 3,
         "cannot load the driver /nonexistent/lib.so: no such file\n"},
        {{"--tty", "/dev/null", "--vars", good, "--driver", good}, 3,
         "cannot load the driver " + good + ": " + good + ": "},
        {{"--tty", "/dev/null", "--vars", good, "--log", "/nonexistent/dir/host.log"}, 2,
         "cannot open the log file /nonexistent/dir/host.log"},
        {{"--tty", "/dev/null", "--vars", bad}, 2, bad + ":2: duplicate name 'v' (first on line 1)"},
        {{"--tty", "/dev/null", "--vars", bad}, 2, bad + ":3: unknown type 'q-word'"},
        {{"--tty", "/dev/null", "--vars", good, "--write", "zz=1"}, 2, "no variable named 'zz'"},
        {{"--vars", good}, 2, "choose one link"},
        {{"--tty", "/dev/null", "--vars", good, "--max-words", "128"}, 2, "--max-words '128'"},
    };
    for (const Case& c : cases) {
        QElapsedTimer t;
        t.start();
        // The outer bound of 10 s ends a host that hangs; the check on elapsed time below is
        // tighter and includes starting the process.
        auto h = host(c.args, 10000);
        EXPECT_EQ(h->exitCode(), c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(h->err.contains(c.message)) << c.message.toStdString() << " in: " << h->err.toStdString();
        EXPECT_LT(t.elapsed(), 8000) << c.args.join(' ').toStdString();
    }
}

TEST_F(E2e, DemoRunsWithoutATerminalAndExitsZero)
{
    // A shell script is started here rather than the host, with the build directory as its
    // argument, so host() does not fit.
    std::unique_ptr<Program> demo(
        new Program(tag, "/bin/sh", {XGT_SOURCE_DIR "/scripts/demo.sh", XGT_BUILD_DIR}));
    ASSERT_TRUE(demo->started());
    // The demo runs the host for about ten seconds, as its summary shows, so the bound is well
    // above that.
    ASSERT_TRUE(demo->finish(25000)) << demo->out.toStdString();
    EXPECT_EQ(demo->exitCode(), 0) << demo->err.toStdString();
    EXPECT_TRUE(demo->out.contains("write setpoint=1234: accepted"));
    EXPECT_EQ(finalTable(demo->out)["setpoint"].value, "1234");
    EXPECT_TRUE(demo->out.contains("summary after 10"));
    // The live words changed while it ran.
    QSet<QString> counters;
    // A set keeps each value once, so a counter that is printed often but stands still does not
    // pass.
    for (const auto& s : shownValues(demo->out))
        if (s.first == "counter")
            counters.insert(s.second);
    EXPECT_GE(counters.size(), 5);
}

TEST_F(E2e, OnceEndsAsSoonAsEveryVariableWasRead)
{
    // Two blocks: two exchanges read everything, and that is the end.
    startSim({"--set", "h:0=5", "--set", "h:1000=6"});
    auto h = host(onPty(vars("a h-word 0 1\nb h-word 1000 1\n"), {"--once"}));
    EXPECT_EQ(h->exitCode(), 0) << h->out.toStdString() << h->err.toStdString();
    // An exact number: one exchange more would mean that the host began another round after the
    // last variable had been read.
    EXPECT_EQ(summaryNumber(h->out, "exchanges (\\d+)"), 2) << h->out.toStdString();
    EXPECT_TRUE(h->out.contains(", 1 pass\n")) << h->out.toStdString();
    EXPECT_TRUE(h->out.contains("once: all 2 variables read"));
    EXPECT_EQ(finalTable(h->out)["b"].value, "6");
}

// A read that was given up does not count: --once reads the unread again
// until its limit, and says so when the limit comes first.
struct NoisyOnce {
    // status and shown describe the end of the run, and hostArgs sets the limit with --duration.
    // Each case must lose at least one reply, as the test expects exchanges given up.
    const char* name;
    QStringList simArgs;
    const char* varText;
    QStringList hostArgs;
    int status;
    QStringList shown;       // each must be in the output
};

void PrintTo(const NoisyOnce& c, std::ostream* os) { *os << c.name; }

class E2eNoisyOnce : public E2e, public ::testing::WithParamInterface<NoisyOnce> {};

TEST_P(E2eNoisyOnce, UnreadVariablesAreReadAgainUntilTheLimit)
{
    const NoisyOnce& c = GetParam();
    startSim(c.simArgs);
    // With no retries, a single lost reply makes the exchange fail after 50 ms, so another read of
    // that variable has to come from --once itself.
    auto h = host(onPty(vars(c.varText), QStringList{"--once", "--retries", "0", "--timeout-ms", "50"} +
                                              c.hostArgs));
    EXPECT_EQ(h->exitCode(), c.status) << h->out.toStdString() << h->err.toStdString();
    EXPECT_GT(summaryNumber(h->out, "given up (\\d+)"), 0) << h->out.toStdString();
    for (const QString& s : c.shown)
        EXPECT_TRUE(h->out.contains(s)) << s.toStdString() << " in:\n" << h->out.toStdString();
}

// In the first case the variables still unread are asked for again until all six are there, and
// this still counts as one pass. In the second nothing is ever answered: the limit of 1.5 s comes
// first, the status is 1, and the output names the unread variables and hints at the line
// settings.
INSTANTIATE_TEST_SUITE_P(
    Line, E2eNoisyOnce,
    ::testing::Values(
        NoisyOnce{"halfTheRepliesDropped",
                  {"--seed", "4", "--drop", "0.5"},
                  "a h-word 0 1\nb h-word 100 1\nc h-word 200 1\nd h-word 300 1\ne h-word 400 1\n"
                  "f h-word 500 1\n",
                  {"--duration", "30"},
                  0,
                  {"once: all 6 variables read", ", 1 pass\n"}},
        NoisyOnce{"noReplyAtAll",
                  {"--drop", "1"},
                  "a h-word 0 1\nb h-word 100 1\n",
                  {"--duration", "1.5"},
                  1,
                  {"--once: 2 variables not read within 1.5 s", "once: not read: a, b",
                   "no reply at all to 3 exchanges since the link opened: check the terminal's line "
                   "settings (stty -F "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(E2e, TraceDecodesEveryAreaAndShowsTheBytesAsText)
{
    // Bit 96 is 6 * 16 + 0, so bit 0 of l word 6, and bit 15 is the top bit of m word 0, which
    // 0x8000 sets. That is why the trace below shows word reads of 6 and 0 for variables declared
    // as bits.
    startSim({"--set", "l:6=1", "--set", "m:0=0x8000", "--set", "c:3=0x4142"});
    auto h = host(onPty(vars("lb l-bit 96 1\nmb m-bit 15 1\ncw c-word 3 1\n"), {"--once", "--trace"}));
    EXPECT_EQ(h->exitCode(), 0) << h->out.toStdString() << h->err.toStdString();
    for (const char* s : {"read area l word 6 count 1, sum", "read area m word 0 count 1, sum",
                          "read area c word 3 count 1, sum"})
        EXPECT_TRUE(h->out.contains(QLatin1String(s))) << s << "\n" << h->out.toStdString();
    EXPECT_FALSE(h->out.contains("unknown area")) << h->out.toStdString();
    // Hex, then the same bytes as text, then the decoded line.
    EXPECT_TRUE(QRegularExpression(">> 02 72 6C [0-9A-F ]+ 03  \\|\\.rl0C000002[0-9A-F]{2}\\.\\|  read area l ")
                    .match(h->out)
                    .hasMatch())
        << h->out.toStdString();
    // The reply's text 0100 is the word 0001: the low byte comes first on the line.
    EXPECT_TRUE(QRegularExpression("<< 06 72 30 31 30 30 [0-9A-F]{2} [0-9A-F]{2} 03  \\|\\.r0100..\\.\\|  "
                                   "read reply 'r' 1 word 0001")
                    .match(h->out)
                    .hasMatch())
        << h->out.toStdString();
    const QMap<QString, Row> t = finalTable(h->out);
    EXPECT_EQ(t["lb"].value, "1");
    EXPECT_EQ(t["mb"].value, "1");
    EXPECT_EQ(t["cw"].hex, "0x4142");
}

TEST_F(E2e, AllWordsShowsEveryWordInTheTableAndTheTrace)
{
    // The 20 bits starting at bit 0 of word 12 take all 16 of 0xFFFF and the lowest four of 0x000F
    // in the next word, so each of them is 1.
    startSim({"--set", "h:100=1,2,3,4,5,6,7,8,9,10", "--set", "h:12=0xFFFF,0x000F"});
    const QString file = vars("r h-word 100 10\nb h-bit 00120 20\n");
    auto cut = host(onPty(file, {"--once", "--trace"}));
    auto all = host(onPty(file, {"--once", "--trace", "--all-words"}));
    // The table is cut after four words, or 16 bits, and the trace after eight words. Both end in
    // "..." when something is left out.
    EXPECT_EQ(finalTable(cut->out)["r"].hex, "0x0001 0002 0003 0004 ...");
    EXPECT_EQ(finalTable(all->out)["r"].hex, "0x0001 0002 0003 0004 0005 0006 0007 0008 0009 000A");
    EXPECT_EQ(finalTable(cut->out)["b"].hex, "1111111111111111... (bit 0 left)");
    EXPECT_EQ(finalTable(all->out)["b"].hex, "1111111111111111 1111 (bit 0 left)");
    EXPECT_TRUE(cut->out.contains("10 words 0001 0002 0003 0004 0005 0006 0007 0008 ..., sum"));
    EXPECT_TRUE(all->out.contains("10 words 0001 0002 0003 0004 0005 0006 0007 0008 0009 000A, sum"))
        << all->out.toStdString();
}

TEST_F(E2e, LogFileHasWallClockTimesLevelsWarningsAndTheSummary)
{
    startSim({"--set", "h:0=9"});
    const QString log = dir.filePath("host.log");
    // The baud rate has no use on a plain tty. It must bring a warning on the error output and in
    // the log, yet not change the exit status.
    auto h = host(onPty(vars("a h-word 0 1\n"), {"--once", "--baud", "19200", "--log", log}));
    EXPECT_EQ(h->exitCode(), 0) << h->out.toStdString() << h->err.toStdString();
    EXPECT_TRUE(h->err.contains("xgt-host: warning: --baud is for --serial only, ignored with --tty"))
        << h->err.toStdString();
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Empty parts are dropped because the newline at the end of the file would otherwise give one
    // more line without a time stamp.
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The time has milliseconds and ends in Z or in an offset such as +01:00. The level and the
    // start of a message must follow on the same line.
    const QRegularExpression stamped(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d) (info|warn|error) \\S");
    for (const QString& l : lines)
        EXPECT_TRUE(stamped.match(l).hasMatch()) << l.toStdString();
    const QString text = lines.join('\n');
    for (const char* s : {" info xgt-host ", " warn --baud is for --serial only", " info link open: tty ",
                          " info summary after ", " info once: the variable read", " info stopped, exit status 0"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << " in:\n" << text.toStdString();
    // The word NAME starts the header of the table, so finding it here would mean that the table
    // had gone to the log as well.
    EXPECT_FALSE(text.contains("NAME")) << "the table stays on stdout";
}

TEST_F(E2e, HelpAndVersionOfBothPrograms)
{
    // The last case gives --pty together with --version: the version must be printed and the
    // program must end, not open a port and serve it.
    struct Case {
        QString program;
        QStringList args;
        QStringList shown;
    } cases[] = {
        {kHost, {"--help"}, {"Exit status:", "  4  the link did not open", "  5  the link was down at the end",
                             "Variable file:", "name type address count [station]"}},
        {kHost, {"--version"}, {"xgt-host "}},
        {kSim, {"--help"}, {"exit status: 0 after a clean stop", "1 the port cannot be opened", "2 bad command line"}},
        {kSim, {"--version"}, {"xgt-sim "}},
        {kSim, {"--pty", "--version"}, {"xgt-sim "}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Program> p(new Program(tag, c.program, c.args));
        ASSERT_TRUE(p->finish(10000));
        EXPECT_EQ(p->exitCode(), 0) << c.args.join(' ').toStdString();
        for (const QString& s : c.shown)
            EXPECT_TRUE(p->out.contains(s)) << s.toStdString() << " in: " << p->out.toStdString();
        if (c.args.contains("--version")) {
            // Anchored at both ends, so the version line must be the whole output.
            EXPECT_TRUE(QRegularExpression("^xgt-(host|sim) \\d+\\.\\d+\\.\\d+\\n$").match(p->out).hasMatch())
                << p->out.toStdString();
        }
    }
}

}  // namespace
