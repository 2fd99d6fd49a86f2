// xgt-host: a reference host for the driver. It loads the library as an HMI
// runtime does, runs the communication loop on a thread of its own and shows
// the variables from the driver's image on the main thread, as a screen.
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QThread>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <unistd.h>

#include "host/board.h"
#include "host/gateway/gateway.h"
#include "host/log.h"
#include "host/panel/panel.h"
#include "host/record/taps.h"
#include "host/replay/replay.h"
#include "host/screen.h"
#include "host/session.h"
#ifdef XGT_TSAN_QT
#include "host/tsan_qt.h"
#endif

using namespace host;

namespace {

// Deletes the communication thread's object once it has finished.
struct DeleteThread {
    // Destroying a QThread that is still running aborts the program, so both ways out of run()
    // after the thread's start join it before this deleter gets its turn.
    void operator()(QThread* thread) const
    {
#ifdef XGT_TSAN_QT
        deleteFinishedQThread(thread);
#else
        delete thread;
#endif
    }
};

// The number of the last signal caught, 0 while none came. The handler only stores it; the main
// loop polls it between passes and does the actual stopping, as little else may be done inside a
// handler.
std::atomic<int> stopSignal{0};

void onSignal(int sig) { stopSignal.store(sig); }

// The empty braces zero sa_flags, so SA_RESTART is off and a blocking call can return early with
// EINTR. SIGPIPE is ignored so that writing to a closed socket or pipe fails with an error instead
// of ending the process.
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

// Points at the Log local to run(), and is null until that log is set up. main() clears it once
// run() has returned, because the Log is destroyed by then.
Log* runLog = nullptr;

// Messages from before runLog is set, such as a bad command line or a log file that does not open,
// reach stderr only.
void fail(const QString& text)
{
    std::fprintf(stderr, "xgt-host: %s\n", text.toLocal8Bit().constData());
    if (runLog)
        runLog->write(Level::Error, text);
}

void warn(const QString& text)
{
    std::fprintf(stderr, "xgt-host: warning: %s\n", text.toLocal8Bit().constData());
    if (runLog)
        runLog->write(Level::Warn, text);
}

// Queues the writes not queued yet; only >= 0: that one alone (a panel's,
// leaving the command line's to their --write-at).
void queueWrites(const DriverApi& api, Board* board, Screen* screen, qint64 atUs, int only = -1)
{
    // The queued flag makes repeated calls harmless: the main loop calls this on each pass once
    // the --write-at time has come, and an order still goes to the driver once.
    for (int i = 0; i < board->writes().size(); ++i) {
        WriteOrder& w = board->writes()[i];
        if (w.queued || (only >= 0 && i != only))
            continue;
        const VarState& s = board->vars()[w.var];
        // The driver is handed a pointer to this local copy, so the order's own bytes stay as
        // parsed whatever the call does with them.
        QByteArray data = w.data;
        record::nameNextWrite(w.text);
        const int r = api.SetRegisterData(s.var.name, s.var.type, s.var.addrText, s.station, &data,
                                          w.count, kWriteConnNo, w.tag);
        w.queued = true;
        w.queuedUs = atUs;
        // A refused write ends here: no exchange will ever report on it, so it is marked done with
        // its outcome at once. Any other return leaves it open until the loop's results close it.
        if (r == 0) {
            w.done = true;
            w.outcome = QStringLiteral("not queued (SetRegisterData returned 0)");
        }
        // Writes queued before the link opens carry the time -1, which is shown as 0.
        screen->message(qMax<qint64>(0, atUs),
                        QStringLiteral("write %1: %2").arg(w.text, w.done ? w.outcome
                                                                          : QStringLiteral("queued")),
                        w.done ? Level::Warn : Level::Info);
    }
}

// An outlet's write in flight, by the board's write tag.
struct OutletWrite {
    WriteSource* source = nullptr;
    quint64 id = 0;
};

// Answers the outlets' writes that ended and forgets them, so that the board
// holds only the command line's and those in flight.
void answerOutletWrites(Board* board, QHash<int, OutletWrite>* inFlight)
{
    // Runs from the end, since forgetWrite(i) takes an entry out of the list: the indices still to
    // be visited are the lower ones, which do not shift.
    for (int i = board->writes().size() - 1; i >= 0; --i) {
        const WriteOrder& w = board->writes()[i];
        // The command line's orders have no entry in the map, so they stay on the board, where the
        // exit status is judged from them at the end.
        if (!w.done || !inFlight->contains(w.tag))
            continue;
        const OutletWrite o = inFlight->take(w.tag);
        o.source->answerWrite(o.id, WriteAnswer{200, w.ok, w.lastResult, w.ok ? QString() : w.outcome});
        board->forgetWrite(i);
    }
}

// Queues the writes an outlet asked for, as --write does; refuses at once
// those that do not parse or fit.
void takeOutletWrites(WriteSource* source, const DriverApi& api, Board* board, Screen* screen,
                      QHash<int, OutletWrite>* inFlight, int maxWords, qint64 atUs)
{
    QString text;
    for (const WriteRequest& r : source->takeWrites()) {
        // A request that does not parse or fit gets its answer here and never enters the map or
        // the driver's queue.
        if (!board->addWrite(r.order, maxWords, &text)) {
            source->answerWrite(r.id, WriteAnswer{400, false, -1, text.mid(2)});
            continue;
        }
        // The new order is the board's last, and its tag ties it to the outlet and to the outlet's
        // own id until answerOutletWrites() finds it done.
        inFlight->insert(board->writes().last().tag, OutletWrite{source, r.id});
        // Passing the index keeps this call from also sending command-line orders that are still
        // waiting for their --write-at time.
        queueWrites(api, board, screen, atUs, board->writes().size() - 1);
    }
}

// Runs one session from the command line to the exit status. What the communication thread uses
// (link, loop, clock, journal, flags) is local here and declared before the thread object, so it
// outlives the thread.
int run(QCoreApplication& app)
{
    HostOptions o;
    QString text;
    switch (parseOptions(app.arguments(), &o, &text)) {
    case ParseResult::Exit:
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return kExitOk;
    case ParseResult::Error:
        fail(text + QStringLiteral("\n(xgt-host --help lists the options)"));
        return kExitUsage;
    case ParseResult::Run:
        break;
    }

    Log log;
    // Opened before runLog is set, so a failure here is told on stderr and not written to a log
    // that has no file.
    if (!o.logPath.isEmpty() && !log.openFile(o.logPath, &text)) {
        fail(text);
        return kExitUsage;
    }
    if (o.syslog)
        log.useSyslog();
    runLog = &log;
    log.write(Level::Info, QStringLiteral("xgt-host %1 started (pid %2): %3")
                               .arg(QStringLiteral(XGT_VERSION))
                               .arg(getpid())
                               .arg(app.arguments().mid(1).join(QLatin1Char(' '))));
    // The parser only collects its warnings; they are told here because the log now exists to take
    // them too.
    for (const QString& w : o.warnings)
        warn(w);
    // A replay takes its set-up and the link's answers from the recording, so it branches off
    // before the variable file and the link come into play.
    if (!o.replayPath.isEmpty())
        return replay::runReplay(o, app.applicationDirPath(), stdout);

    QVector<HostVariable> vars;
    QStringList errors;
    if (!loadVariables(o.varsPath, &vars, &errors)) {
        for (const QString& e : errors)
            fail(e);
        return kExitUsage;
    }
    if (vars.isEmpty()) {
        fail(QStringLiteral("%1: no variables").arg(o.varsPath));
        return kExitUsage;
    }
    Board board(vars, o.multiStation, o.station);
    // Each --write is parsed against the variables before the driver is loaded, so a mistyped
    // order ends the run with nothing sent.
    for (const QString& order : o.writes) {
        if (!board.addWrite(order, maxWriteWords(o), &text)) {
            fail(text);
            return kExitUsage;
        }
    }

    QLibrary library;
    DriverApi api;
    const bool loaded = o.driverPath.isEmpty()
                            ? loadDefaultDriver(app.applicationDirPath(), &library, &api, &text)
                            : loadDriver(o.driverPath, &library, &api, &text);
    if (!loaded) {
        fail(text);
        return kExitNoDriver;
    }

    // --record: the driver's calls go through the recorder's taps. A place
    // that cannot be written is told, and the session runs without it.
    record::Recorder recorder;
    if (!o.recordPath.isEmpty()) {
        // The table is swapped before its first call and before the screen and the loop get it, so
        // the set-up calls pass through the taps as well. The size is multiplied as a double and
        // then cut to bytes: 0.001 MB gives 1048.
        if (recorder.start(o.recordPath, qint64(o.recordMaxMb * (1 << 20)), &text))
            api = record::recordingApi(api, &recorder, o.relay);
        else
            warn(text + QStringLiteral("; the session runs without recording"));
    }

    // The order the driver expects: settings, callbacks, the variable list.
    ComInfo info = comInfoFor(o);
    // SetComInfo gets a pointer to info and the loop works on it too, so the recording's set-up
    // keeps this copy of the values as they were handed over.
    const ComInfo handedInfo = info;
    Journal journal;
    // Set before the callbacks are registered, so that they have a journal from their first call
    // on.
    setCallbackJournal(&journal);
    api.SetComInfo(&info);
    api.RegistCallBackFuncIntf(&onceReadDone, &notify);
    QList<HOST_VAR> hostVars = hostVarList(vars, o.station);
    api.ReCreatReadVarList(&hostVars);

    // The redrawn screen needs a terminal on stdout; --plain and --trace both ask for running
    // lines instead.
    const bool live = !o.plain && !o.trace && isatty(STDOUT_FILENO);
    Screen screen(api, &board, ScreenOptions{live, o.trace, o.relay, o.allWords, &log}, stdout);
    if (live)
        for (const QString& w : o.warnings)
            screen.keep(QStringLiteral("warning: ") + w);
    std::unique_ptr<Link> link = makeLink(o, app.applicationDirPath());
    // The set-up, including describe(), is taken from the bare link, because the wrapper below
    // then takes ownership of it.
    if (recorder.running()) {
        recorder.setUp(record::SessionSettings{handedInfo, o.timing, o.station, o.multiStation, o.relay,
                                               o.once, maxWriteWords(o), link->describe(), o.varsPath,
                                               silenceHint(o), QStringLiteral(XGT_VERSION)},
                       vars);
        link.reset(new record::RecordingLink(std::move(link), &recorder, o.relay));
    }
    SteadyClock clock;
    ExchangeLoop loop(api, &info, link.get(), &clock, &journal, o.timing);
    loop.countPasses(ReadCoverage(vars, o.multiStation, o.station));
    loop.hintOnSilence(silenceHint(o));
    // Without a --write-at time the orders are queued now, ahead of the first frame; -1 marks them
    // as queued before the link was open.
    if (o.once || o.writeAtS <= 0)
        queueWrites(api, &board, &screen, -1);
    // --once ends on the loop's own thread at the attempt that completes it,
    // judged by a board of its own that only that thread feeds. Built apart
    // rather than copied, so that the two share no Qt data that either
    // thread would detach.
    Board onceBoard(vars, o.multiStation, o.station);
    // Index i means the same order in o.writes and on both boards, since no outlet has added a
    // write yet. The driver was called for the first board only, so its results are copied over,
    // and this must happen before the thread starts feeding onceBoard.
    for (int i = 0; i < board.writes().size(); ++i) {
        onceBoard.addWrite(o.writes[i], maxWriteWords(o), &text);
        WriteOrder& w = onceBoard.writes()[i];
        const WriteOrder& queued = board.writes()[i];
        w.queued = queued.queued;
        w.queuedUs = queued.queuedUs;
        w.done = queued.done;
        w.ok = queued.ok;
    }
    if (o.once)
        loop.endWhen([&onceBoard](const Attempt& a) {
            onceBoard.apply(a);
            return onceBoard.onceDone();
        });
    // Installed ahead of the panel, the gateway and the communication thread: a signal that
    // arrives during their start is remembered, and the main loop then ends before its first pass.
    installSignals();

    View view(board.vars().size());
    std::unique_ptr<Panel> panel;
    // A negative port means no panel; 0 is a valid port here and asks for a free one.
    if (o.httpPort >= 0) {
        panel.reset(new Panel(board, PanelOptions{o.httpAddress, o.httpPort, o.httpTokenFile,
                                                  o.httpWrites, o.relay}));
        // A first view is published before the server starts, so even the earliest request finds
        // the variables listed.
        view.update({}, board, api, journal.stats(), 0);
        panel->publish({}, view);
        if (!panel->start(&text)) {
            fail(text);
            return kExitUsage;
        }
        const QString where = QStringLiteral("panel on http://%1:%2/%3")
                                  .arg(o.httpAddress.contains(QLatin1Char(':'))
                                           ? QLatin1Char('[') + o.httpAddress + QLatin1Char(']')
                                           : o.httpAddress)
                                  .arg(panel->port())
                                  .arg(o.httpWrites ? QStringLiteral(" (writes on)") : QString());
        std::fprintf(stderr, "xgt-host: %s\n", where.toLocal8Bit().constData());
        std::fflush(stderr);
        log.write(Level::Info, where);
    }
    std::unique_ptr<Gateway> gateway;
    if (!o.mqtt.host.isEmpty()) {
        gateway.reset(new Gateway(board, o.mqtt));
        if (!gateway->start(&text)) {
            fail(text);
            return kExitUsage;
        }
    }
    QHash<int, OutletWrite> outletWrites;
    // Borrowed pointers; panel and gateway keep ownership and outlive this list.
    std::vector<WriteSource*> outlets;
    if (panel)
        outlets.push_back(panel.get());
    if (gateway)
        outlets.push_back(gateway.get());

    // The link is opened, used and closed on the communication thread, which
    // owns its Qt objects; the main thread only learns whether it opened. A
    // QThread, so that Qt's devices there have the thread data they need.
    std::atomic<bool> stop{false};
    std::atomic<bool> loopEnded{false};
    std::promise<bool> opened;
    QString openError;
    std::unique_ptr<QThread, DeleteThread> comm(QThread::create([&] {
        // openError is written before set_value(), and the main thread reads it only after get(),
        // so the string needs no lock.
        const bool ok = loop.open(&openError);
        opened.set_value(ok);
        if (ok)
            loop.run(stop);
        // Closes after a failed open too, still on the thread that made the link's Qt objects.
        loop.close();
        loopEnded.store(true);
    }));
    // QThread::wait() learns of the end inside Qt, out of the sanitizer's
    // sight; the flag, set last on that thread, orders all its work before
    // what follows here for the sanitizer as well.
    auto joinComm = [&] {
        comm->wait();
        return loopEnded.load();
    };
    comm->start();
    const bool openOk = opened.get_future().get();
    if (!openOk) {
        joinComm();
        fail(openError);
        return kExitNoLink;
    }
    const QString linkName = link->describe();
    screen.message(clock.nowUs() - loop.startUs(),
                   QStringLiteral("link open: %1; driver %2; %3 from %4")
                       .arg(linkName, library.fileName(), counted(vars.size(), "variable", "variables"),
                            o.varsPath));
    const qint64 openedUs = clock.nowUs();
    // A --duration of 5 gives 5 s with or without --once; with none given, --once stops at 10 s
    // and a plain run has no limit (-1).
    const double limitS = o.durationS > 0 ? o.durationS : o.once ? 10.0 : -1.0;
    const int refreshMs = o.refreshMs > 0 ? o.refreshMs : live ? 250 : 1000;
    qint64 nextRefresh = openedUs;
    bool timedOut = false;

    while (stopSignal.load() == 0 && !loopEnded.load()) {
        const QVector<JournalEntry> entries = journal.take();
        screen.consume(entries);
        const qint64 now = clock.nowUs();
        for (const QString& m : recorder.takeMessages())
            screen.message(now - loop.startUs(), m, Level::Warn);
        const qint64 wallMs = QDateTime::currentMSecsSinceEpoch();  // the same moment as now
        if (!outlets.empty()) {
            const qint64 at = now - loop.startUs();
            // Answers go out twice in a pass: here for writes finished by the entries just
            // consumed, and again after new requests are taken, so that one the driver refused at
            // once is answered in the same pass.
            answerOutletWrites(&board, &outletWrites);
            view.update(entries, board, api, journal.stats(), at);
            if (panel)
                panel->publish(entries, view);
            if (gateway) {
                gateway->publish(view, wallMs);
                for (const auto& n : gateway->takeNotes())
                    screen.message(at, n.second, n.first);
            }
            for (WriteSource* source : outlets)
                takeOutletWrites(source, api, &board, &screen, &outletWrites, maxWriteWords(o), at);
            answerOutletWrites(&board, &outletWrites);
        }
        const double sinceOpenS = double(now - openedUs) / 1e6;
        if (!o.once && o.writeAtS > 0 && sinceOpenS >= o.writeAtS)
            queueWrites(api, &board, &screen, now - loop.startUs());
        // Reaching the limit is the normal end of a timed run, but with --once it means something
        // was left unread, which is reported after the join.
        if (limitS > 0 && sinceOpenS >= limitS) {
            timedOut = o.once;
            break;
        }
        if (now >= nextRefresh) {
            screen.refresh(journal.stats(), now - loop.startUs(), linkName);
            // Counted from now and not from the missed time, so a slow pass delays the next redraw
            // instead of causing several in a row.
            nextRefresh = now + qint64(refreshMs) * 1000;
        }
        // Sleeps 20 ms at most, even with a refresh of 1000 ms, since signals, the loop's end and
        // outlet writes are noticed only by polling.
        clock.sleepUntil(qMin(nextRefresh, now + 20 * 1000));
    }

    // The outlets stop first, so no new write request is taken while the loop winds down. The
    // gateway's notes are fetched after its stop, to include those the stop itself caused.
    if (panel)
        panel->stop();
    if (gateway) {
        gateway->stop();
        for (const auto& n : gateway->takeNotes())
            screen.message(clock.nowUs() - loop.startUs(), n.second, n.first);
        screen.message(clock.nowUs() - loop.startUs(), gateway->summary());
    }
    stop.store(true);
    joinComm();
    // Taken only after the join: the thread can add nothing more, so this last batch is complete
    // and the statistics below are final.
    screen.consume(journal.take());
    if (timedOut)
        screen.message(clock.nowUs() - loop.startUs(),
                       QStringLiteral("--once: %1 not read within %2 s")
                           .arg(counted(board.unread().size(), "variable", "variables"))
                           .arg(limitS),
                       Level::Warn);
    const Stats stats = journal.stats();
    screen.finish(stats, clock.nowUs() - loop.startUs(), linkName, o.once);
    setCallbackJournal(nullptr);
    if (recorder.running()) {
        record::stopRecordingApi();
        recorder.stop();
        for (const QString& m : recorder.takeMessages())
            screen.message(clock.nowUs() - loop.startUs(), m, Level::Warn);
        const record::RecorderCounts c = recorder.counts();
        screen.message(clock.nowUs() - loop.startUs(),
                       QStringLiteral("recording: %1 in %2%3%4")
                           .arg(counted(c.written, "record", "records"),
                                c.files > 1 ? QStringLiteral("%1 files, the last %2").arg(c.files).arg(c.lastFile)
                                            : c.lastFile,
                                c.dropped ? QStringLiteral(", %1 dropped (buffer full)").arg(c.dropped)
                                          : QString(),
                                c.stopped ? QStringLiteral(", stopped by a write error") : QString()),
                       c.dropped || c.stopped ? Level::Warn : Level::Info);
    }

    int status = kExitOk;
    // A lost link is reported instead of incomplete reads or writes, so status 5 hides status 1.
    // Outlet writes that were answered have left the board and do not count in writesOk().
    if (!stats.linkUp) {
        status = kExitLinkDown;
        log.write(Level::Error, QStringLiteral("the link was down at the end"));
    } else if (!board.writesOk() || (o.once && !board.allRead())) {
        status = kExitIncomplete;
    }
    log.write(status == kExitOk ? Level::Info : Level::Warn,
              QStringLiteral("stopped%1, exit status %2")
                  .arg(stopSignal.load() ? QStringLiteral(" by signal %1").arg(stopSignal.load())
                                         : QString())
                  .arg(status));
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int status = run(app);
    runLog = nullptr;
    return status;
}
