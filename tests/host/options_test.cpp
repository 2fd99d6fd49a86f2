// The host's command line: the warnings for settings that run but are
// likely not what was meant, the output and logging options, what --help
// tells, and the hint for a line where nothing answers.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include "host/options.h"
#include "host/session.h"

using namespace host;

namespace {

// Feeds command lines to parseOptions and checks the ParseResult, the filled HostOptions and the
// message text. Each test goes through one helper that puts the program name in front, so the
// tests list just the arguments a user would type. Where a test walks a table, the case name goes
// into the failure message, since the loop would otherwise hide which line failed. silenceHint is
// checked on options that came out of the same parser, not on ones filled by hand.
ParseResult parse(QStringList args, HostOptions* o, QString* text)
{
    args.prepend(QStringLiteral("xgt-host"));
    return parseOptions(args, o, text);
}

TEST(HostOptions, WarningsForSettingsThatDoNotApply)
{
    struct Case {
        const char* name;
        QStringList args;
        QStringList warnings;   // each must appear in one warning, in order
    } cases[] = {
        {"serialWithBaud", {"--serial", "/dev/ttyS0", "--baud", "19200"}, {}},
        {"ttyWithBaud", {"--tty", "/dev/pts/1", "--baud", "19200"},
         {"--baud is for --serial only, ignored with --tty"}},
        {"tcpWithThree", {"--tcp", "h:1", "--parity", "even", "--stop-bits", "2", "--flow", "none"},
         {"--parity, --stop-bits, --flow are for --serial only, ignored with --tcp"}},
        {"simWithDataBits", {"--sim", "--data-bits", "7"}, {"--data-bits is for --serial only, ignored with --sim"}},
        {"multiStationWithoutRelay", {"--sim", "--multi-station"},
         {"--multi-station without --relay: link frames carry no station"}},
        {"multiStationWithRelay", {"--sim", "--multi-station", "--relay"}, {}},
        {"both", {"--tty", "/dev/pts/1", "--baud", "1200", "--multi-station"},
         {"ignored with --tty", "--multi-station without --relay"}},
    };
    for (const Case& c : cases) {
        HostOptions o;
        QString text;
        // Each case gets the same --vars here, so the table need not repeat it. A warning must not
        // stop the host: the result has to be Run even where warnings are expected.
        ASSERT_EQ(parse(c.args + QStringList{"--vars", "v"}, &o, &text), ParseResult::Run)
            << c.name << ": " << text.toStdString();
        // The equal count catches a warning too many, and because it is fatal it also keeps index
        // i valid in both lists in the loop below.
        ASSERT_EQ(o.warnings.size(), c.warnings.size()) << c.name << ": " << o.warnings.join('\n').toStdString();
        // Fragments are enough for a match. In the "both" case --baud with --tty must give warning
        // 0 and --multi-station without --relay warning 1, so swapping the two checks in the
        // parser fails here.
        for (int i = 0; i < c.warnings.size(); ++i)
            EXPECT_TRUE(o.warnings[i].contains(c.warnings[i])) << c.name << ": " << o.warnings[i].toStdString();
    }
}

TEST(HostOptions, OutputAndLogOptions)
{
    HostOptions o;
    QString text;
    ASSERT_EQ(parse({"--sim", "--vars", "v", "--all-words", "--log", "/tmp/x.log", "--syslog"}, &o, &text),
              ParseResult::Run)
        << text.toStdString();
    EXPECT_TRUE(o.allWords);
    EXPECT_EQ(o.logPath, "/tmp/x.log");
    EXPECT_TRUE(o.syslog);

    // A second object, parsed without the three options, shows their defaults; reusing o could
    // leave values from the first line in it.
    HostOptions d;
    ASSERT_EQ(parse({"--sim", "--vars", "v"}, &d, &text), ParseResult::Run);
    EXPECT_FALSE(d.allWords);
    EXPECT_TRUE(d.logPath.isEmpty());
    EXPECT_FALSE(d.syslog);
    // An empty file name is an error, not another way to say "no log".
    EXPECT_EQ(parse({"--sim", "--vars", "v", "--log", ""}, &d, &text), ParseResult::Error);
    EXPECT_TRUE(text.contains("--log needs a file")) << text.toStdString();
}

TEST(HostOptions, HelpListsExitStatusesAndTheVariableFile)
{
    // The help text names the program from the application object.
    int argc = 1;
    // QCoreApplication takes argc by reference and wants argv valid for as long as it lives, so
    // these are locals declared before app. The name is an array because argv holds non-const char
    // pointers.
    char name[] = "xgt-host";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    HostOptions o;
    QString text;
    // --help alone is a complete line: no link and no --vars are given, and the result is Exit
    // rather than Error.
    ASSERT_EQ(parse({"--help"}, &o, &text), ParseResult::Exit);
    // Number and meaning are matched together, so giving a status another number fails here even
    // if its wording stays.
    for (const char* part : {"Exit status:", "  0  ok", "  1  --once: not every variable", "  2  bad command line",
                             "  3  the driver did not load", "  4  the link did not open",
                             "  5  the link was down at the end", "Variable file:",
                             "name type address count [station]", "an ASCII letter", "--all-words", "--log <file>",
                             "--syslog"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part;
    // The whole text is compared, final newline included. XGT_VERSION has to be a string literal,
    // as it is joined to its neighbours at compile time.
    ASSERT_EQ(parse({"--version"}, &o, &text), ParseResult::Exit);
    EXPECT_EQ(text, QStringLiteral("xgt-host " XGT_VERSION "\n"));
}

TEST(HostOptions, SilenceHintNamesTheSettingsOfTheRun)
{
    struct Case {
        const char* name;
        QStringList args;
        QStringList parts;
    } cases[] = {
        {"serial", {"--serial", "/dev/ttyS0", "--baud", "19200", "--parity", "even", "--station", "3"},
         {"--baud 19200 --parity even --data-bits 8 --stop-bits 1", "--relay, not set", "--station 3",
          "the PLC's link settings"}},
        {"ttyRelay", {"--tty", "/dev/pts/4", "--relay", "--link-id", "7"},
         {"stty -F /dev/pts/4", "relay frames (--relay is set)", "--link-id 7"}},
        {"tcpMulti", {"--tcp", "box:4001", "--relay", "--multi-station"},
         {"device server's serial settings", "port 4001", "the stations in the variable file"}},
    };
    for (const Case& c : cases) {
        HostOptions o;
        QString text;
        ASSERT_EQ(parse(c.args + QStringList{"--vars", "v"}, &o, &text), ParseResult::Run) << c.name;
        // The hint must give the settings in force, not just those typed: the serial case never
        // sets data bits or stop bits, yet expects --data-bits 8 and --stop-bits 1. In the
        // tcpMulti case port 4001 has to be taken out of box:4001.
        const QString hint = silenceHint(o);
        EXPECT_TRUE(hint.startsWith("check ")) << hint.toStdString();
        for (const QString& part : c.parts)
            EXPECT_TRUE(hint.contains(part)) << c.name << ": " << part.toStdString() << " in " << hint.toStdString();
    }
}

// --record and --replay: what goes with them and what does not.
TEST(HostOptions, RecordAndReplay)
{
    struct Case {
        const char* name;
        QStringList args;
        const char* error;  // null: runs
    };
    const Case cases[] = {
        {"record", {"--sim", "--vars", "v", "--record", "s.pcap", "--record-max-mb", "0.5"}, nullptr},
        {"recordNoFile", {"--sim", "--vars", "v", "--record", ""}, "--record needs a file"},
        {"maxWithoutRecord", {"--sim", "--vars", "v", "--record-max-mb", "5"}, "--record-max-mb needs --record"},
        {"maxTooSmall", {"--sim", "--vars", "v", "--record", "s", "--record-max-mb", "0"}, "a number of MB"},
        {"replay", {"--replay", "s.pcap", "--trace", "--driver", "d.so"}, nullptr},
        {"replayWithLink", {"--replay", "s.pcap", "--sim"}, "--sim does not go with --replay"},
        {"replayWithVarsAndWrite", {"--replay", "s.pcap", "--vars", "v", "--write", "a=1"},
         "--vars, --write do not go with --replay"},
        {"replayAndRecord", {"--replay", "s.pcap", "--record", "t.pcap"}, "--record does not go with --replay"},
    };
    for (const Case& c : cases) {
        HostOptions o;
        QString text;
        // No --vars is added here, unlike in the tests above: a replay has to run without one, and
        // replayWithVarsAndWrite expects it to be refused.
        const ParseResult r = parse(c.args, &o, &text);
        if (!c.error) {
            EXPECT_EQ(r, ParseResult::Run) << c.name << ": " << text.toStdString();
            // A case that must run has no error text to look for, so the checks below do not apply
            // to it.
            continue;
        }
        EXPECT_EQ(r, ParseResult::Error) << c.name;
        EXPECT_TRUE(text.contains(QLatin1String(c.error))) << c.name << ": " << text.toStdString();
    }
    HostOptions o;
    QString text;
    ASSERT_EQ(parse({"--replay", "s.pcap", "--trace", "--all-words"}, &o, &text), ParseResult::Run);
    EXPECT_EQ(o.replayPath, "s.pcap");
    EXPECT_TRUE(o.trace && o.allWords);
    ASSERT_EQ(parse({"--sim", "--vars", "v", "--record", "s.pcap", "--record-max-mb", "0.5"}, &o, &text),
              ParseResult::Run);
    EXPECT_EQ(o.recordPath, "s.pcap");
    // Fractions of a MB count: 0.5 must arrive as it is and not be cut to 0, the value that
    // maxTooSmall shows refused.
    EXPECT_DOUBLE_EQ(o.recordMaxMb, 0.5);
}

}  // namespace
