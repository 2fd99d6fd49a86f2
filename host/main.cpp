// xgt-host: a reference host for the driver. It loads the library as an HMI
// runtime does, runs the communication loop on a thread of its own and shows
// the variables from the driver's image on the main thread, as a screen.
#include <QtCore/QCoreApplication>
#include <atomic>
#include <csignal>
#include <future>
#include <thread>
#include <cstdio>
#include <unistd.h>

#include "host/board.h"
#include "host/screen.h"
#include "host/session.h"

using namespace host;

namespace {

// Exit statuses.
enum { kOk = 0, kIncomplete = 1, kUsage = 2, kNoDriver = 3, kNoLink = 4 };

std::atomic<int> stopSignal{0};

void onSignal(int sig) { stopSignal.store(sig); }

void installSignals()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void fail(const QString& text)
{
    std::fprintf(stderr, "xgt-host: %s\n", text.toLocal8Bit().constData());
}

void queueWrites(const DriverApi& api, Board* board, Screen* screen, qint64 atUs)
{
    for (WriteOrder& w : board->writes()) {
        if (w.queued)
            continue;
        const VarState& s = board->vars()[w.var];
        QByteArray data = w.data;
        const int r = api.SetRegisterData(s.var.name, s.var.type, s.var.addrText, s.station, &data,
                                          w.count, kWriteConnNo, w.tag);
        w.queued = true;
        w.queuedUs = atUs;
        if (r == 0) {
            w.done = true;
            w.outcome = QStringLiteral("not queued (SetRegisterData returned 0)");
        }
        screen->message(qMax<qint64>(0, atUs),
                        QStringLiteral("write %1: %2").arg(w.text, w.done ? w.outcome
                                                                          : QStringLiteral("queued")));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    HostOptions o;
    QString text;
    switch (parseOptions(app.arguments(), &o, &text)) {
    case ParseResult::Exit:
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return kOk;
    case ParseResult::Error:
        fail(text + QStringLiteral("\n(xgt-host --help lists the options)"));
        return kUsage;
    case ParseResult::Run:
        break;
    }

    QVector<HostVariable> vars;
    QStringList errors;
    if (!loadVariables(o.varsPath, &vars, &errors)) {
        for (const QString& e : errors)
            fail(e);
        return kUsage;
    }
    if (vars.isEmpty()) {
        fail(QStringLiteral("%1: no variables").arg(o.varsPath));
        return kUsage;
    }
    Board board(vars, o.multiStation, o.station);
    for (const QString& order : o.writes) {
        if (!board.addWrite(order, maxWriteWords(o), &text)) {
            fail(text);
            return kUsage;
        }
    }

    const QString driverPath =
        o.driverPath.isEmpty() ? defaultDriverPath(app.applicationDirPath()) : o.driverPath;
    QLibrary library;
    DriverApi api;
    if (!loadDriver(driverPath, &library, &api, &text)) {
        fail(text);
        return kNoDriver;
    }

    // The order the driver expects: settings, callbacks, the variable list.
    ComInfo info = comInfoFor(o);
    Journal journal;
    setCallbackJournal(&journal);
    api.SetComInfo(&info);
    api.RegistCallBackFuncIntf(&onceReadDone, &notify);
    QList<HOST_VAR> hostVars = hostVarList(vars, o.station);
    api.ReCreatReadVarList(&hostVars);

    const bool live = !o.plain && !o.trace && isatty(STDOUT_FILENO);
    Screen screen(api, &board, ScreenOptions{live, o.trace, o.relay}, stdout);
    std::unique_ptr<Link> link = makeLink(o, app.applicationDirPath());
    SteadyClock clock;
    ExchangeLoop loop(api, &info, link.get(), &clock, &journal, o.timing);
    if (o.once || o.writeAtS <= 0)
        queueWrites(api, &board, &screen, -1);
    installSignals();

    // The link is opened, used and closed on the communication thread, which
    // owns its Qt objects; the main thread only learns whether it opened.
    std::atomic<bool> stop{false};
    std::promise<bool> opened;
    QString openError;
    std::thread comm([&] {
        const bool ok = loop.open(&openError);
        opened.set_value(ok);
        if (ok)
            loop.run(stop);
        loop.close();
    });
    const bool openOk = opened.get_future().get();
    if (!openOk) {
        comm.join();
        fail(openError);
        return kNoLink;
    }
    const QString linkName = link->describe();
    screen.message(clock.nowUs() - loop.startUs(),
                   QStringLiteral("link open: %1; driver %2; %3 variables from %4")
                       .arg(linkName, library.fileName())
                       .arg(vars.size())
                       .arg(o.varsPath));
    const qint64 openedUs = clock.nowUs();
    const double limitS = o.durationS > 0 ? o.durationS : o.once ? 10.0 : -1.0;
    const int refreshMs = o.refreshMs > 0 ? o.refreshMs : live ? 250 : 1000;
    qint64 nextRefresh = openedUs;
    bool timedOut = false;

    while (stopSignal.load() == 0) {
        screen.consume(journal.take());
        const qint64 now = clock.nowUs();
        const double sinceOpenS = double(now - openedUs) / 1e6;
        if (!o.once && o.writeAtS > 0 && sinceOpenS >= o.writeAtS)
            queueWrites(api, &board, &screen, now - loop.startUs());
        if (o.once && board.allPassed() && board.writesDone())
            break;
        if (limitS > 0 && sinceOpenS >= limitS) {
            timedOut = o.once;
            break;
        }
        if (now >= nextRefresh) {
            screen.refresh(journal.stats(), now - loop.startUs(), linkName);
            nextRefresh = now + qint64(refreshMs) * 1000;
        }
        clock.sleepUntil(qMin(nextRefresh, now + 20 * 1000));
    }

    stop.store(true);
    comm.join();
    screen.consume(journal.take());
    if (timedOut)
        screen.message(clock.nowUs() - loop.startUs(),
                       QStringLiteral("--once: no full pass within %1 s").arg(limitS));
    screen.finish(journal.stats(), clock.nowUs() - loop.startUs(), linkName, o.once);
    setCallbackJournal(nullptr);

    const bool writesOk = board.writesOk();
    if (o.once)
        return board.allRead() && writesOk ? kOk : kIncomplete;
    return writesOk ? kOk : kIncomplete;
}
