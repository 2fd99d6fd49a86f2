// xgt-sim: the PLC's side of the link, on a pseudo-terminal, a serial port
// or a TCP port. See README.md for the options and the reply bytes.
#include <QtCore/QCoreApplication>
#include <QtSerialPort/QSerialPort>

#include <csignal>
#include <cstdio>

#include "sim/options.h"
#include "sim/transport.h"

using namespace xgtsim;

namespace {

// This is the type a signal handler may write portably; volatile makes each check read it afresh.
volatile std::sig_atomic_t stopSignal = 0;

void onSignal(int) { stopSignal = 1; }

// No SA_RESTART: a signal ends the loop's wait at once.
void installSignals()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, writing to a closed pipe fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
}

void announce(const QString& line)
{
    std::printf("xgt-sim: %s\n", line.toLocal8Bit().constData());
    // Standard output is fully buffered when it is a pipe, so without the flush a program waiting
    // for this line would not get it while the simulator runs.
    std::fflush(stdout);
}

int failWith(const QString& message, int status)
{
    std::fprintf(stderr, "xgt-sim: %s\n", message.toLocal8Bit().constData());
    return status;
}

// Opens the chosen transport, announces it only once it is open, and runs its loop until that
// returns. The result is the exit status: 1 when opening fails, or when the serial loop reports an
// error.
int serve(const Options& o, Session& session, LiveWords* live, const LoopControl& control)
{
    QString error;
    switch (o.transport) {
    case Options::Pty: {
        PtyPair pty;
        if (!openPty(&pty, &error))
            return failWith(error, 1);
        announce("pty " + pty.path);
        servePty(pty, session, live, control);
        closePty(&pty);
        return 0;
    }
    case Options::Tcp: {
        TcpListener listener;
        if (!listenTcp(o.tcpPort, &listener, &error))
            return failWith(error, 1);
        // The listener's port is printed, not the option's, because port 0 lets the system pick
        // one.
        announce(QString("tcp 127.0.0.1:%1").arg(listener.port));
        serveTcp(listener, session, live, control);
        closeTcp(&listener);
        return 0;
    }
    case Options::Serial: {
        std::unique_ptr<QSerialPort> port = openSerial(o.serial, &error);
        if (!port)
            return failWith(error, 1);
        announce("serial " + o.serial.device);
        return serveSerial(*port, session, live, control, &error) ? 0 : failWith(error, 1);
    }
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    QString error;
    if (!parseOptions(app.arguments().mid(1), &o, &error)) {
        std::fprintf(stderr, "xgt-sim: %s\n%s", error.toLocal8Bit().constData(), kUsage);
        return 2;
    }
    // Help is tested before the version, so it wins when both are given.
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (app.arguments().mid(1).contains(QStringLiteral("--version"))) {
        std::printf("xgt-sim %s\n", XGT_VERSION);
        return 0;
    }
    Plc plc(o.defaultStation);
    // Called for its side effect: it creates the link station, so the live words reach it before
    // any request has touched it.
    plc.linkMemory();
    // Presets go in before the live words start, which then overwrite b words 0..2 unless
    // --no-live is given.
    if (!applyPresets(o.presets, plc, &error))
        return failWith(error, 2);
    installSignals();

    Session session(plc, o.session);
    std::unique_ptr<LiveWords> live;
    if (o.live)
        live.reset(new LiveWords(monotonicUs()));
    LoopControl control;
    control.stop = [] { return stopSignal != 0; };
    control.watchStdin = o.exitOnStdinEof;

    int status = serve(o, session, live.get(), control);
    // The statistics go to standard error, leaving standard output to the announcement.
    std::fprintf(stderr, "%s\n", statsLine(session.stats()).constData());
    return status;
}
