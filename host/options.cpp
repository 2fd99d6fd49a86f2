/*
 * Turns the command line into a HostOptions plus a verdict: run, exit with a text to print, or
 * error with a text to show. parseOptions() declares the options, reads them group by group and
 * adds each complaint to one shared list, so that the user sees the mistakes of a command line
 * together. Small helpers check numbers, addresses and MQTT settings and write a result only when
 * it is valid, which leaves the defaults in place otherwise. Combinations are checked after the
 * values they depend on. Settings that are merely ineffective or risky become warnings, which the
 * caller prints once its log is open.
 */
#include "host/options.h"

#include <QtCore/QCommandLineParser>
#include <QtNetwork/QHostAddress>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

namespace host {
namespace {

// Reads numeric options against a range. It holds references to the parser and to the caller's
// error list, so it must not outlive either; a bad value adds a message there and parsing goes on.
struct Numbers {
    const QCommandLineParser& p;
    QStringList& errors;

    // Both bounds are allowed values. An option that is absent or wrong leaves *out at its
    // default: --station 255 with the range 0..254 adds "--station '255': a whole number 0..254"
    // and keeps the old station.
    void integer(const char* name, int lo, int hi, int* out)
    {
        const QString key = QString::fromLatin1(name);
        if (!p.isSet(key))
            return;
        bool ok = false;
        const int v = p.value(key).toInt(&ok);
        if (!ok || v < lo || v > hi)
            errors << QStringLiteral("--%1 '%2': a whole number %3..%4").arg(key, p.value(key)).arg(lo).arg(hi);
        else
            *out = v;
    }

