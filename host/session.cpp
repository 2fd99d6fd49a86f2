/*
 * Turns the parsed HostOptions and variables into what a run is built from: the driver's ComInfo
 * and HOST_VAR list, the limit on write size, the link object, and the advice shown when the line
 * stays silent. The functions share no state and need no order among themselves; each reads its
 * arguments and returns a new value. makeLink only constructs a link and does not open it, so an
 * unreachable device or a missing program is not noticed here.
 */
#include "host/session.h"

#include <QtCore/QDir>

namespace host {

ComInfo comInfoFor(const HostOptions& o)
{
    ComInfo c{};
    c.maxWords = o.maxWords;
    c.defaultStation = o.station;
    c.retryLimit = o.retries;
    c.multiStation = o.multiStation ? 1 : 0;
    c.remoteMode = o.relay ? 1 : 0;
    c.localLinkId = o.linkId;
    c.runMode = 2;
    return c;
}

QList<HOST_VAR> hostVarList(const QVector<HostVariable>& vars, int defaultStation)
{
    QList<HOST_VAR> list;
    for (const HostVariable& v : vars) {
        HOST_VAR h{};
        h.type = uchar(v.type);
        // A negative station means the file gave none, so station 0 stays a real choice. The
        // parser stops at 254, which fits the byte; defaultStation has to fit as well.
        h.station = uchar(v.station >= 0 ? v.station : defaultStation);
        h.addrText = v.addrText;
        h.name = v.name;
        h.count = v.count;
        list.append(h);
    }
    return list;
}

// With relay on, a maxWords of 120 becomes 116 and one of 60 stays 60.
int maxWriteWords(const HostOptions& o)
{
    // A relay write frame must fit its length byte.
    return o.relay ? qMin(o.maxWords, 116) : o.maxWords;
}

QString silenceHint(const HostOptions& o)
{
    QStringList checks;
    switch (o.link) {
    case HostOptions::Serial:
        // stopBits counts tenths: 10 prints as 1, 15 as 1.5 and 20 as 2. 15 needs its own case
        // because the integer division would turn it into 1.
        checks << QStringLiteral("the line settings (--baud %1 --parity %2 --data-bits %3 --stop-bits %4 "
                                 "here) against the PLC's, and the wiring")
                      .arg(o.serial.baud)
                      .arg(QString::fromLatin1(o.serial.parity == 'E' ? "even"
                                               : o.serial.parity == 'O' ? "odd"
                                               : o.serial.parity == 'S' ? "space"
                                               : o.serial.parity == 'M' ? "mark"
                                                                        : "none"))
                      .arg(o.serial.dataBits)
                      .arg(o.serial.stopBits == 15 ? QStringLiteral("1.5")
                                                   : QString::number(o.serial.stopBits / 10));
        break;
    case HostOptions::Tty:
        checks << QStringLiteral("the terminal's line settings (stty -F %1) against the PLC's, and "
                                 "the wiring").arg(o.ttyPath);
        break;
    case HostOptions::Tcp:
        checks << QStringLiteral("the device server's serial settings against the PLC's, and its "
                                 "port %1").arg(o.tcpPort);
        break;
    default:
        break;
    }
    checks << (o.relay ? QStringLiteral("whether the PLC's link takes relay frames (--relay is set)")
                       : QStringLiteral("whether the PLC's link wants relay frames (--relay, not set)"));
    checks << (o.multiStation
                   ? QStringLiteral("the stations in the variable file")
                   : QStringLiteral("the station (--station %1)").arg(o.station));
    if (o.relay)
        checks << QStringLiteral("the link id (--link-id %1)").arg(o.linkId);
    // Always the last item, as its text begins with "and" to close the joined list.
    checks << QStringLiteral("and the PLC's link settings (station number, protocol, speed)");
    return QStringLiteral("check ") + checks.join(QStringLiteral("; "));
}

std::unique_ptr<Link> makeLink(const HostOptions& o, const QString& programDir)
{
    std::unique_ptr<Link> link;
    // Stays 0 for links other than Serial, whose speed is not known here.
    qint64 charUs = 0;
    switch (o.link) {
    case HostOptions::Serial: {
        // The RS-485 settings are kept apart from the serial ones in the options, so they are
        // merged into a copy before the character time and the link are made from it.
        SerialSettings s = o.serial;
        s.rs485 = o.rs485;
        charUs = charTimeUs(s);
        link.reset(new SerialLink(s));
        break;
    }
    case HostOptions::Tcp:
        link.reset(new TcpLink(o.tcpHost, o.tcpPort, o.openTimeoutMs));
        break;
    case HostOptions::Tty:
        link.reset(new TtyLink(o.ttyPath, o.rs485));
        break;
    case HostOptions::Sim: {
        const QString program = o.simProgram.isEmpty()
                                    ? QDir(programDir).filePath(QStringLiteral("xgt-sim"))
                                    : o.simProgram;
        link.reset(new SimLink(program, o.simArgs, o.openTimeoutMs));
        break;
    }
    // The pointer stays null, which also skips the echo wrapper below, so callers must be ready
    // for an empty result.
    case HostOptions::NoLink:
        break;
    }
    // The echo takes the frame's time on the line, where the speed is known
    // here, and may come as late as a reply would.
    if (link && o.echo)
        link.reset(new EchoLink(std::move(link), charUs, qint64(o.timing.timeoutMs) * 1000));
    return link;
}

}  // namespace host
