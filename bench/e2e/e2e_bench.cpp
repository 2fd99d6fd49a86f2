// xgt-bench-e2e: end to end over pseudo-terminal pairs, in one run.
//
//   1. xgt-host (the reference host) against xgt-sim, 32-word reads;
//   2. xgt-bench-host (the bare loop of a host) against xgt-sim, the same;
//   3. a libmodbus RTU client against a libmodbus RTU server, 32 holding
//      registers a read;
//   4. line use: the two XGT hosts against xgt-sim, and the libmodbus pair,
//      through xgt-bench-line, which emulates a 115 200 baud line in both
//      directions and measures the time the wire is busy;
//   5. a noisy line: xgt-host at 115 200 baud with stray bytes and with
//      dropped replies, and what one missed reply costs.
//
// Each of 1..3 runs ROUNDS times, interleaved, and the median run by rate is
// shown with the range of the rounds. CPU is user + sys of the client
// process from wait4 (start-up included) and, for the two bare loops, of the
// loop alone (getrusage in the program); ratios to libmodbus are taken
// round by round. 4 runs LINE-ROUNDS times and shows the median and range.
//
// Rates are divided by measured time: the bare loops report their own loop
// time; for xgt-host it runs from the start of its exchange loop (the time
// stamp of its "link open" line, set on our clock when the line arrived) to
// its exit, and must agree with its summary's "summary after X s" (which
// rounds to 0.1 s). Its exit, a few ms, is counted in, against it.
//
// Usage: xgt-bench-e2e [--seconds S] [--rounds N] [--line-seconds S]
//                      [--line-rounds N] [--noisy-seconds S]
// Paths default to the programs of this build; XGT_HOST, XGT_SIM,
// XGT_DRIVER, XGT_BENCH_HOST, XGT_BENCH_LINE, XGT_MODBUS_SERVER,
// XGT_MODBUS_CLIENT in the environment override them.
#include "../figures.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kWords = 32;
constexpr int kRequestBytes = 14;               // link read request
constexpr int kReplyBytes = 4 * kWords + 5;     // its reply
constexpr int kLineBaud = 115200;
// The same read in Modbus RTU: address, function, start, quantity, CRC;
// address, function, byte count, the registers, CRC.
constexpr int kRtuRequestBytes = 8;
constexpr int kRtuReplyBytes = 5 + 2 * kWords;
constexpr double kRtuSilenceS = 0.00175;  // t3.5 above 19 200 baud

std::string path(const char* env, const char* built)
{
    const char* v = std::getenv(env);
    return v && *v ? v : built;
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpuSeconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) / 1e6 +
           double(r.ru_stime.tv_sec) + double(r.ru_stime.tv_usec) / 1e6;
}

struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input, ours to close
    int out = -1;  // its standard output, ours to read
};