    // Works like integer() but takes fractions, and caps the value at 1e7 s, about 115 days, which
    // also turns away "inf".
    void seconds(const char* name, double lo, double* out)
    {
        const QString key = QString::fromLatin1(name);
        if (!p.isSet(key))
            return;
        bool ok = false;
        const double v = p.value(key).toDouble(&ok);
        if (!ok || v < lo || v > 1e7)
            errors << QStringLiteral("--%1 '%2': a number of seconds, at least %3").arg(key, p.value(key)).arg(lo);
        else
            *out = v;
    }
};

// After the options in --help: what the exit status says and the variable
// file in short, for someone setting up a run without the README at hand.
const char kHelpTail[] =
    "\n"
    "Exit status:\n"
    "  0  ok\n"
    "  1  --once: not every variable was read in time; or a write was not accepted\n"
    "  2  bad command line, variable file, --write or log file\n"
    "  3  the driver did not load\n"
    "  4  the link did not open at the start\n"
    "  5  the link was down at the end (lost and not reopened); said instead of 1\n"
    "  --replay: 0 every frame and result as recorded, 1 a difference (said with its\n"
    "  record number), 2 a recording that cannot be read, 3 the driver did not load\n"
    "\n"
    "Variable file: one variable a line, fields separated by blanks, '#' starts a comment:\n"
    "  name type address count [station]\n"
    "  name     an ASCII letter or '_', then ASCII letters, digits, '_', '.', '-'; unique\n"
    "  type     0..16 or h-bit i-bit j-bit k-bit n-bit a-bit l-bit m-bit (0..7),\n"
    "           h-word i-word j-word k-word n-word a-word b-word c-word o-word (8..16)\n"
    "  address  h i j k n a bits: decimal word and one hex bit digit (0010A: word 10, bit 10);\n"
    "           l-bit, m-bit: decimal bit position; word types: decimal word address\n"
    "  count    bits or words, at least 1, inside the area\n"
    "  station  0..254, with --multi-station (default --station)\n";

// Serial settings set for a link that does not take them: said at the start,
// since the line then runs with settings the user did not give.
void serialWarnings(const QCommandLineParser& p, HostOptions::LinkKind link, QStringList* warnings)
{
    // With --serial the settings apply, and with no link chosen there is nothing to compare them
    // with.
    if (link == HostOptions::Serial || link == HostOptions::NoLink)
        return;
    // Gathers the options that were really given, so that one warning names them all, as in
    // "--baud, --parity are for --serial only".
    QStringList set;
    for (const char* name : {"baud", "parity", "data-bits", "stop-bits", "flow"})
        if (p.isSet(QString::fromLatin1(name)))
            set << QStringLiteral("--") + QString::fromLatin1(name);
    if (set.isEmpty())
        return;
    const QString which = set.join(QStringLiteral(", "));
    const bool one = set.size() == 1;
    // Each text says where the line settings do come from for that kind of link, so the user knows
    // what to change instead.
    switch (link) {
    case HostOptions::Tty:
        *warnings << QStringLiteral("%1 %2 for --serial only, ignored with --tty: the terminal keeps "
                                    "the line settings it has (set them with stty)")
                         .arg(which, one ? "is" : "are");
        break;
    case HostOptions::Tcp:
        *warnings << QStringLiteral("%1 %2 for --serial only, ignored with --tcp: the device server's "
                                    "own serial settings apply (set them on the server)")
                         .arg(which, one ? "is" : "are");
        break;
    case HostOptions::Sim:
        *warnings << QStringLiteral("%1 %2 for --serial only, ignored with --sim: a pseudo-terminal "
                                    "has no line speed (--sim-args \"--pace-baud N\" paces the "
                                    "simulator)")
                         .arg(which, one ? "is" : "are");
        break;
    default:
        break;
    }
}

}  // namespace

bool parseListen(const QString& text, QString* address, int* port)
{
    QString addr = QStringLiteral("127.0.0.1");
    QString portText = text;
    // The last colon is the one before the port, as an IPv6 address has colons of its own.
    // "::1:8080" is split into "::1" and "8080" and then refused for the missing brackets.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        addr = text.left(colon);
        portText = text.mid(colon + 1);
        if (addr.startsWith(QLatin1Char('[')) && addr.endsWith(QLatin1Char(']')))
            addr = addr.mid(1, addr.size() - 2);
        else if (addr.contains(QLatin1Char(':')))
            return false;  // IPv6 goes in brackets
        // Only numeric addresses and the word localhost pass; no other name is looked up.
        if (addr != QLatin1String("localhost") && QHostAddress(addr).isNull())
            return false;
    }
    bool ok = false;
    const int p = portText.toInt(&ok);
    // toInt() would accept a leading plus sign, so "+80" is refused separately. Port 0 is allowed
    // and lets the system pick one.
    if (!ok || p < 0 || p > 65535 || portText.startsWith(QLatin1Char('+')))
        return false;
    *address = addr;
    *port = p;
    return true;
}

// Reads a broker as HOST, HOST:PORT, a bare IPv6 address or [IPv6]:PORT. *port becomes 0 when none
// is given, which leaves the default port to the code that connects; both outputs stay untouched
// on failure.
bool parseBrokerAddress(const QString& text, QString* host, int* port)
{
    QString h = text;
    int p = 0;
    if (text.startsWith(QLatin1Char('['))) {
        // For "[::1]:1884" the bracket is at index 4, so the host is the three characters "::1"
        // and the rest is ":1884". An empty rest is fine and means no port.
        const int end = text.indexOf(QLatin1Char(']'));
        if (end < 0)
            return false;
        h = text.mid(1, end - 1);
        const QString rest = text.mid(end + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            bool ok = false;
            p = rest.mid(1).toInt(&ok);
            if (!ok || p < 1 || p > 65535 || rest.mid(1).startsWith(QLatin1Char('+')))
                return false;
        }
        if (QHostAddress(h).protocol() != QAbstractSocket::IPv6Protocol)
            return false;
    } else if (text.count(QLatin1Char(':')) == 1) {
        // A single colon cannot belong to an IPv6 address, whose shortest form "::" already has
        // two, so it must separate the port.
        const int colon = text.indexOf(QLatin1Char(':'));
        h = text.left(colon);
        bool ok = false;
        const QString portText = text.mid(colon + 1);
        p = portText.toInt(&ok);
        if (!ok || p < 1 || p > 65535 || portText.startsWith(QLatin1Char('+')))
            return false;
    } else if (text.count(QLatin1Char(':')) > 1 && QHostAddress(text).isNull()) {
        // Several colons without brackets are read as one whole address, never as address and
        // port: "::1:1884" is a valid IPv6 address and passes as the host, with port 0.
        return false;
    }
    // The final check for all forms. It also catches an empty host, as in ":1883"; the percent
    // sign is let through for a scope such as fe80::1%eth0.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9.\\-_:%]{1,253}$"));
    if (!name.match(h).hasMatch())
        return false;
    *host = h;
    *port = p;
    return true;
}

