// xgt-bench-mqtt: what the MQTT gateway carries from accepted replies to a
// subscriber, and how late.
//
// It starts mosquitto on a free loopback port, then for each case xgt-host
// --sim (the simulator answers at pty speed) with 300 one-word variables,
// three of them the simulator's live words that change ten times a second,
// and a libmosquitto subscriber on PREFIX/# of its own, a prefix per run so
// that no retained message of an earlier run is counted. The cases: no
// gateway (the exchange rate alone), every accepted read published at QoS 0
// and at QoS 1, and changes only at QoS 1. Each runs ROUNDS times,
// interleaved; the table shows median (range) over the rounds.
//
// The broker runs with set_tcp_nodelay, as the gateway sets TCP_NODELAY.
//
// Per run: from the first variable carrying a reading plus a settling time,
// for SECONDS, every PREFIX/vars/NAME message counts as a value; its latency
// is the subscriber's receipt on the wall clock minus the message's ts (the
// time of the reading, whole ms). Then xgt-host gets SIGTERM and must exit
// 0; what it says it published is compared with what the subscriber got on
// all its topics, "offline" included. The host's exchanges per second run
// from the start of its exchange loop to its exit, as in xgt-bench-e2e.
//
// Usage: xgt-bench-mqtt [--seconds S] [--rounds N]
// XGT_HOST and MOSQUITTO in the environment override the programs; without
// a mosquitto it says so and ends with status 0.
#include <mosquitto.h>

#include "figures.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr double kSettleS = 0.5;   // after the first reading: connect and first rounds done
constexpr double kStartBoundS = 5;
constexpr double kExitBoundS = 10;

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallMs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void sleepS(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

bool executable(const std::string& p) { return !p.empty() && access(p.c_str(), X_OK) == 0; }

// The broker: $MOSQUITTO, else mosquitto on PATH or in the sbin
// directories, which a user's PATH often leaves out.
std::string findMosquitto()
{
    if (const char* v = std::getenv("MOSQUITTO"))
        return *v && executable(v) ? v : "";
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        size_t at = 0;
        while (at <= all.size()) {
            const size_t colon = std::min(all.find(':', at), all.size());
            dirs.push_back(all.substr(at, colon - at));
            at = colon + 1;
        }
    }
    dirs.push_back("/usr/sbin");
    dirs.push_back("/usr/local/sbin");
    for (const std::string& d : dirs)
        if (!d.empty() && executable(d + "/mosquitto"))
            return d + "/mosquitto";
    return "";
}

// A loopback port nobody listens on now; the broker binds it right after.
int freePort()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

bool listening(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0)
        close(s);
    return ok;
}

// Starts a program with stdout and stderr on outFd (stdin from /dev/null).
pid_t spawn(const std::vector<std::string>& args, int outFd)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(outFd, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        std::fprintf(stderr, "xgt-bench-mqtt: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

// Waits at most boundS for pid, then kills it; false if it had to be killed.
bool reap(pid_t pid, double boundS, int* status)
{
    const double end = now() + boundS;
    for (;;) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        if (now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, status, 0);
            return false;
        }
        sleepS(0.002);
    }
}

std::string readFile(const std::string& path)
{
    std::string all;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            all.append(buf, n);
        std::fclose(f);
    }
    return all;
}

struct Broker {
    pid_t pid = -1;
    int port = -1;
    std::string log;

