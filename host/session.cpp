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
        h.station = uchar(v.station >= 0 ? v.station : defaultStation);
        h.addrText = v.addrText;
        h.name = v.name;
        h.count = v.count;
        list.append(h);
    }
    return list;
}

int maxWriteWords(const HostOptions& o)
{
    // A relay write frame must fit its length byte.
    return o.relay ? qMin(o.maxWords, 116) : o.maxWords;
}

std::unique_ptr<Link> makeLink(const HostOptions& o, const QString& programDir)
{
    switch (o.link) {
    case HostOptions::Serial:
        return std::unique_ptr<Link>(new SerialLink(o.serial));
    case HostOptions::Tcp:
        return std::unique_ptr<Link>(new TcpLink(o.tcpHost, o.tcpPort, o.openTimeoutMs));
    case HostOptions::Tty:
        return std::unique_ptr<Link>(new TtyLink(o.ttyPath));
    case HostOptions::Sim: {
        const QString program = o.simProgram.isEmpty()
                                    ? QDir(programDir).filePath(QStringLiteral("xgt-sim"))
                                    : o.simProgram;
        return std::unique_ptr<Link>(new SimLink(program, o.simArgs, o.openTimeoutMs));
    }
    case HostOptions::NoLink:
        break;
    }
    return nullptr;
}

}  // namespace host