// Accepts one to eight levels of 1 to 64 characters each. "plant/line1" passes; "/plant", "plant/"
// and "plant//line1" fail for an empty level, and the wildcards + and # are not in the set.
bool validTopicPrefix(const QString& prefix)
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9_.\\-]{1,64}(/[A-Za-z0-9_.\\-]{1,64}){0,7}$"));
    return re.match(prefix).hasMatch();
}

// Judges the text alone, without a name lookup: localhost, ::1 and the 127.x.x.x addresses count.
// Any other host name does not, even if it would resolve to this machine.
bool loopbackAddress(const QString& address)
{
    return address == QLatin1String("localhost") || QHostAddress(address).isLoopback();
}

namespace {

// Fills the gateway's options and adds to the same error list as the rest of the parser. When
// --mqtt is absent the host stays as it was, and an empty host is what tells run() to start no
// gateway.
void mqttOptions(const QCommandLineParser& p, Numbers& n, GatewayOptions* m, QStringList& errors,
                 QStringList& warnings)
{
    const QStringList needing{"mqtt-prefix", "mqtt-client-id", "mqtt-user", "mqtt-password-file",
                              "mqtt-ca", "mqtt-qos", "mqtt-interval", "mqtt-every-read", "mqtt-writes"};
    if (!p.isSet("mqtt")) {
        for (const QString& name : needing)
            if (p.isSet(name)) {
                errors << QStringLiteral("--%1 needs --mqtt").arg(name);
                // One message is enough here: adding --mqtt settles the matter for the others too.
                break;
            }
        return;
    }
    if (!parseBrokerAddress(p.value("mqtt"), &m->host, &m->port))
        errors << QStringLiteral("--mqtt '%1': expected HOST[:PORT], an IPv6 address in brackets "
                                 "when a port follows")
                      .arg(p.value("mqtt"));
    // Read only when given, so that the default prefix survives; the options below are read always
    // and become empty strings when absent.
    if (p.isSet("mqtt-prefix")) {
        m->prefix = p.value("mqtt-prefix");
        if (!validTopicPrefix(m->prefix))
            errors << QStringLiteral("--mqtt-prefix '%1': levels of letters, digits, '_', '.', '-' "
                                     "apart by '/' (no wildcards)")
                          .arg(m->prefix);
    }
    // The range \x21 to \x7E is printable ASCII without the space.
    static const QRegularExpression clientId(QStringLiteral("^[\\x21-\\x7E]{1,128}$"));
    m->clientId = p.value("mqtt-client-id");
    // An empty id is accepted only when the option is absent, as the default id is made up later.
    if (p.isSet("mqtt-client-id") && !clientId.match(m->clientId).hasMatch())
        errors << QStringLiteral("--mqtt-client-id: 1..128 printable ASCII characters, no spaces");
    m->user = p.value("mqtt-user");
    m->passwordFile = p.value("mqtt-password-file");
    // The password belongs to a login, so without a user name there is nothing to send it with.
    if (!m->passwordFile.isEmpty() && m->user.isEmpty())
        errors << QStringLiteral("--mqtt-password-file needs --mqtt-user");
    m->caFile = p.value("mqtt-ca");
    // Only 0 and 1 are offered; QoS 2 is refused as out of range.
    n.integer("mqtt-qos", 0, 1, &m->qos);
    n.seconds("mqtt-interval", 0.1, &m->intervalS);
    m->everyRead = p.isSet("mqtt-every-read");
    m->writes = p.isSet("mqtt-writes");
    // A warning and not an error, so the run goes on. It is left out for a loopback broker, where
    // the password stays on this machine, and when the host did not parse, which has its own
    // message already.
    if (!m->passwordFile.isEmpty() && m->caFile.isEmpty() && !m->host.isEmpty() &&
        !loopbackAddress(m->host))
        warnings << QStringLiteral("--mqtt-password-file without --mqtt-ca: the password goes to %1 "
                                   "in the clear")
                        .arg(m->host);
}

}  // namespace