    bool start(const std::string& program, const std::string& dir)
    {
        const std::string conf = dir + "/mosquitto.conf";
        log = dir + "/mosquitto.log";
        // A port taken between our look and the broker's bind: another one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            port = freePort();
            FILE* f = std::fopen(conf.c_str(), "w");
            if (!f || port <= 0) {
                if (f)
                    std::fclose(f);
                return false;
            }
            // Without set_tcp_nodelay the broker holds QoS 0 messages to the
            // subscriber back (Nagle against its delayed ACKs) for up to a
            // round: that would be the broker's latency, not the gateway's.
            std::fprintf(f, "listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n"
                            "set_tcp_nodelay true\n", port);
            std::fclose(f);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            pid = spawn({program, "-c", conf}, out);
            if (out >= 0)
                close(out);
            const double end = now() + kStartBoundS;
            int status = 0;
            while (now() < end) {
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                if (listening(port))
                    return true;
                sleepS(0.01);
            }
            if (pid > 0)
                stop();
        }
        std::fprintf(stderr, "xgt-bench-mqtt: mosquitto did not start:\n%s\n", readFile(log).c_str());
        return false;
    }

    // True when it ended by itself on SIGTERM.
    bool stop()
    {
        if (pid <= 0)
            return true;
        kill(pid, SIGTERM);
        int status = 0;
        const bool ended = reap(pid, 5, &status);
        pid = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// A receipt of a variable's message with a reading.
struct Receipt {
    double at;         // monotonic, s
    double latencyMs;  // receipt on the wall clock minus ts
    int var;           // index into the names seen
};

// A subscriber on PREFIX/# with a network thread of its own (libmosquitto's).
class Subscriber {
public:
    explicit Subscriber(const std::string& prefix) : prefix_(prefix), vars_(prefix + "/vars/") {}
    ~Subscriber() { close(); }
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    bool open(int port, const std::string& id)
    {
        m_ = mosquitto_new(id.c_str(), true, this);
        if (!m_)
            return false;
        mosquitto_int_option(m_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_connect_callback_set(m_, [](mosquitto* m, void* obj, int rc) {
            auto* s = static_cast<Subscriber*>(obj);
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, (s->prefix_ + "/#").c_str(), 1);
        });
        mosquitto_subscribe_callback_set(m_, [](mosquitto*, void* obj, int, int, const int*) {
            static_cast<Subscriber*>(obj)->subscribed_.store(true);
        });
        mosquitto_message_callback_set(m_, [](mosquitto*, void* obj, const mosquitto_message* msg) {
            static_cast<Subscriber*>(obj)->onMessage(msg);
        });
        if (mosquitto_connect(m_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(m_) != MOSQ_ERR_SUCCESS)
            return false;
        looping_ = true;
        const double end = now() + kStartBoundS;
        while (!subscribed_.load() && now() < end)
            sleepS(0.002);
        return subscribed_.load();
    }

    void close()
    {
        if (!m_)
            return;
        if (looping_) {
            mosquitto_disconnect(m_);
            mosquitto_loop_stop(m_, false);
            looping_ = false;
        }
        mosquitto_destroy(m_);
        m_ = nullptr;
    }

    bool offline() const { return offline_.load(); }
    double firstReading() const { return first_.load(); }

    struct Counts {
        long messages = 0;  // all topics, retained ones from the broker's store left out
        long unread = 0;    // variables' messages without a reading yet
        long stale = 0;     // ts later than the receipt: clocks disagree
        std::vector<Receipt> receipts;
        std::vector<std::string> names;
    };
    Counts counts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_;
    }

private:
    void onMessage(const mosquitto_message* msg)
    {
        const double at = now();
        const double wall = wallMs();
        if (msg->retain || !msg->topic)
            return;
        const std::string topic = msg->topic;
        const std::string payload(static_cast<const char*>(msg->payload), size_t(std::max(0, msg->payloadlen)));
        std::lock_guard<std::mutex> lock(mutex_);
        ++counts_.messages;
        if (topic == prefix_ + "/status" && payload == "offline")
            offline_.store(true);
        if (topic.compare(0, vars_.size(), vars_) != 0 || topic.find('/', vars_.size()) != std::string::npos)
            return;
        const size_t key = payload.find("\"ts\":");
        const char* number = key == std::string::npos ? nullptr : payload.c_str() + key + 5;
        char* end = nullptr;
        const double ts = number ? std::strtod(number, &end) : 0;
        if (!number || end == number) {
            ++counts_.unread;
            return;
        }
        const std::string name = topic.substr(vars_.size());
        auto it = index_.find(name);
        if (it == index_.end()) {
            it = index_.emplace(name, int(counts_.names.size())).first;
            counts_.names.push_back(name);
        }
        if (wall < ts)
            ++counts_.stale;
        double expected = -1;
        first_.compare_exchange_strong(expected, at);
        counts_.receipts.push_back(Receipt{at, wall - ts, it->second});
    }

    const std::string prefix_;
    const std::string vars_;
    mosquitto* m_ = nullptr;
    bool looping_ = false;
    std::atomic<bool> subscribed_{false};
    std::atomic<bool> offline_{false};
    std::atomic<double> first_{-1};
    std::mutex mutex_;
    Counts counts_;
    std::map<std::string, int> index_;
};

struct Case {
    const char* name;
    bool gateway;
    bool everyRead;
    int qos;
};

struct Result {
    bool ok = false;
    double rate = 0;       // values a second
    double median = 0;     // latency, ms
    double p99 = 0;
    double maxMs = 0;
    double exchanges = 0;  // the host's, a second
    int varsSeen = 0;
    long published = 0, notSent = 0, received = 0, stale = 0;
};

// One line of the host's output after mark, scanned by format.
template <class... T>
bool scan(const std::string& out, const char* mark, const char* format, T*... v)
{
    const size_t at = out.find(mark);
    return at != std::string::npos && std::sscanf(out.c_str() + at, format, v...) == int(sizeof...(T));
}

// The line of out that holds text, or nothing.
std::string lineWith(const std::string& out, const char* text)
{
    const size_t at = out.find(text);
    if (at == std::string::npos)
        return "";
    const size_t from = out.rfind('\n', at);
    const size_t begin = from == std::string::npos ? 0 : from + 1;
    return out.substr(begin, out.find('\n', at) - begin);
}

Result runHost(const std::string& host, const std::string& vars, int port, const Case& c,
               double seconds, const std::string& prefix)
{
    Result r;
    Subscriber sub(prefix);
    if (c.gateway && !sub.open(port, "xgt-bench-mqtt-" + std::to_string(getpid()) + "-" + prefix)) {
        std::fprintf(stderr, "xgt-bench-mqtt: the subscriber could not subscribe\n");
        return r;
    }
    std::vector<std::string> args{host, "--sim", "--vars", vars, "--plain", "--refresh-ms", "600000"};
    if (c.gateway) {
        args.insert(args.end(), {"--mqtt", "127.0.0.1:" + std::to_string(port), "--mqtt-prefix", prefix,
                                 "--mqtt-qos", std::to_string(c.qos)});
        if (c.everyRead)
            args.push_back("--mqtt-every-read");
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::perror("xgt-bench-mqtt: pipe");
        return r;
    }
    const pid_t pid = spawn(args, pipeFds[1]);
    close(pipeFds[1]);
    const int fd = pipeFds[0];

    std::string out;
    double openedAt = -1;
    bool eof = false;
    // Takes what the host printed, waiting at most waitS.
    auto drain = [&](double waitS) {
        pollfd p{fd, POLLIN, 0};
        if (eof || poll(&p, 1, int(waitS * 1000)) <= 0)
            return;
        char buf[8192];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            eof = true;
            return;
        }
        out.append(buf, size_t(n));
        if (openedAt < 0 && out.find("] link open") != std::string::npos)
            openedAt = now();
    };

    // The window starts once readings flow (with the gateway: once they
    // reach the subscriber) and the first rounds are behind.
    const double startBound = now() + kStartBoundS;
    while (!eof && now() < startBound && (c.gateway ? sub.firstReading() < 0 : openedAt < 0))
        drain(0.01);
    const double first = c.gateway ? sub.firstReading() : openedAt;
    bool ok = first >= 0;
    const double from = first + kSettleS;
    const double to = from + seconds;
    while (ok && !eof && now() < to)
        drain(std::min(0.05, std::max(0.0, to - now())));
    kill(pid, SIGTERM);
    const double exitBound = now() + kExitBoundS;
    while (!eof && now() < exitBound)
        drain(0.05);
    const double exitedAt = now();
    int status = 0;
    const bool ended = reap(pid, 1, &status);
    close(fd);
    // "offline" is the host's last message: then all it sent is in.
    const double offlineBound = now() + 2;
    while (c.gateway && !sub.offline() && now() < offlineBound)
        sleepS(0.005);
    sub.close();

    const bool exitedOk = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    double summaryS = -1, stamp = -1;
    long exchanges = 0, attempts = 0, retries = 0, givenUp = 0;
    const size_t open = out.find("] link open");
    const size_t stampAt = open == std::string::npos ? open : out.rfind('[', open);
    if (!ok || !exitedOk || stampAt == std::string::npos ||
        std::sscanf(out.c_str() + stampAt, "[%lf]", &stamp) != 1 ||
        !scan(out, "summary after ", "summary after %lf s", &summaryS) ||
        !scan(out, "  exchanges ", "  exchanges %ld, attempts %ld, retries %ld, given up %ld", &exchanges,
              &attempts, &retries, &givenUp) ||
        (c.gateway && !scan(lineWith(out, " messages published, "), "] mqtt: ",
                            "] mqtt: %ld messages published, %ld not sent", &r.published, &r.notSent))) {
        // Its messages and the summary; the table of variables says nothing here.
        const size_t table = out.find("\nNAME ");
        const size_t summary = out.find("\nsummary after ");
        const std::string shown = table == std::string::npos || summary == std::string::npos || summary < table
                                      ? out
                                      : out.substr(0, table + 1) + out.substr(summary + 1);
        std::fprintf(stderr, "xgt-bench-mqtt: %s: %s (exit %s %d):\n%s\n", c.name,
                     !ok ? "no reading arrived" : "xgt-host gave no summary",
                     ended && WIFEXITED(status) ? "status" : "by signal",
                     ended && WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1,
                     shown.c_str());
        return r;
    }
    const double ranS = exitedAt - (openedAt - stamp);
    // The summary rounds to 0.1 s; further apart, one of the clocks is wrong.
    if (std::fabs(ranS - summaryS) > 0.15)
        std::fprintf(stderr, "xgt-bench-mqtt: %s: xgt-host ran %.3f s by our clock, its summary says %.1f s\n",
                     c.name, ranS, summaryS);
    r.exchanges = ranS > 0 ? double(exchanges - givenUp) / ranS : 0;
    r.ok = givenUp == 0;
    if (!c.gateway)
        return r;

    const Subscriber::Counts counts = sub.counts();
    r.received = counts.messages;
    r.stale = counts.stale;
    std::vector<double> late;
    std::set<int> seen;
    for (const Receipt& x : counts.receipts)
        if (x.at >= from && x.at < to) {
            late.push_back(x.latencyMs);
            seen.insert(x.var);
        }
    r.varsSeen = int(seen.size());
    r.rate = double(late.size()) / seconds;
    if (!late.empty()) {
        std::sort(late.begin(), late.end());
        r.median = late[late.size() / 2];
        r.p99 = late[std::min(late.size() - 1, size_t(std::ceil(0.99 * double(late.size()))) - 1)];
        r.maxMs = late.back();
    }
    r.ok = r.ok && !late.empty();
    return r;
}

