// xgt-bench-e2e: end to end over pseudo-terminal pairs, in one run.
//
//   1. xgt-host (the reference host) against xgt-sim, 32-word reads;
//   2. xgt-bench-host (the bare loop of a host) against xgt-sim, the same;
//   3. a libmodbus RTU client against a libmodbus RTU server, 32 holding
//      registers a read;
//   4. line use: the two XGT hosts against xgt-sim pacing its replies at
//      115 200 baud;
//   5. a noisy line: xgt-host at 115 200 baud with stray bytes and with
//      dropped replies, and what one missed reply costs.
//
// Each of 1..3 runs ROUNDS times, interleaved, and the median run by rate is
// shown. CPU is user + sys of the client process from wait4 (start-up
// included) and, for the two bare loops, of the loop alone (getrusage in the
// program).
//
// Usage: xgt-bench-e2e [--seconds S] [--rounds N] [--line-seconds S]
// Paths default to the programs of this build; XGT_HOST, XGT_SIM,
// XGT_DRIVER, XGT_BENCH_HOST, XGT_MODBUS_SERVER, XGT_MODBUS_CLIENT in the
// environment override them.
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

std::string readAll(int fd)
{
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        all.append(buf, size_t(n));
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
    double stop()
    {
        close(child.in);
        child.in = -1;
        int status = 0;
        return cpuSeconds(finish(child, 5.0, &status));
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

    double rate() const { return seconds > 0 ? exchanges / seconds : 0; }
    double processUs() const { return exchanges ? processCpu / exchanges * 1e6 : 0; }
    double loopUs() const { return exchanges && loopCpu >= 0 ? loopCpu / exchanges * 1e6 : -1; }
};

struct Paths {
    std::string host, sim, driver, benchHost, modbusServer, modbusClient, varsFile;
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

// exchanges counts the accepted ones; a run with give-ups is ok only when
// faults were asked for.
Result runXgtHost(const Paths& p, double seconds, int paceBaud,
                  const std::vector<std::string>& faults = {},
                  const std::vector<std::string>& hostArgs = {})
{
    Result r;
    Server sim;
    std::vector<std::string> sa = simArgs(p, paceBaud);
    sa.insert(sa.end(), faults.begin(), faults.end());
    if (!sim.start(sa))
        return r;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", seconds);
    std::vector<std::string> ha{p.host, "--tty", sim.tty, "--vars", p.varsFile, "--duration", duration,
                                "--plain", "--refresh-ms", "600000", "--max-words",
                                std::to_string(kWords), "--driver", p.driver};
    ha.insert(ha.end(), hostArgs.begin(), hostArgs.end());
    Child host = spawn(ha);
    close(host.in);
    host.in = -1;
    const std::string out = readAll(host.out);
    int status = 0;
    const rusage ru = finish(host, seconds + 20, &status);
    r.serverCpu = sim.stop();
    const size_t at = out.find("  exchanges ");
    if (status != 0 || at == std::string::npos ||
        std::sscanf(out.c_str() + at, "  exchanges %ld, attempts %ld, retries %ld, given up %ld",
                    &r.exchanges, &r.attempts, &r.retries, &r.givenUp) != 4) {
        std::fprintf(stderr, "xgt-bench-e2e: xgt-host gave no summary (status %d):\n%s\n", status,
                     out.c_str());
        return r;
    }
    r.seconds = seconds;  // the host stops within 20 ms after it
    r.processCpu = cpuSeconds(ru);
    r.exchanges -= r.givenUp;
    r.ok = r.givenUp == 0 || !faults.empty();
    return r;
}

Result runBare(const Paths& p, double seconds, int paceBaud, bool modbus)
{
    Result r;
    Server server;
    if (!server.start(modbus ? std::vector<std::string>{p.modbusServer} : simArgs(p, paceBaud)))
        return r;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", seconds);
    Child client = modbus ? spawn({p.modbusClient, server.tty, duration})
                          : spawn({p.benchHost, p.driver, server.tty, duration});
    close(client.in);
    client.in = -1;
    const std::string out = readAll(client.out);
    int status = 0;
    const rusage ru = finish(client, seconds + 20, &status);
    r.serverCpu = server.stop();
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
    r.ok = failed == 0;
    return r;
}

Result median(std::vector<Result> runs)
{
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const Result& r) { return !r.ok; }),
               runs.end());
    if (runs.empty())
        return Result{};
    std::sort(runs.begin(), runs.end(),
              [](const Result& a, const Result& b) { return a.rate() < b.rate(); });
    return runs[runs.size() / 2];
}

void row(const char* name, const Result& r)
{
    if (!r.ok) {
        std::printf("  %-38s failed\n", name);
        return;
    }
    char loop[16] = "-";
    if (r.loopUs() >= 0)
        std::snprintf(loop, sizeof loop, "%.1f", r.loopUs());
    std::printf("  %-38s %10.0f %14.1f %10s %14.1f\n", name, r.rate(), r.processUs(), loop,
                r.exchanges ? r.serverCpu / r.exchanges * 1e6 : 0.0);
}

