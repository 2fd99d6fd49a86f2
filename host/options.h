// The command line of xgt-host.
#ifndef XGT_HOST_OPTIONS_H
#define XGT_HOST_OPTIONS_H

#include <QtCore/QStringList>

#include "host/exchange_loop.h"
#include "host/gateway/gateway_options.h"
#include "host/links.h"

namespace host {

struct HostOptions {
    QString driverPath;       // empty: defaultDriverPath()
    QString varsPath;

    enum LinkKind { NoLink, Serial, Tcp, Tty, Sim } link = NoLink;
    SerialSettings serial;
    QString tcpHost;
    quint16 tcpPort = 0;
    QString ttyPath;
    QString simProgram;       // empty: xgt-sim next to xgt-host
    QStringList simArgs;
    int openTimeoutMs = 3000;
    Rs485Settings rs485;      // --serial and --tty only
    bool echo = false;        // drop the echo of each frame before its reply

    LoopTiming timing;
    int maxWords = 32;
    int retries = 2;
    int station = 0;
    int linkId = 1;
    bool multiStation = false;
    bool relay = false;

    bool once = false;
    double durationS = -1;    // <0: until interrupted (or the --once limit)
    QStringList writes;
    double writeAtS = 0;
    bool trace = false;
    bool plain = false;
    bool allWords = false;    // every word and bit in the table, every data word in the trace
    int refreshMs = -1;       // <0: 250 on a terminal, 1000 otherwise
    QString logPath;          // empty: no log file
    bool syslog = false;

    // The browser panel (--http): off while httpPort < 0.
    QString httpAddress = QStringLiteral("127.0.0.1");
    int httpPort = -1;        // 0: any free port (said on stderr)
    QString httpTokenFile;
    bool httpWrites = false;

    // Recording the session (--record) and playing one back (--replay).
    QString recordPath;       // empty: no recording
    double recordMaxMb = 0;   // > 0: a new file each time one reaches this size
    QString replayPath;       // set: replay this recording, no link

    // The MQTT gateway (--mqtt): off while mqtt.host is empty.
    GatewayOptions mqtt;

    // Settings that run but are likely not what was meant, for the start.
    QStringList warnings;
};

// Exit statuses of xgt-host.
enum ExitStatus {
    kExitOk = 0,
    kExitIncomplete = 1,  // --once: not every variable read; or a write not accepted
    kExitUsage = 2,       // command line, variable file, --write, log file
    kExitNoDriver = 3,
    kExitNoLink = 4,      // the link did not open at the start
    kExitLinkDown = 5,    // the link was down at the end
};

// "[ADDR:]PORT" of --http: a numeric address (IPv6 in brackets) or
// localhost, and a port 0..65535; false when it is neither.
bool parseListen(const QString& text, QString* address, int* port);
// 127.0.0.0/8, ::1 or localhost.
bool loopbackAddress(const QString& address);

enum class ParseResult { Run, Exit, Error };

// Fills o from the arguments (program name first). Exit: help or version
// was printed into *text; Error: *text says what is wrong.
ParseResult parseOptions(const QStringList& args, HostOptions* o, QString* text);

}  // namespace host

#endif