// 300 one-word variables: the three live words, then single words with
// gaps in four areas, so that reads are merged into blocks of several.
int writeVars(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return 0;
    int n = 0;
    for (int i = 0; i < 3; ++i, ++n)
        std::fprintf(f, "live_%d b-word %d 1\n", i, i);
    struct Spread {
        const char* area;
        int first, step, count;
    };
    for (const Spread& s : {Spread{"h", 10, 3, 100}, Spread{"a", 1000, 7, 80}, Spread{"j", 100, 5, 67},
                            Spread{"n", 0, 2, 50}})
        for (int i = 0; i < s.count; ++i, ++n)
            std::fprintf(f, "%s_%05d %s-word %d 1\n", s.area, s.first + i * s.step, s.area,
                         s.first + i * s.step);
    std::fclose(f);
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 3;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::max(0.5, std::atof(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--rounds N]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    const char* hostEnv = std::getenv("XGT_HOST");
    const std::string host = hostEnv && *hostEnv ? hostEnv : XGT_HOST_PATH;
    const std::string broker = findMosquitto();
    if (broker.empty()) {
        std::printf("MQTT gateway: skipped, no mosquitto broker found (scripts/install-deps.sh bench "
                    "installs it; MOSQUITTO=PATH names one)\n");
        return 0;
    }
    if (!executable(host)) {
        std::fprintf(stderr, "xgt-bench-mqtt: xgt-host is not built\n");
        return 1;
    }

    char dir[] = "/tmp/xgt-bench-mqtt.XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("xgt-bench-mqtt: mkdtemp");
        return 1;
    }
    const std::string vars = std::string(dir) + "/mqtt.vars";
    const int nVars = writeVars(vars);
    mosquitto_lib_init();
    Broker b;
    if (!b.start(broker, dir)) {
        mosquitto_lib_cleanup();
        return 1;
    }

    const Case cases[] = {
        {"no gateway", false, false, 0},
        {"every read, QoS 0", true, true, 0},
        {"every read, QoS 1", true, true, 1},
        {"on change, QoS 1", true, false, 1},
    };
    constexpr int kCases = int(sizeof cases / sizeof cases[0]);
    std::vector<Result> runs[kCases];
    for (int round = 0; round < rounds; ++round)
        for (int c = 0; c < kCases; ++c)
            runs[c].push_back(runHost(host, vars, b.port, cases[c], seconds,
                                      "bench/r" + std::to_string(round) + "c" + std::to_string(c)));
    const bool brokerOk = b.stop();

    std::printf("MQTT gateway: xgt-host --sim (pty) with %d one-word variables, 3 of them live words "
                "changing\nevery 100 ms, publishing to mosquitto on loopback (set_tcp_nodelay true); a "
                "libmosquitto\nsubscriber on PREFIX/#. Median (range) of %d runs of %.0f s each, "
                "interleaved\n\n",
                nVars, rounds, seconds);
    std::printf("  %-20s %22s %19s %19s %22s %9s\n", "", "values", "latency ms", "latency ms",
                "host exchanges", "messages");
    std::printf("  %-20s %22s %19s %19s %22s %9s\n", "publish", "per s", "median", "p99", "per s",
                "lost");
    bool allOk = brokerOk;
    long published = 0, lost = 0, notSent = 0, stale = 0;
    double worst = 0;
    for (int c = 0; c < kCases; ++c) {
        const std::vector<Result>& v = runs[c];
        const std::vector<Result> good = okOnly(v);
        const size_t bad = v.size() - good.size();
        allOk = allOk && !good.empty();
        long caseLost = 0;
        for (const Result& r : good) {
            caseLost += r.published - r.received;
            published += r.published;
            notSent += r.notSent;
            stale += r.stale;
            worst = std::max(worst, r.maxMs);
        }
        lost += caseLost;
        const bool g = cases[c].gateway;
        std::printf("  %-20s %22s %19s %19s %22s %9s%s\n", cases[c].name,
                    g ? spread(v, [](const Result& r) { return r.rate; }, "%.0f").c_str() : "-",
                    g ? spread(v, [](const Result& r) { return r.median; }, "%.1f").c_str() : "-",
                    g ? spread(v, [](const Result& r) { return r.p99; }, "%.1f").c_str() : "-",
                    spread(v, [](const Result& r) { return r.exchanges; }, "%.0f").c_str(),
                    g ? std::to_string(caseLost).c_str() : "-",
                    bad ? ("  " + std::to_string(bad) + " of " + std::to_string(v.size()) + " runs failed").c_str()
                        : "");
    }
    int fewest = nVars;
    for (const std::vector<Result>* v : {&runs[1], &runs[2]})
        for (const Result& r : okOnly(*v))
            fewest = std::min(fewest, r.varsSeen);
    std::printf("\n  Values are PREFIX/vars/NAME messages with a reading, counted over %.0f s from %.1f s "
                "after\n  the first one reached the subscriber. Every read is published at most once "
                "a round of\n  the host's main thread (20 ms): the ceiling is %d variables x 50 = "
                "%d a second. Latency\n  is the receipt on the wall clock minus the message's ts, the "
                "time of the reading in whole\n  ms (so +-1 ms): the wait for the round, the queue, "
                "the broker hop; the most in any run\n  %.1f ms. Every variable arrived in each "
                "every-read run: %s (fewest %d of %d).\n",
                seconds, kSettleS, nVars, nVars * 50, worst, fewest == nVars ? "yes" : "NO", fewest,
                nVars);
    std::printf("  Messages lost: what xgt-host says it published (%ld in all, \"offline\" "
                "included; %ld not\n  sent) less what the subscriber got on all its topics: %ld.%s\n",
                published, notSent, lost,
                stale ? (" " + std::to_string(stale) + " readings had a ts after their receipt.").c_str() : "");
    if (!brokerOk)
        std::printf("  mosquitto did not end cleanly on SIGTERM:\n%s\n", readFile(b.log).c_str());

    unlink(vars.c_str());
    unlink((std::string(dir) + "/mosquitto.conf").c_str());
    unlink(b.log.c_str());
    rmdir(dir);
    mosquitto_lib_cleanup();
    return allOk ? 0 : 1;
}