void lineRow(const char* name, const Result& r)
{
    if (!r.ok) {
        std::printf("  %-38s failed\n", name);
        return;
    }
    // The pty hands the request over at once; on the line it takes its own
    // wire time before the reply can start, so that time is added.
    const double requestS = kRequestBytes * 10.0 / kLineBaud;
    const double busyS = (kRequestBytes + kReplyBytes) * 10.0 / kLineBaud;
    const double lineElapsed = r.seconds + r.exchanges * requestS;
    const double share = r.exchanges * busyS / lineElapsed;
    const double replyShare = r.exchanges * kReplyBytes * 10.0 / kLineBaud / r.seconds;
    std::printf("  %-38s %10.1f %10.2f %%  %10.2f %%  %s\n", name, r.rate(), 100 * share,
                100 * replyShare, share >= 0.95 ? "met" : "NOT met");
}

// xgt-host on a paced line with the faults of real lines. A missed reply
// costs the response timeout and then a quiet line before the next frame;
// that cost is worked out from the rate: the time not spent on accepted
// exchanges at the clean rate, over the failed attempts.
void noisyLine(const Paths& p, double seconds)
{
    std::printf("\nNoisy line: xgt-host <-> xgt-sim at %d baud, %d-word reads, response timeout "
                "500 ms; %.0f s a run\n\n",
                kLineBaud, kWords, seconds);
    std::printf("  %-44s %9s %9s %9s %9s %14s\n", "", "exch./s", "attempts", "failed", "given up",
                "per failure");
    const Result clean = runXgtHost(p, seconds, kLineBaud);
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
        const Result r = c.faults.empty() ? clean : runXgtHost(p, seconds, kLineBaud, c.faults, c.host);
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
    double seconds = 3, lineSeconds = 5;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--line-seconds" && i + 1 < argc)
            lineSeconds = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--rounds N] [--line-seconds S]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    Paths p;
    p.host = path("XGT_HOST", XGT_HOST_PATH);
    p.sim = path("XGT_SIM", XGT_SIM_PATH);
    p.driver = path("XGT_DRIVER", XGT_DRIVER_PATH);
    p.benchHost = path("XGT_BENCH_HOST", XGT_BENCH_HOST_PATH);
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

    std::vector<Result> host, bare, modbus;
    for (int i = 0; i < rounds; ++i) {
        if (haveHost)
            host.push_back(runXgtHost(p, seconds, 0));
        bare.push_back(runBare(p, seconds, 0, false));
        if (haveModbus)
            modbus.push_back(runBare(p, seconds, 0, true));
    }
    const Result h = median(host), b = median(bare), m = median(modbus);

    std::printf("End to end over a pseudo-terminal pair, %d-word reads; median of %d runs of "
                "%.0f s each\n\n",
                kWords, rounds, seconds);
    std::printf("  %-38s %10s %14s %10s %14s\n", "", "exchanges", "client CPU", "loop CPU",
                "server CPU");
    std::printf("  %-38s %10s %14s %10s %14s\n", "client <-> server", "per s", "us/exchange",
                "us/exch", "us/exchange");
    if (haveHost)
        row("xgt-host <-> xgt-sim", h);
    row("xgt-bench-host (bare loop) <-> xgt-sim", b);
    if (haveModbus)
        row("libmodbus client <-> libmodbus server", m);
    else
        std::printf("  libmodbus: not built (libmodbus-dev missing)\n");

    if (haveModbus && m.ok && m.rate() > 0) {
        std::printf("\n  ratio to libmodbus (rate: higher is better; CPU per exchange: lower is "
                    "better)\n");
        auto ratio = [&](const char* name, const Result& r, bool loop) {
            if (!r.ok)
                return;
            const double cpu = loop ? r.loopUs() : r.processUs();
            const double ref = loop ? m.loopUs() : m.processUs();
            std::printf("  %-38s rate x%.2f (%s), CPU per exchange x%.2f (%s; %s)\n", name,
                        r.rate() / m.rate(), r.rate() >= m.rate() ? "met" : "NOT met", cpu / ref,
                        cpu <= ref ? "met" : "NOT met", loop ? "loops" : "processes");
        };
        if (haveHost)
            ratio("xgt-host / libmodbus client", h, false);
        ratio("xgt-bench-host / libmodbus client", b, true);
    }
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
        std::printf("\nLine use: xgt-sim sends each reply byte at its wire time at %d baud; "
                    "%.0f s a run\n",
                    kLineBaud, lineSeconds);
        std::printf("  busy = exchanges x (%d + %d bytes) x 10 / %d over the elapsed time, the "
                    "request's\n  wire time added to it (the pty delivers the request at once); "
                    "goal at least 95 %%\n\n",
                    kRequestBytes, kReplyBytes, kLineBaud);
        std::printf("  %-38s %10s %12s %12s\n", "", "exch./s", "busy", "reply only");
        if (haveHost)
            lineRow("xgt-host <-> xgt-sim", runXgtHost(p, lineSeconds, kLineBaud));
        lineRow("xgt-bench-host (bare loop) <-> xgt-sim", runBare(p, lineSeconds, kLineBaud, false));
    }
    if (lineSeconds > 0 && haveHost)
        noisyLine(p, lineSeconds);
    unlink(p.varsFile.c_str());
    rmdir(dir);
    return h.ok || b.ok ? 0 : 1;
}
