// The ports a session is served on: a pseudo-terminal, a TCP port on
// loopback, a serial port. Each loop moves bytes between its port and the
// session, runs the live words, and returns when told to stop.
#ifndef XGT_SIM_TRANSPORT_H
#define XGT_SIM_TRANSPORT_H

#include <QtCore/QString>

#include <functional>
#include <memory>

#include "sim/live.h"
#include "sim/session.h"

class QSerialPort;

namespace xgtsim {

struct LoopControl {
    // Asked at least every 50 ms; true ends the loop.
    std::function<bool()> stop;
    // End the loop, too, when standard input reaches its end.
    bool watchStdin = false;
};

// The master side is ours; the slave path is for the peer. We keep a slave
// descriptor open as well, so the peer can close and reopen the path at
// will without the master seeing a hang-up. Raw mode, non-blocking master.
struct PtyPair {
    int master = -1;
    int slave = -1;
    QString path;
};
bool openPty(PtyPair* pty, QString* error);
void closePty(PtyPair* pty);
void servePty(const PtyPair& pty, Session& session, LiveWords* live, const LoopControl& control);

// Listens on 127.0.0.1; port 0 picks a free one, stored back in `port`.
// One client at a time; when it leaves, the next is accepted.
struct TcpListener {
    int fd = -1;
    int port = 0;
};
bool listenTcp(int port, TcpListener* listener, QString* error);
void closeTcp(TcpListener* listener);
void serveTcp(const TcpListener& listener, Session& session, LiveWords* live,
              const LoopControl& control);

struct SerialSettings {
    QString device;
    int baud = 9600;
    char parity = 'N';  // N E O, as the host spells it
    int dataBits = 8;   // 5..8
    int stopBits = 10;  // 10 or 20: tenths of a bit time, as the host counts them
};
// nullptr and a message naming the device when it cannot be opened.
std::unique_ptr<QSerialPort> openSerial(const SerialSettings& settings, QString* error);
// False, with a message, when the port fails while being served.
bool serveSerial(QSerialPort& port, Session& session, LiveWords* live, const LoopControl& control,
                 QString* error);

}  // namespace xgtsim

#endif