// Starts a program with pipes on its standard input and output; a server's
// closing line of counts on stderr is not wanted in the table.
Child spawn(const std::vector<std::string>& args, bool quiet = false)
{
    std::fflush(stdout);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        std::perror("xgt-bench-e2e: pipe");
        std::exit(1);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        std::fprintf(stderr, "xgt-bench-e2e: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    return Child{pid, in[1], out[0]};
}

// One line of the child's output, waiting at most timeoutS.
std::string readLine(int fd, double timeoutS)
{
    std::string line;
    const double end = now() + timeoutS;
    char c;
    while (now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

// Reads to the end of fd, at most timeoutS. *marked (when given) is set to
// the time of the read that first brought mark.
std::string readAll(int fd, double timeoutS, const char* mark = nullptr, double* marked = nullptr)
{
    std::string all;
    char buf[4096];
    const double end = now() + timeoutS;
    while (now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        all.append(buf, size_t(n));
        if (mark && marked && *marked < 0 && all.find(mark) != std::string::npos)
            *marked = now();
    }
    return all;
}

// Waits for the child, at most timeoutS, then kills it. Returns its rusage.
rusage finish(Child& c, double timeoutS, int* status)
{
    rusage r{};
    const double end = now() + timeoutS;
    for (;;) {
        const pid_t got = wait4(c.pid, status, WNOHANG, &r);
        if (got == c.pid)
            break;
        if (now() > end) {
            kill(c.pid, SIGKILL);
            wait4(c.pid, status, 0, &r);
            *status = -1;
            break;
        }
        usleep(2000);
    }
    if (c.in >= 0)
        close(c.in);
    if (c.out >= 0)
        close(c.out);
    c = Child{};
    return r;
}

// A server that prints "NAME: pty PATH" first and ends when its stdin closes.
struct Server {
    Child child;
    std::string tty;

    bool start(const std::vector<std::string>& args)
    {
        child = spawn(args, true);
        const std::string line = readLine(child.out, 5.0);
        const size_t at = line.find(": pty ");
        if (at == std::string::npos) {
            std::fprintf(stderr, "xgt-bench-e2e: %s printed no pty path\n", args[0].c_str());
            stop();
            return false;
        }
        tty = line.substr(at + 6);
        return true;
    }
    // Closes its stdin, keeps what it prints until it ends (in *rest), and
    // returns its CPU seconds.
    double stop(std::string* rest = nullptr)
    {
        close(child.in);
        child.in = -1;
        const std::string out = readAll(child.out, 5.0);
        if (rest)
            *rest = out;
        int status = 0;
        return cpuSeconds(finish(child, 5.0, &status));
    }
};

// What xgt-bench-line measured on the line.
struct LineFigures {
    bool ok = false;
    long toPeer = 0, fromPeer = 0;
    double window = 0, busy = 0, overlap = 0;
    double hostTurnUs = -1, peerTurnUs = -1;
    long hostTurns = 0, peerTurns = 0;
    double lateUs = -1, lateP99Us = -1, lateMaxUs = -1;
    int realtime = 0;

    double use() const { return window > 0 ? busy / window : 0; }

    bool parse(const std::string& out)
    {
        const size_t at = out.find("xgt-bench-line: baud ");
        long baud = 0;
        ok = at != std::string::npos &&
             std::sscanf(out.c_str() + at,
                         "xgt-bench-line: baud %ld to-peer %ld from-peer %ld window %lf busy %lf "
                         "overlap %lf host-turn-us %lf peer-turn-us %lf turns %ld %ld late-us %lf "
                         "%lf %lf realtime %d",
                         &baud, &toPeer, &fromPeer, &window, &busy, &overlap, &hostTurnUs,
                         &peerTurnUs, &hostTurns, &peerTurns, &lateUs, &lateP99Us, &lateMaxUs,
                         &realtime) == 14;
        return ok;
    }
};

struct Result {
    bool ok = false;
    long exchanges = 0;
    double seconds = 0;
    double processCpu = 0;  // client process, wait4
    double loopCpu = -1;    // loop alone, as the program measured it
    double serverCpu = 0;

    long attempts = 0, retries = 0, givenUp = 0;
    LineFigures line;  // through xgt-bench-line only

    double rate() const { return seconds > 0 ? exchanges / seconds : 0; }
    double processUs() const { return exchanges ? processCpu / exchanges * 1e6 : 0; }
    double loopUs() const { return exchanges && loopCpu >= 0 ? loopCpu / exchanges * 1e6 : -1; }
};

struct Paths {
    std::string host, sim, driver, benchHost, line, modbusServer, modbusClient, varsFile;
};

// How the client reaches xgt-sim: a pty straight to it, with its replies
// paced by itself or not, or through the emulated line.
struct Wire {
    int simPaceBaud = 0;  // xgt-sim --pace-baud: its replies only
    int lineBaud = 0;     // xgt-bench-line: both directions
};

std::vector<std::string> simArgs(const Paths& p, int paceBaud)
{
    std::vector<std::string> a{p.sim, "--pty", "--no-live", "--exit-on-stdin-eof"};
    if (paceBaud > 0) {
        a.push_back("--pace-baud");
        a.push_back(std::to_string(paceBaud));
    }
    return a;
}

// A server (xgt-sim or the libmodbus server), and the line in front of it
// when asked for; tty is the client's.
struct ServerEnd {
    Server server, line;
    bool withLine = false;
    std::string tty;

    bool start(const Paths& p, const std::vector<std::string>& args, int lineBaud)
    {
        if (!server.start(args))
            return false;
        tty = server.tty;
        if (lineBaud <= 0)
            return true;
        withLine = true;
        if (!line.start({p.line, std::to_string(lineBaud), server.tty})) {
            server.stop();
            return false;
        }
        tty = line.tty;
        return true;
    }
    bool startSim(const Paths& p, const Wire& w, const std::vector<std::string>& faults)
    {
        std::vector<std::string> sa = simArgs(p, w.simPaceBaud);
        sa.insert(sa.end(), faults.begin(), faults.end());
        return start(p, sa, w.lineBaud);
    }
    // The server's CPU seconds; the line's figures into *figures.
    double stop(LineFigures* figures)
    {
        if (withLine) {
            std::string out;
            line.stop(&out);
            if (!figures->parse(out))
                std::fprintf(stderr, "xgt-bench-e2e: xgt-bench-line gave no figures: %s\n",
                             out.c_str());
        }
        return server.stop();
    }
};

// exchanges counts the accepted ones; a run with give-ups is ok only when
// faults were asked for. The rate is over the host's measured run: from the
// start of its exchange loop to its exit.
Result runXgtHost(const Paths& p, double seconds, const Wire& wire,
                  const std::vector<std::string>& faults = {},
                  const std::vector<std::string>& hostArgs = {})
{
    Result r;
    ServerEnd end;
    if (!end.startSim(p, wire, faults))
        return r;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", seconds);
    std::vector<std::string> ha{p.host, "--tty", end.tty, "--vars", p.varsFile, "--duration", duration,
                                "--plain", "--refresh-ms", "600000", "--max-words",
                                std::to_string(kWords), "--driver", p.driver};
    ha.insert(ha.end(), hostArgs.begin(), hostArgs.end());
    Child host = spawn(ha);
    close(host.in);
    host.in = -1;
    double openedAt = -1;
    const std::string out = readAll(host.out, seconds + 20, "] link open", &openedAt);
    const double exitedAt = now();
    int status = 0;
    const rusage ru = finish(host, 5, &status);
    r.serverCpu = end.stop(&r.line);
    // "[   0.001] link open: ..." carries the time since the loop started.
    const size_t open = out.find("] link open");
    const size_t stampAt = open == std::string::npos ? open : out.rfind('[', open);
    double stamp = -1, summary = -1;
    const size_t at = out.find("  exchanges ");
    const size_t sum = out.find("summary after ");
    if (status != 0 || at == std::string::npos || sum == std::string::npos ||
        stampAt == std::string::npos || openedAt < 0 ||
        std::sscanf(out.c_str() + stampAt, "[%lf]", &stamp) != 1 ||
        std::sscanf(out.c_str() + sum, "summary after %lf s", &summary) != 1 ||
        std::sscanf(out.c_str() + at, "  exchanges %ld, attempts %ld, retries %ld, given up %ld",
                    &r.exchanges, &r.attempts, &r.retries, &r.givenUp) != 4) {
        std::fprintf(stderr, "xgt-bench-e2e: xgt-host gave no summary (status %d):\n%s\n", status,
                     out.c_str());
        return r;
    }
    r.seconds = exitedAt - (openedAt - stamp);
    // The summary rounds to 0.1 s; more than that apart, one clock is wrong.
    if (std::fabs(r.seconds - summary) > 0.1) {
        std::fprintf(stderr, "xgt-bench-e2e: xgt-host ran %.3f s by our clock, its summary says %.1f s\n",
                     r.seconds, summary);
        return r;
    }
    r.processCpu = cpuSeconds(ru);
    r.exchanges -= r.givenUp;
    r.ok = (r.givenUp == 0 || !faults.empty()) && (wire.lineBaud <= 0 || r.line.ok);
    return r;
}

Result runBare(const Paths& p, double seconds, const Wire& wire, bool modbus)
{
    Result r;
    ServerEnd end;
    if (modbus ? !end.start(p, {p.modbusServer}, wire.lineBaud) : !end.startSim(p, wire, {}))
        return r;
    const std::string& tty = end.tty;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", seconds);
    Child client = modbus ? spawn({p.modbusClient, tty, duration})
                          : spawn({p.benchHost, p.driver, tty, duration});
    close(client.in);
    client.in = -1;
    const std::string out = readAll(client.out, seconds + 20);
    int status = 0;
    const rusage ru = finish(client, 5, &status);
    r.serverCpu = end.stop(&r.line);
    long failed = 0;
    double user = 0, sys = 0;
    const size_t at = out.find(": exchanges ");
    if (status != 0 || at == std::string::npos ||
        std::sscanf(out.c_str() + at, ": exchanges %ld failed %ld seconds %lf user %lf sys %lf",
                    &r.exchanges, &failed, &r.seconds, &user, &sys) != 5) {
        std::fprintf(stderr, "xgt-bench-e2e: %s failed (status %d): %s\n",
                     modbus ? "modbus client" : "xgt-bench-host", status, out.c_str());
        return r;
    }
    r.processCpu = cpuSeconds(ru);
    r.loopCpu = user + sys;
    r.ok = failed == 0 && (wire.lineBaud <= 0 || r.line.ok);
    return r;
}

Result median(std::vector<Result> runs)
{
    runs = okOnly(runs);
    if (runs.empty())
        return Result{};
    std::sort(runs.begin(), runs.end(),
              [](const Result& a, const Result& b) { return a.rate() < b.rate(); });
    return runs[runs.size() / 2];
}

std::string failedOf(const std::vector<Result>& runs)
{
    const size_t bad = runs.size() - okOnly(runs).size();
    return bad ? "  " + std::to_string(bad) + " of " + std::to_string(runs.size()) + " runs failed"
               : "";
}

void row(const char* name, const std::vector<Result>& runs)
{
    const Result r = median(runs);
    if (!r.ok) {
        std::printf("  %-38s failed\n", name);
        return;
    }
    char loop[16] = "-";
    if (r.loopUs() >= 0)
        std::snprintf(loop, sizeof loop, "%.1f", r.loopUs());
    std::printf("  %-38s %22s %12.1f %9s %12.1f%s\n", name,
                spread(runs, [](const Result& x) { return x.rate(); }, "%.0f").c_str(),
                r.processUs(), loop, r.exchanges ? r.serverCpu / r.exchanges * 1e6 : 0.0,
                failedOf(runs).c_str());
}

// Line use as xgt-bench-line measured it, over several runs.
void lineRow(const char* name, const std::vector<Result>& runs, bool goal = true)
{
    const std::vector<Result> good = okOnly(runs);
    if (good.empty()) {
        std::printf("  %-38s failed\n", name);
        return;
    }
    std::vector<double> use;
    for (const Result& r : good)
        use.push_back(r.line.use());
    std::sort(use.begin(), use.end());
    const double medianUse = use[use.size() / 2];
    double lateMax = 0;
    std::vector<double> lateMedian;
    for (const Result& r : good) {
        lateMax = std::max(lateMax, r.line.lateMaxUs);
        lateMedian.push_back(r.line.lateUs);
    }
    std::sort(lateMedian.begin(), lateMedian.end());
    char late[32];
    std::snprintf(late, sizeof late, "%.0f / %.0f", lateMedian[lateMedian.size() / 2], lateMax);
    std::printf("  %-38s %20s %20s %14s %14s %10s  %s%s\n", name,
                spread(runs, [](const Result& x) { return x.rate(); }, "%.1f").c_str(),
                spread(runs, [](const Result& x) { return 100 * x.line.use(); }, "%.2f").c_str(),
                spread(runs, [](const Result& x) { return x.line.hostTurnUs; }, "%.0f").c_str(),
                spread(runs, [](const Result& x) { return x.line.peerTurnUs; }, "%.0f").c_str(),
                late, !goal ? "" : medianUse >= 0.95 ? "met" : "NOT met", failedOf(runs).c_str());
}

// xgt-host on a paced line with the faults of real lines. A missed reply
// costs the response timeout and then a quiet line before the next frame;
// that cost is worked out from the rate: the time not spent on accepted
// exchanges at the clean rate, over the failed attempts.
void noisyLine(const Paths& p, double seconds)
{
    std::printf("\nNoisy line: xgt-host <-> xgt-sim pacing its replies at %d baud (xgt-sim "
                "--pace-baud, which\nalso times the stray bytes; requests reach it at once), "
                "%d-word reads, response timeout\n500 ms; %.0f s a run, rates over the host's "
                "measured run\n\n",
                kLineBaud, kWords, seconds);
    std::printf("  %-44s %9s %9s %9s %9s %14s\n", "", "exch./s", "attempts", "failed", "given up",
                "per failure");
    const Wire paced{kLineBaud, 0};
    const Result clean = runXgtHost(p, seconds, paced);
    struct Case {
        const char* name;
        std::vector<std::string> faults, host;
    };
    const std::string third = "0.0034";  // about 1 % of replies in all
    const Case cases[] = {
        {"clean line", {}, {}},
        {"1 % of replies with stray bytes", {"--seed", "2", "--stray-before", third, "--stray-inside",
                                             third, "--stray-after", third}, {}},
        {"10 % of replies dropped", {"--seed", "2", "--drop", "0.1"}, {}},
        {"25 % of replies dropped", {"--seed", "2", "--drop", "0.25"}, {}},
        {"25 % dropped, fixed 500 ms quiet wait", {"--seed", "2", "--drop", "0.25"},
         {"--settle-ms", "500"}},
    };
    for (const Case& c : cases) {
        const Result r = c.faults.empty() ? clean : runXgtHost(p, seconds, paced, c.faults, c.host);
        if (!r.ok || !clean.ok) {
            std::printf("  %-44s failed\n", c.name);
            continue;
        }
        const long failed = r.attempts - r.exchanges;
        char cost[32] = "-";
        if (failed > 0 && clean.rate() > 0) {
            const double lost = r.seconds - double(r.exchanges) / clean.rate();
            std::snprintf(cost, sizeof cost, "%.0f ms", 1000 * lost / double(failed));
        }
        std::printf("  %-44s %9.1f %9ld %9ld %9ld %14s\n", c.name, r.rate(), r.attempts, failed,
                    r.givenUp, cost);
    }
    std::printf("\n  A failed attempt with stray bytes costs a quiet wait of the gap time (50 ms);\n"
                "  a missed reply the response timeout, then a quiet line of twice the slowest\n"
                "  reply plus the gap time (learned), where a fixed wait takes the timeout again.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 3, lineSeconds = 3, noisySeconds = 5;
    int rounds = 3, lineRounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--line-seconds" && i + 1 < argc)
            lineSeconds = std::atof(argv[++i]);
        else if (a == "--line-rounds" && i + 1 < argc)
            lineRounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--noisy-seconds" && i + 1 < argc)
            noisySeconds = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--rounds N] [--line-seconds S] "
                                 "[--line-rounds N] [--noisy-seconds S]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    Paths p;
    p.host = path("XGT_HOST", XGT_HOST_PATH);
    p.sim = path("XGT_SIM", XGT_SIM_PATH);
    p.driver = path("XGT_DRIVER", XGT_DRIVER_PATH);
    p.benchHost = path("XGT_BENCH_HOST", XGT_BENCH_HOST_PATH);
    p.line = path("XGT_BENCH_LINE", XGT_BENCH_LINE_PATH);
    p.modbusServer = path("XGT_MODBUS_SERVER", XGT_MODBUS_SERVER_PATH);
    p.modbusClient = path("XGT_MODBUS_CLIENT", XGT_MODBUS_CLIENT_PATH);
    const bool haveModbus = !p.modbusClient.empty() && access(p.modbusClient.c_str(), X_OK) == 0 &&
                            access(p.modbusServer.c_str(), X_OK) == 0;
    const bool haveHost = access(p.host.c_str(), X_OK) == 0;

    char dir[] = "/tmp/xgt-bench-e2e.XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("xgt-bench-e2e: mkdtemp");
        return 1;
    }
    p.varsFile = std::string(dir) + "/block.vars";
    if (FILE* f = std::fopen(p.varsFile.c_str(), "w")) {
        std::fprintf(f, "block h-word 0 %d\n", kWords);
        std::fclose(f);
    }

    const Wire pty{};
    std::vector<Result> host, bare, modbus;
    for (int i = 0; i < rounds; ++i) {
        if (haveHost)
            host.push_back(runXgtHost(p, seconds, pty));
        bare.push_back(runBare(p, seconds, pty, false));
        if (haveModbus)
            modbus.push_back(runBare(p, seconds, pty, true));
    }
    const Result h = median(host), b = median(bare), m = median(modbus);

    std::printf("End to end over a pseudo-terminal pair, %d-word reads; median (range) of %d runs "
                "of %.0f s each;\nCPU figures of the median run\n\n",
                kWords, rounds, seconds);
    std::printf("  %-38s %22s %12s %9s %12s\n", "", "exchanges", "client CPU", "loop CPU",
                "server CPU");
    std::printf("  %-38s %22s %12s %9s %12s\n", "client <-> server", "per s", "us/exchange",
                "us/exch", "us/exchange");
    if (haveHost)
        row("xgt-host <-> xgt-sim", host);
    row("xgt-bench-host (bare loop) <-> xgt-sim", bare);
    if (haveModbus)
        row("libmodbus client <-> libmodbus server", modbus);
    else
        std::printf("  libmodbus: not built (libmodbus-dev missing)\n");

    if (haveModbus && m.ok && m.rate() > 0) {
        std::printf("\n  ratio to libmodbus, round by round (rate: higher is better; CPU per "
                    "exchange: lower is\n  better); median (range) of the rounds\n");
        auto ratio = [&](const char* name, const std::vector<Result>& runs, bool loop) {
            std::vector<double> rate, cpu;
            for (size_t i = 0; i < runs.size() && i < modbus.size(); ++i) {
                const Result& r = runs[i];
                const Result& q = modbus[i];
                if (!r.ok || !q.ok || q.rate() <= 0)
                    continue;
                rate.push_back(r.rate() / q.rate());
                cpu.push_back(loop ? r.loopUs() / q.loopUs() : r.processUs() / q.processUs());
            }
            if (rate.empty())
                return;
            auto text = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                char t[64];
                std::snprintf(t, sizeof t, "x%.2f (%.2f-%.2f)", v[v.size() / 2], v.front(), v.back());
                return std::pair<double, std::string>(v[v.size() / 2], t);
            };
            const auto rt = text(rate), ct = text(cpu);
            std::printf("  %-38s rate %s %s, CPU per exchange %s %s (%s)\n", name,
                        rt.second.c_str(), rt.first >= 1 ? "met" : "NOT met", ct.second.c_str(),
                        ct.first <= 1 ? "met" : "NOT met", loop ? "loops" : "processes");
        };
        if (haveHost)
            ratio("xgt-host / libmodbus client", host, false);
        ratio("xgt-bench-host / libmodbus client", bare, true);
    }
    // What the pty comparison does not show: the bytes each read puts on a line.
    const int xgtBytes = kRequestBytes + kReplyBytes;
    const int rtuBytes = kRtuRequestBytes + kRtuReplyBytes;
    const double xgtLineS = xgtBytes * 10.0 / kLineBaud;
    const double rtuLineS = rtuBytes * 10.0 / kLineBaud;
    std::printf(
        "\n  A pty moves bytes at memory speed, so these rates compare the CPU of the two stacks,\n"
        "  not the line. A %d-word read is %d bytes here (%d + %d) and %d in Modbus RTU (%d + %d):\n"
        "  on a real line at the same baud RTU makes about %.1f times the exchanges (at %d baud\n"
        "  %.0f against %.0f a second), or %.2f times if it keeps a t3.5 silence of %.2f ms\n"
        "  before each frame.\n",
        kWords, xgtBytes, kRequestBytes, kReplyBytes, rtuBytes, kRtuRequestBytes, kRtuReplyBytes,
        double(xgtBytes) / rtuBytes, kLineBaud, 1 / rtuLineS, 1 / xgtLineS,
        xgtLineS / (rtuLineS + 2 * kRtuSilenceS), kRtuSilenceS * 1e3);
    std::printf(
        "\n  What each side waits for:\n"
        "  - XGT hosts: send the frame as soon as DataCom returns; then wait for the reply's\n"
        "    replyLength bytes (first byte within 500 ms, each further byte within 50 ms).\n"
        "    xgt-host also drops stale input (tcflush) before each frame and keeps a journal.\n"
        "  - xgt-sim: answers as soon as the request frame is complete (STX .. ETX); the link\n"
        "    needs no silence between frames.\n"
        "  - libmodbus client (3.1.x, RTU, 4 000 000 baud, the highest it accepts; no RTS):\n"
        "    sends, then reads the reply in three steps sized by its header (select() before\n"
        "    each, bounded by the 0.5 s response and byte timeouts). It keeps no t3.5 silence\n"
        "    itself (it sleeps only in RTS mode or after an error), so on a pty nothing is\n"
        "    waited out: this is its fastest legal setting. A real RS-485 line would add the\n"
        "    t3.5 silence (1.75 ms above 19 200 baud) between frames.\n"
        "  - libmodbus server: waits in select() for a request, reads it in steps, replies.\n");

    if (lineSeconds > 0) {
        std::printf("\nLine use: client <-> xgt-bench-line <-> server; the line forwards every "
                    "byte of both\ndirections when it would have arrived at %d baud (10 bits a byte), "
                    "and measures busy\n= time with a byte on the wire / time from the first "
                    "byte's start to the last one's end.\nMedian (range) of %d runs of %.0f s; "
                    "goal at least 95 %%. A %d-word exchange is %d + %d bytes\n(%.2f ms of wire "
                    "time).\n\n",
                    kLineBaud, lineRounds, lineSeconds, kWords, kRequestBytes, kReplyBytes,
                    xgtLineS * 1e3);
        std::printf("  %-38s %20s %20s %14s %14s %10s\n", "", "exch./s", "busy %", "client turn",
                    "server turn", "late us");
        std::printf("  %-38s %20s %20s %14s %14s %10s\n", "", "", "", "us", "us", "median/max");
        const Wire line{0, kLineBaud};
        std::vector<Result> lineHost, lineBare, lineModbus;
        for (int i = 0; i < lineRounds; ++i) {
            if (haveHost)
                lineHost.push_back(runXgtHost(p, lineSeconds, line));
            lineBare.push_back(runBare(p, lineSeconds, line, false));
            if (haveModbus)
                lineModbus.push_back(runBare(p, lineSeconds, line, true));
        }
        if (haveHost)
            lineRow("xgt-host <-> xgt-sim", lineHost);
        lineRow("xgt-bench-host (bare loop) <-> xgt-sim", lineBare);
        if (haveModbus) {
            lineRow("libmodbus client <-> server, no t3.5", lineModbus, false);
            const Result x = median(lineBare), y = median(lineModbus);
            if (x.ok && y.ok && x.rate() > 0)
                std::printf("\n  On the same line libmodbus makes %.2f times the exchanges of the "
                            "bare XGT loop: its\n  read is %d bytes to %d. It keeps no t3.5 "
                            "silence here (see above), which a real RTU line\n  needs.\n",
                            y.rate() / x.rate(), rtuBytes, xgtBytes);
        }
        std::printf("\n  A turn is the quiet time, as the line saw it, from the end of one side's "
                    "last byte to\n  the start of the other's first: the client's (reply end to "
                    "next request) and the\n  server's (request end to reply): each run's median, "
                    "median (range) over the runs. Both\n  include the line's own wake-up; late is how "
                    "long after its arrival time a byte was\n  written on (median of the runs' "
                    "medians, and the most of any byte).\n");
        int realtime = 0, runs = 0;
        for (const std::vector<Result>* v : {&lineHost, &lineBare, &lineModbus})
            for (const Result& r : okOnly(*v)) {
                ++runs;
                realtime += r.line.realtime;
            }
        std::printf("  The line ran at real-time priority (SCHED_FIFO) in %d of %d runs.\n",
                    realtime, runs);
    }
    if (noisySeconds > 0 && haveHost)
        noisyLine(p, noisySeconds);
    unlink(p.varsFile.c_str());
    rmdir(dir);
    return h.ok || b.ok ? 0 : 1;
}
