/*
 * Turns the command line into an Options value and later writes its presets into the PLC's memory.
 * parseOptions walks the arguments once, and the helpers above it convert and range-check each
 * value. It stops at the first error with a message that names the option, leaving what it had
 * already set in place. Presets are only collected while parsing; applyPresets needs the Plc,
 * which is built from the finished options, and checks them against the real area sizes.
 */
#include "sim/options.h"

#include <limits>

namespace xgtsim {

// Printed as it stands with no newline added, so the text ends with its own. The ranges and
// defaults in it are written by hand and must be changed together with the checks in parseOptions
// and the defaults in Options.
const char kUsage[] =
    "usage: xgt-sim [--pty | --serial DEV | --tcp PORT] [options]\n"
    "  --pty                 serve a pseudo-terminal (default); prints 'xgt-sim: pty PATH'\n"
    "  --serial DEV          serve a serial port; prints 'xgt-sim: serial DEV'\n"
    "    --baud N            9600    --parity none|even|odd    none\n"
    "    --data-bits 5..8    8       --stop-bits 1|2           1\n"
    "  --tcp PORT            serve 127.0.0.1:PORT (0 picks one);\n"
    "                        prints 'xgt-sim: tcp 127.0.0.1:PORT'\n"
    "  --set [S/]AREA:ADDR=V[,V...]  preset words (station S, default the link station)\n"
    "  --station N           station whose memory link frames reach (0)\n"
    "  --no-live             no changing words in area b (words 0..2)\n"
    "  --seed N  --drop P  --corrupt P  --truncate P  --garbage P  --delay P  --delay-ms N (500)\n"
    "  --stray-before P  --stray-inside P  --stray-after P\n"
    "                        1..3 stray bytes ahead of, inside or after a reply\n"
    "  --stray-before-at N[:B][,N[:B]...]  --stray-inside-at ...  --stray-after-at ...\n"
    "                        one stray byte B at reply N (from 1); B is ACK 0x06 by\n"
    "                        default, ETX 0x03 inside; repeatable\n"
    "  --stray-gap-us N      stray bytes after a reply follow it N us late (0)\n"
    "  --pace-baud N         send reply bytes at their wire time at N baud\n"
    "  --gap-ms N            drop a partial request after N ms of silence (100)\n"
    "  --exit-on-stdin-eof   exit when standard input closes\n"
    "  --help, -h            show this help;  --version  show the version\n"
    "exit status: 0 after a clean stop (SIGINT, SIGTERM, end of stdin with\n"
    "  --exit-on-stdin-eof), 1 the port cannot be opened or fails, 2 bad command line\n";

namespace {

// Accepts decimal, or hexadecimal after 0x, with both limits included. The base is given
// explicitly, so "010" is ten and not octal eight. On failure *out keeps its old value.
bool toInt(const QString& s, qint64 lo, qint64 hi, qint64* out)
{
    bool ok = false;
    qint64 v = s.startsWith("0x", Qt::CaseInsensitive) ? s.mid(2).toLongLong(&ok, 16)
                                                       : s.toLongLong(&ok, 10);
    if (!ok || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

bool toProbability(const QString& s, double* out)
{
    bool ok = false;
    double v = s.toDouble(&ok);
    if (!ok || !(v >= 0.0 && v <= 1.0))
        return false;
    *out = v;
    return true;
}

// Splits at the slash, then at the colon and the equals sign. "3/h:0x10=1,2" gives station 3, then
// "h:0x10=1,2" with the equals sign at index 6, so four characters from index 2 are the address,
// 16, and the values are 1 and 2. Without a slash the station is left as it was. A failure can
// leave *p half filled.
bool parsePreset(const QString& text, Preset* p)
{
    QString rest = text;
    int slash = rest.indexOf('/');
    qint64 v;
    if (slash >= 0) {
        if (!toInt(rest.left(slash), 0, 255, &v))
            return false;
        p->station = int(v);
        rest = rest.mid(slash + 1);
    }
    int colon = rest.indexOf(':'), eq = rest.indexOf('=');
    // A colon at index 1 means exactly one area letter, and it also proves that rest has a first
    // character before rest[0] is read.
    if (colon != 1 || eq < 0 || !findArea(rest[0].toLatin1()))
        return false;
    p->letter = rest[0].toLatin1();
    // The address counts words, unlike the byte address in a link frame. The limit here only keeps
    // it well within an int; applyPresets tests it against the area.
    if (!toInt(rest.mid(2, eq - 2), 0, 1 << 20, &v))
        return false;
    p->addr = int(v);
    // Splitting an empty string still yields one empty part, which toInt refuses, so a preset that
    // parses has at least one value.
    for (const QString& part : rest.mid(eq + 1).split(',')) {
        if (!toInt(part, 0, 0xFFFF, &v))
            return false;
        p->values.append(quint16(v));
    }
    return true;
}

// N[:BYTE][,N[:BYTE]...], one stray byte each; BYTE defaults to dflt.
bool parseStrays(const QString& text, quint8 dflt, QVector<StrayAt>* out)
{
    // With a default of 0x06, "5:0x15,9" adds byte 0x15 at reply 5 and byte 0x06 at reply 9.
    // Entries are appended as they are read, so those ahead of a bad one stay in the list.
    for (const QString& part : text.split(',')) {
        QStringList f = part.split(':');
        StrayAt s;
        qint64 v;
        if (f.size() > 2 || !toInt(f[0], 1, std::numeric_limits<qint64>::max(), &v))
            return false;
        s.reply = v;
        s.byte = dflt;
        if (f.size() == 2) {
            if (!toInt(f[1], 0, 255, &v))
                return false;
            s.byte = quint8(v);
        }
        out->append(s);
    }
    return true;
}

}  // namespace

bool parseOptions(const QStringList& args, Options* o, QString* error)
{
    for (int i = 0; i < args.size(); ++i) {
        // The reference stays on the option's own name when value() moves i on, so an error names
        // the option and not its value.
        const QString& a = args[i];
        // Returns false so that a branch can report and leave in one statement.
        auto bad = [&](const QString& why) {
            *error = QString("%1: %2").arg(a, why);
            return false;
        };
        // Takes the next argument whatever it looks like and moves i past it, so the loop does not
        // read the value as an option.
        auto value = [&](QString* v) {
            if (i + 1 >= args.size())
                return false;
            *v = args[++i];
            return true;
        };
        // A missing value and a bad one both give false, which is why each branch needs only one
        // message.
        auto number = [&](qint64 lo, qint64 hi, qint64* out) {
            QString v;
            return value(&v) && toInt(v, lo, hi, out);
        };
        auto probability = [&](double* out) {
            QString v;
            return value(&v) && toProbability(v, out);
        };
        QString v;
        qint64 n = 0;
        if (a == "--help" || a == "-h") {
            // Only noted here: parsing goes on, so a bad option elsewhere on the line still ends
            // in an error instead of the help.
            o->help = true;
        } else if (a == "--version") {
            // Answered by main before anything else; accepted here so that
            // it may stand among other options.
        } else if (a == "--pty") {
            // The last of --pty, --serial and --tcp decides the transport.
            o->transport = Options::Pty;
        } else if (a == "--serial") {
            if (!value(&o->serial.device))
                return bad("needs a device");
            o->transport = Options::Serial;
        } else if (a == "--baud") {
            if (!number(1, 10000000, &n))
                return bad("needs a baud rate");
            o->serial.baud = int(n);
        } else if (a == "--parity") {
            if (!value(&v) || (v != "none" && v != "even" && v != "odd"))
                return bad("needs none, even or odd");
            // The first letter in upper case is stored: 'N', 'E' or 'O'.
            o->serial.parity = v[0].toUpper().toLatin1();
        } else if (a == "--data-bits") {
            if (!number(5, 8, &n))
                return bad("needs 5..8");
            o->serial.dataBits = int(n);
        } else if (a == "--stop-bits") {
            if (!number(1, 2, &n))
                return bad("needs 1 or 2");
            // Stored times ten, so 2 stop bits become 20.
            o->serial.stopBits = int(n) * 10;
        } else if (a == "--tcp") {
            if (!number(0, 65535, &n))
                return bad("needs a port 0..65535");
            o->transport = Options::Tcp;
            o->tcpPort = int(n);
        } else if (a == "--set") {
            Preset p;
            if (!value(&v) || !parsePreset(v, &p))
                return bad("needs [STATION/]AREA:ADDR=VALUE[,VALUE...]");
            // Presets add up and are applied in the order given, so a later one wins where two
            // overlap.
            o->presets.append(p);
        } else if (a == "--station") {
            if (!number(0, 255, &n))
                return bad("needs 0..255");
            // May come before or after --set, because a preset without a station is resolved only
            // in applyPresets.
            o->defaultStation = int(n);
        } else if (a == "--no-live") {
            o->live = false;
        } else if (a == "--seed") {
            if (!number(0, 0xFFFFFFFFll, &n))
                return bad("needs 0..4294967295");
            o->session.faults.seed = std::uint32_t(n);
        } else if (a == "--drop" || a == "--corrupt" || a == "--truncate" || a == "--garbage" ||
                   a == "--delay") {
            FaultConfig& f = o->session.faults;
            // The pointer picks the field so that one check serves all five options. The last arm
            // catches whatever is left, so a name added to the condition above needs its own arm
            // here.
            double* p = a == "--drop"      ? &f.drop
                        : a == "--corrupt" ? &f.corrupt
                        : a == "--truncate" ? &f.truncate
                        : a == "--garbage" ? &f.garbage
                                           : &f.delay;
            if (!probability(p))
                return bad("needs a probability 0..1");
        } else if (a == "--stray-before" || a == "--stray-inside" || a == "--stray-after") {
            FaultConfig& f = o->session.faults;
            double* p = a == "--stray-before"   ? &f.strayBefore
                        : a == "--stray-inside" ? &f.strayInside
                                                : &f.strayAfter;
            if (!probability(p))
                return bad("needs a probability 0..1");
        } else if (a == "--stray-before-at" || a == "--stray-inside-at" ||
                   a == "--stray-after-at") {
            FaultConfig& f = o->session.faults;
            // By default the byte a framer is likeliest to take for a frame's
            // edge there: ACK around a reply, ETX inside one.
            bool inside = a == "--stray-inside-at";
            // Repeating an option adds to its list instead of replacing it.
            QVector<StrayAt>* list = a == "--stray-before-at" ? &f.strayBeforeAt
                                     : inside               ? &f.strayInsideAt
                                                            : &f.strayAfterAt;
            if (!value(&v) || !parseStrays(v, inside ? 0x03 : 0x06, list))
                return bad("needs reply numbers from 1, each N or N:BYTE (BYTE 0..255), "
                           "separated by commas");
        } else if (a == "--stray-gap-us") {
            if (!number(0, 1000000, &n))
                return bad("needs microseconds 0..1000000");
            o->session.faults.strayGapUs = int(n);
        } else if (a == "--delay-ms") {
            if (!number(0, 3600000, &n))
                return bad("needs milliseconds");
            o->session.faults.delayMs = int(n);
        } else if (a == "--pace-baud") {
            if (!number(0, 10000000, &n))
                return bad("needs a baud rate (0: off)");
            o->session.paceBaud = int(n);
        } else if (a == "--gap-ms") {
            if (!number(1, 3600000, &n))
                return bad("needs milliseconds");
            o->session.gapMs = int(n);
        } else if (a == "--exit-on-stdin-eof") {
            o->exitOnStdinEof = true;
        } else {
            // Stray words without a dash end up here too, as no positional arguments are taken.
            return bad("unknown option");
        }
    }
    return true;
}

bool applyPresets(const QVector<Preset>& presets, Plc& plc, QString* error)
{
    for (const Preset& p : presets) {
        // A negative station stands for the link station, whichever number --station gave it.
        Memory& m = p.station < 0 ? plc.linkMemory() : plc.station(p.station);
        // The whole run is checked before its first word is written, because setWord silently
        // ignores an address outside the area. Three values at o:126 would end at 129, past the
        // 128 words, and none is stored; presets ahead of it in the list stay written.
        if (!m.wordsInside(p.letter, p.addr, p.values.size())) {
            *error = QString("--set %1:%2: outside area %1").arg(QChar(p.letter)).arg(p.addr);
            return false;
        }
        for (int k = 0; k < p.values.size(); ++k)
            m.setWord(p.letter, p.addr + k, p.values[k]);
    }
    return true;
}

}  // namespace xgtsim