// *text is set for Exit and Error. After an Error, *o may be partly filled and is not meant to be
// used; after Run, o->warnings holds what the caller should still tell the user.
ParseResult parseOptions(const QStringList& args, HostOptions* o, QString* text)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Reference host for libLG_XGT_CPU.so.1: loads the driver, drives a link to the PLC and "
        "shows the variables of a variable file as a screen would."));
    const QCommandLineOption help(QStringList{"h", "help"}, "Show this help.");
    const QCommandLineOption version("version", "Show the version.");
    p.addOption(help);
    p.addOption(version);
    // An entry with a further string at its end takes a value, and --help shows that string as the
    // value's name; an entry without one is a bare flag, read with isSet().
    p.addOptions({
        {"driver", "Driver library to load (default: libLG_XGT_CPU.so.1 in the directory above "
                   "the program, then ../lib, then the linker's search path).", "path"},
        {"vars", "Variable list file (required).", "file"},
        {"sim", "Start the simulator (xgt-sim next to this program) on a pseudo-terminal and use it."},
        {"sim-args", "Further arguments for the simulator, e.g. \"--seed 1 --drop 0.1\".", "args"},
        {"sim-path", "Simulator program to start instead of the one next to this program.", "path"},
        {"serial", "Serial port device, e.g. /dev/ttyUSB0.", "device"},
        {"baud", "Serial baud rate (default 9600).", "rate"},
        {"parity", "Serial parity: none, even, odd, space, mark (default none).", "parity"},
        {"data-bits", "Serial data bits: 5..8 (default 8).", "bits"},
        {"stop-bits", "Serial stop bits: 1, 1.5, 2 (default 1).", "bits"},
        {"flow", "Serial flow control: none, hardware, software (default none).", "mode"},
        {"tcp", "Serial device server: its host:port.", "host:port"},
        {"tty", "A terminal or pseudo-terminal path, used raw.", "path"},
        {"rs485", "RS-485 direction control by the port's driver (--serial, --tty): RTS high "
                  "while a frame is sent."},
        {"rs485-rts-low", "With --rs485: RTS low while sending, high after."},
        {"rs485-delay-before-ms", "With --rs485: switch RTS this long before the first bit, "
                                  "0..100 (default 0).", "ms"},
        {"rs485-delay-after-ms", "With --rs485: switch RTS back this long after the last bit, "
                                 "0..100 (default 0).", "ms"},
        {"echo", "The adapter hands back each frame sent (2-wire RS-485): read that echo and "
                 "drop it before the reply."},
        {"open-timeout-ms", "Bound for connecting (TCP) and for the simulator to start (default 3000).", "ms"},
        {"timeout-ms", "Response timeout: wait for a reply's first byte (default 500).", "ms"},
        {"gap-ms", "Inter-character gap timeout within a reply (default 50).", "ms"},
        {"settle-ms", "After a missed reply, wait for this much quiet on the line before the next "
                      "frame (default: twice the slowest reply seen plus the gap time, at most the "
                      "response timeout; the response timeout until a reply was seen).", "ms"},
        {"idle-ms", "Wait when the driver has nothing to send (default 10).", "ms"},
        {"max-words", "ComInfo.maxWords: words in one request, 1..127 (default 32).", "n"},
        {"retries", "ComInfo.retryLimit: failed attempts in a row repeated before giving up "
                    "(default 2).", "n"},
        {"cumulative-retries", "Count failed attempts as the driver does, since its last give-up, "
                               "rather than in a row (ComInfo.retryCount is then never cleared "
                               "after an accepted exchange)."},
        {"station", "ComInfo.defaultStation: station of every request in single-station mode, and "
                    "of variables without a station (default 0).", "n"},
        {"multi-station", "ComInfo.multiStation = 1: each variable carries its own station."},
        {"relay", "ComInfo.remoteMode = 1: send relay frames."},
        {"link-id", "ComInfo.localLinkId (default 1).", "n"},
        {"once", "Read every variable once, then exit as soon as each one was read; a read that "
                 "was given up is tried again until the --duration limit. Exit 0 only if all were "
                 "read and every write was accepted."},
        {"duration", "Run for this many seconds, then exit (with --once: the limit, default 10).",
         "seconds"},
        {"write", "Screen write through SetRegisterData, NAME=VALUE or NAME=V1,V2,...; may be "
                  "repeated.", "name=value"},
        {"write-at", "Make the writes this many seconds after the link opened (default 0: before "
                     "the first frame).", "seconds"},
        {"trace", "Print each frame and reply in hex and as text, with a decoded line."},
        {"all-words", "Show every word and bit of each variable in the table, and every data word "
                      "of a frame in the trace (default: 4 words or 16 bits, 8 words in the trace)."},
        {"plain", "Plain lines even on a terminal."},
        {"refresh-ms", "Screen refresh interval (default 250 on a terminal, 1000 otherwise).", "ms"},
        {"log", "Append messages, warnings, errors and the summary to this file, a line each with "
                "the wall-clock time (ISO 8601, ms) and a level: info, warn, error.", "file"},
        {"syslog", "Send the same lines to syslog (ident xgt-host, facility daemon)."},
        {"http", "Serve the browser panel and its JSON API on [ADDR:]PORT (default address "
                 "127.0.0.1; port 0 picks a free one, said on stderr). An address other than "
                 "loopback needs --http-token-file.", "[addr:]port"},
        {"http-token-file", "Every API request must carry 'Authorization: Bearer TOKEN', the "
                            "token being this file's one word; the page asks for it once.", "file"},
        {"http-writes", "Let the panel write variables (POST /api/write), as --write does."},
        {"mqtt", "Publish to the MQTT broker at HOST[:PORT] (default port 1883, 8883 with "
                 "--mqtt-ca): PREFIX/status, PREFIX/link, PREFIX/vars/NAME, PREFIX/stats.",
         "host[:port]"},
        {"mqtt-prefix", "Topic prefix, one or more levels (default xgt).", "prefix"},
        {"mqtt-client-id", "MQTT client id (default xgt-host-HOSTNAME-PID).", "id"},
        {"mqtt-user", "Log in to the broker as this user.", "user"},
        {"mqtt-password-file", "The login's password: this file's first line.", "file"},
        {"mqtt-ca", "TLS: check the broker's certificate against this CA file.", "file"},
        {"mqtt-qos", "QoS of what is published and of the write subscription: 0 or 1 (default 1).",
         "n"},
        {"mqtt-interval", "Publish every variable again this often as well (default: only on "
                          "change).", "seconds"},
        {"mqtt-every-read", "Publish a variable after each accepted read of it, not only when "
                            "its value or quality changes."},
        {"mqtt-writes", "Take writes from PREFIX/vars/NAME/set, as --write does; the outcome "
                        "goes to PREFIX/vars/NAME/set/result."},
        {"record", "Record the session into this pcap file: every frame, every byte received, "
                   "the set-up, the screen writes and each DataCom result (Wireshark reads it "
                   "with the xgt dissector; --replay plays it back).", "file"},
        {"record-max-mb", "With --record: start a new file (FILE.1, FILE.2, ...) each time one "
                          "reaches this many MB (a fraction too, at least 0.001).", "n"},
        {"replay", "Play a recording back through the driver, with no link: exit 0 when every "
                   "frame and result is as recorded, 1 at the first difference (--driver picks "
                   "the build, --trace shows each exchange).", "file"},
    });
    // parse() only reports, where process() would print the message and end the program itself.
    // The caller can so print the text its own way and choose the exit status. An unknown option
    // fails here even next to --help.
    if (!p.parse(args)) {
        *text = p.errorText();
        return ParseResult::Error;
    }
    // Help and version are answered before anything is validated, so they work without --vars or a
    // link.
    if (p.isSet(help)) {
        *text = p.helpText() + QString::fromLatin1(kHelpTail);
        return ParseResult::Exit;
    }
    if (p.isSet(version)) {
        *text = QStringLiteral("xgt-host %1\n").arg(QStringLiteral(XGT_VERSION));
        return ParseResult::Exit;
    }
    QStringList errors;
    if (!p.positionalArguments().isEmpty())
        errors << QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first());

    o->driverPath = p.value("driver");
    o->varsPath = p.value("vars");
    o->replayPath = p.value("replay");
    // Replay has its own short path: it collects its own errors and returns, so the options read
    // further down keep their defaults even if they were given.
    if (p.isSet("replay")) {
        // The recording holds the set-up and the link's answers.
        if (o->replayPath.isEmpty())
            errors << QStringLiteral("--replay needs a file");
        // These options would compete with what the recording supplies, so they are refused by
        // name and not silently dropped.
        QStringList extra;
        for (const char* name : {"vars", "sim", "serial", "tcp", "tty", "record", "write", "once",
                                 "duration", "http", "mqtt"})
            if (p.isSet(QString::fromLatin1(name)))
                extra << QStringLiteral("--") + QLatin1String(name);
        if (!extra.isEmpty())
            errors << QStringLiteral("%1 %2 not go with --replay: the recording holds the set-up, "
                                     "the link's answers and the writes")
                          .arg(extra.join(QStringLiteral(", ")), extra.size() == 1 ? "does" : "do");
        if (!errors.isEmpty()) {
            *text = errors.join('\n');
            return ParseResult::Error;
        }
        o->trace = p.isSet("trace");
        o->allWords = p.isSet("all-words");
        return ParseResult::Run;
    }
    if (o->varsPath.isEmpty())
        errors << QStringLiteral("--vars FILE is required");

    // Counts the link options given. Each one overwrites o->link, so with two of them the last
    // would win; the count is what exposes that, and o->link means something only when it is
    // exactly 1.
    int links = 0;
    if (p.isSet("sim")) {
        o->link = HostOptions::Sim;
        ++links;
        o->simProgram = p.value("sim-path");
        // Splits as a simple command line, with double quotes holding words together: "--seed 1
        // --drop 0.1" becomes four arguments.
        o->simArgs = QProcess::splitCommand(p.value("sim-args"));
    } else if (p.isSet("sim-args") || p.isSet("sim-path")) {
        errors << QStringLiteral("--sim-args and --sim-path need --sim");
    }
    if (p.isSet("serial")) {
        o->link = HostOptions::Serial;
        ++links;
        o->serial.device = p.value("serial");
    }
    if (p.isSet("tcp")) {
        o->link = HostOptions::Tcp;
        ++links;
        if (!parseHostPort(p.value("tcp"), &o->tcpHost, &o->tcpPort))
            errors << QStringLiteral("--tcp '%1': expected host:port").arg(p.value("tcp"));
    }
    if (p.isSet("tty")) {
        o->link = HostOptions::Tty;
        ++links;
        o->ttyPath = p.value("tty");
    }
    // Catches both none and more than one.
    if (links != 1)
        errors << QStringLiteral("choose one link: --sim, --serial DEVICE, --tcp HOST:PORT or --tty PATH");

    Numbers n{p, errors};
    n.integer("baud", 1, 4000000, &o->serial.baud);
    n.integer("data-bits", 5, 8, &o->serial.dataBits);
    if (p.isSet("parity")) {
        const QString v = p.value("parity").toLower();
        // The order matters: the position in this list picks the letter from "NEOSM" below, so
        // "even" at index 1 becomes 'E'. A new name has to be added at the same place in both.
        const QStringList names{"none", "even", "odd", "space", "mark"};
        if (!names.contains(v))
            errors << QStringLiteral("--parity '%1': none, even, odd, space or mark").arg(v);
        else
            o->serial.parity = "NEOSM"[names.indexOf(v)];
    }
    if (p.isSet("stop-bits")) {
        const QString v = p.value("stop-bits");
        // Compared as text, so "2.0" is refused. The result is in tenths of a bit time: 1.5
        // becomes 15.
        if (v == "1" || v == "1.5" || v == "2")
            o->serial.stopBits = v == "1" ? 10 : v == "2" ? 20 : 15;
        else
            errors << QStringLiteral("--stop-bits '%1': 1, 1.5 or 2").arg(v);
    }
    if (p.isSet("flow")) {
        const QString v = p.value("flow").toLower();
        // The stored code is the capital first letter, N, H or S, which works only as long as the
        // names start with different letters.
        if (v == "none" || v == "hardware" || v == "software")
            o->serial.flow = v[0].toUpper().toLatin1();
        else
            errors << QStringLiteral("--flow '%1': none, hardware or software").arg(v);
    }
    // Kept beside the serial settings and not inside them, because --tty can use the RS-485 mode
    // as well.
    o->rs485.enabled = p.isSet("rs485");
    o->rs485.rtsLow = p.isSet("rs485-rts-low");
    n.integer("rs485-delay-before-ms", 0, 100, &o->rs485.delayBeforeMs);
    n.integer("rs485-delay-after-ms", 0, 100, &o->rs485.delayAfterMs);
    // Asked only when one link was chosen; otherwise the message about choosing a link already
    // stands and this one would only distract.
    if (o->rs485.enabled && links == 1 && o->link != HostOptions::Serial && o->link != HostOptions::Tty)
        errors << QStringLiteral("--rs485 needs a serial port of this machine: --serial DEVICE or "
                                 "--tty PATH");
    if (!o->rs485.enabled && (p.isSet("rs485-rts-low") || p.isSet("rs485-delay-before-ms") ||
                              p.isSet("rs485-delay-after-ms")))
        errors << QStringLiteral("--rs485-rts-low and --rs485-delay-*-ms need --rs485");
    o->echo = p.isSet("echo");
    n.integer("open-timeout-ms", 1, 600000, &o->openTimeoutMs);
    n.integer("timeout-ms", 1, 600000, &o->timing.timeoutMs);
    n.integer("gap-ms", 1, 600000, &o->timing.gapMs);
    // 0 is allowed here, unlike for the other waits. Leaving the option out is not the same as 0:
    // the settle time is then worked out from the replies seen.
    n.integer("settle-ms", 0, 600000, &o->timing.settleMs);
    n.integer("idle-ms", 1, 10000, &o->timing.idleMs);
    n.integer("max-words", 1, 127, &o->maxWords);
    n.integer("retries", 0, 1000000, &o->retries);
    n.integer("station", 0, 254, &o->station);
    n.integer("link-id", 0, 255, &o->linkId);
    n.integer("refresh-ms", 10, 600000, &o->refreshMs);
    n.seconds("duration", 0.001, &o->durationS);
    n.seconds("write-at", 0, &o->writeAtS);
    o->multiStation = p.isSet("multi-station");
    o->relay = p.isSet("relay");
    // The option is stored inverted: counting failures in a row is the default, and
    // --cumulative-retries turns it off.
    o->timing.failuresInARow = !p.isSet("cumulative-retries");
    o->once = p.isSet("once");
    // values() returns each --write in the order given, and run() relies on that order when it
    // matches orders by index. Their contents are checked there, since that takes the variable
    // list.
    o->writes = p.values("write");
    o->trace = p.isSet("trace");
    o->plain = p.isSet("plain");
    o->allWords = p.isSet("all-words");
    o->logPath = p.value("log");
    // An empty path is also what an absent option yields, so --log "" has to be refused here or it
    // would pass as no log at all.
    if (p.isSet("log") && o->logPath.isEmpty())
        errors << QStringLiteral("--log needs a file");
    o->syslog = p.isSet("syslog");
    o->recordPath = p.value("record");
    if (p.isSet("record") && o->recordPath.isEmpty())
        errors << QStringLiteral("--record needs a file");
    if (p.isSet("record-max-mb")) {
        bool ok = false;
        // Fractions are allowed so that small files can be asked for. The field is written before
        // the check, which does no harm because an error ends the run.
        o->recordMaxMb = p.value("record-max-mb").toDouble(&ok);
        if (!ok || o->recordMaxMb < 0.001 || o->recordMaxMb > 1e6)
            errors << QStringLiteral("--record-max-mb '%1': a number of MB, 0.001..1000000")
                          .arg(p.value("record-max-mb"));
    }
    if (p.isSet("record-max-mb") && !p.isSet("record"))
        errors << QStringLiteral("--record-max-mb needs --record");
    // parseListen() leaves httpPort alone on failure, and it is the port that tells whether there
    // is a panel at all.
    if (p.isSet("http") && !parseListen(p.value("http"), &o->httpAddress, &o->httpPort))
        errors << QStringLiteral("--http '%1': expected [ADDR:]PORT, ADDR numeric (IPv6 in "
                                 "brackets) or localhost, PORT 0..65535")
                      .arg(p.value("http"));
    o->httpTokenFile = p.value("http-token-file");
    o->httpWrites = p.isSet("http-writes");
    if (!p.isSet("http") && (p.isSet("http-token-file") || o->httpWrites))
        errors << QStringLiteral("--http-token-file and --http-writes need --http");
    if (o->httpPort >= 0 && !loopbackAddress(o->httpAddress) && o->httpTokenFile.isEmpty())
        errors << QStringLiteral("--http %1: an address other than loopback needs --http-token-file")
                      .arg(p.value("http"));
    // With --once the writes are queued before the first frame, so a later time for them would
    // have no meaning.
    if (o->once && p.isSet("write-at"))
        errors << QStringLiteral("--write-at does not go with --once (its writes go first)");
    mqttOptions(p, n, &o->mqtt, errors, o->warnings);

    // The messages are joined one to a line. Warnings collected so far are not shown in this case,
    // because the caller stops at the error.
    if (!errors.isEmpty()) {
        *text = errors.join('\n');
        return ParseResult::Error;
    }
    if (links == 1)
        serialWarnings(p, o->link, &o->warnings);
    // Only relay frames carry a station number. The combination is allowed, as the run works, but
    // the stations in the variable file then make no difference to which PLC answers.
    if (o->multiStation && !o->relay)
        o->warnings << QStringLiteral(
            "--multi-station without --relay: link frames carry no station, so the variables of "
            "every station show the memory of the one PLC that answers on the line");
    return ParseResult::Run;
}

}  // namespace host
