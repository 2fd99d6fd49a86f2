// The HTTP side runs on cpp-httplib's own threads. They see only std types
// behind one mutex; everything Qt-shaped is built and serialised on the
// thread that uses it.
#include <httplib.h>

#include "host/panel/panel.h"

#include <QtCore/QFile>
#include <QtNetwork/QHostAddress>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "host/frame_decode.h"
#include "host/json.h"
#include "host/panel/assets.h"

namespace host {
namespace {

// A request body over this size is refused by httplib before write() sees it, and the error
// handler then words the 413 answer.
constexpr std::size_t kMaxBody = 4096;        // a write of 127 words fits with room
constexpr std::size_t kTraceKept = 600;       // frames and replies, 300 exchanges
constexpr std::size_t kTraceAnswer = 600;
constexpr int kWorkers = 40;                  // each open connection holds one
constexpr int kMaxStreams = 32;               // event streams, leaving workers for requests
constexpr std::size_t kMaxPendingWrites = 8;
// How long an HTTP worker blocks in write() for the outcome of one write before the client gets
// 504.
constexpr auto kWriteBound = std::chrono::seconds(20);
constexpr qint64 kAllEveryUs = 250000;

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// One direction of an exchange: publish() makes two from each attempt, the frame with tx true and
// the reply with tx false. replyLength, result and attemptUs are filled for the reply only; linkUp
// is the same in both.
struct TraceItem {
    qint64 seq = 0;
    qint64 tUs = 0;
    bool tx = true;
    bool linkUp = true;
    std::string bytes;
    int replyLength = 0;
    int result = 0;
    qint64 attemptUs = 0;
};

// Rendezvous between the HTTP thread that asked for a write and the thread that performs it.
// write() inserts it unanswered, answerWrite() or stop() fills it in, and write() erases it after
// its wait, whatever the outcome.
struct Waiting {
    bool answered = false;
    WriteAnswer answer;
};

// Equal-time comparison: the token is not learnt from how fast a guess fails.
bool sameSecret(const std::string& a, const std::string& b)
{
    // Unequal sizes mark a difference from the start, so the padding with 0 below cannot make a
    // shorter secret match. The loop has no early exit and runs over the first argument, which
    // admit() gives as the client's text.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(i < b.size() ? b[i] : 0);
    return diff == 0;
}

void sendJson(httplib::Response& res, int status, const QJsonObject& o)
{
    res.status = status;
    res.set_content(compactJson(o), "application/json");
}

// Error shape of the general routes, {"error": text}. write() answers with its own shape, which
// also carries ok and result.
void sendError(httplib::Response& res, int status, const QString& text)
{
    sendJson(res, status, QJsonObject{{QStringLiteral("error"), text}});
}

// The host part of a Host header: "127.0.0.1", "localhost", "::1".
std::string hostPart(const std::string& header)
{
    if (!header.empty() && header[0] == '[') {
        const auto end = header.find(']');
        return end == std::string::npos ? std::string() : header.substr(1, end - 1);
    }
    return header.substr(0, header.find(':'));
}

bool loopbackName(const std::string& host)
{
    if (host == "localhost")
        return true;
    // QHostAddress parses numeric addresses and looks nothing up, so a name other than "localhost"
    // gives a null address and is refused, even if it would resolve to this machine.
    const QHostAddress a(QString::fromStdString(host));
    return !a.isNull() && a.isLoopback();
}

}  // namespace

// State shared by the HTTP threads and the thread that calls publish(). The members above the
// server are set by the constructor and start() before the server thread exists, so handlers read
// them without a lock.
struct Panel::Impl {
    PanelOptions o;
    std::unordered_set<std::string> names;
    std::string token;        // empty: none asked for
    std::string boundAddress;

    httplib::Server server;
    std::thread thread;
    int port = -1;
    // Atomic because events() and the stream's release callback change it without holding m.
    std::atomic<int> streams{0};

    // Guards the members from stopping to nextWrite. Both condition variables wait on it, so a
    // change that a waiter tests must be made while it is held, or the wake-up can be missed.
    std::mutex m;
    std::condition_variable changed;  // publish() or stop
    bool stopping = false;
    quint64 seq = 0;                  // of the last change to any variable
    std::vector<std::string> vars;    // each one's JSON
    std::vector<quint64> varSeq;      // seq of each one's last change
    std::string ages;                 // "[ms or null, ...]" in the list's order
    quint64 linkSeq = 0;              // of the last change of the link's state
    bool linkUp = false;
    std::string stats;
    std::deque<TraceItem> trace;
    // The first item gets 1, so since=0 selects everything still kept.
    qint64 traceSeq = 0;
    // Writes queued by HTTP threads until takeWrites() collects them; the matching entry in
    // waiting, under the same id, lasts until the client's wait ends.
    std::deque<WriteRequest> requests;
    std::map<quint64, Waiting> waiting;
    quint64 nextWrite = 1;
    std::condition_variable answered;

    // Main thread only.
    qint64 allAtUs = -1;              // loop time every text was last made anew

    void routes();
    bool admit(const httplib::Request& req, httplib::Response& res);
    void write(const httplib::Request& req, httplib::Response& res);
    void events(httplib::Response& res);
    std::string traceSince(qint64 since);
};

// Fixes the list of names and the slots for the run. Slots are addressed by position, so the views
// given to publish() must list the variables in the board's order.
Panel::Panel(const Board& board, PanelOptions options) : d_(new Impl)
{
    d_->o = std::move(options);
    for (const VarState& s : board.vars())
        d_->names.insert(utf8(s.var.name));
    d_->vars.resize(board.vars().size());
    d_->varSeq.resize(board.vars().size(), 0);
}

Panel::~Panel() { stop(); }

int Panel::port() const { return d_->port; }

// Sets up everything on the caller's thread and starts the server thread last. Binding happens
// here too, so a port in use is reported through *error instead of failing later in the
// background.
bool Panel::start(QString* error)
{
    Impl& d = *d_;
    if (!d.o.tokenFile.isEmpty()) {
        QFile f(d.o.tokenFile);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("--http-token-file %1: %2").arg(d.o.tokenFile, f.errorString());
            return false;
        }
        // Reads one byte more than the limit, so an oversized token is noticed rather than cut:
        // 4097 characters without blanks fail the size test. A token of 4096 characters with a
        // trailing newline passes, since trimming comes first.
        d.token = f.read(4097).trimmed().toStdString();
        if (d.token.empty() || d.token.size() > 4096 ||
            d.token.find_first_of(" \t\r\n") != std::string::npos) {
            *error = QStringLiteral("--http-token-file %1: one word of 1..4096 characters expected")
                         .arg(d.o.tokenFile);
            return false;
        }
    }
    // The server takes ownership of the pool. With at most 32 streams on 40 workers, 8 remain for
    // other connections, and the short timeouts below return a worker held by a silent or idle
    // client.
    d.server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    d.server.set_payload_max_length(kMaxBody);
    d.server.set_read_timeout(5);
    d.server.set_write_timeout(5);
    d.server.set_keep_alive_timeout(2);
    // Sent with each response. The content policy permits scripts and styles only from the panel's
    // own address, so inline ones in the page would be blocked by the browser; they must stay in
    // the served .js and .css files.
    d.server.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy",
         "default-src 'self'; connect-src 'self'; img-src 'self' data:; style-src 'self'; "
         "script-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
    });
    // Handlers must be registered before the server thread starts, as the route tables have no
    // lock of their own.
    d.routes();
    d.boundAddress = utf8(d.o.address);
    // The name is replaced by the IPv4 address so that binding does not depend on how this machine
    // resolves it. boundAddress keeps the text as given, for the Host test in admit().
    const std::string host = d.o.address == QLatin1String("localhost") ? "127.0.0.1" : d.boundAddress;
    if (d.o.port == 0) {
        d.port = d.server.bind_to_any_port(host);
    } else {
        d.port = d.server.bind_to_port(host, d.o.port) ? d.o.port : -1;
    }
    if (d.port <= 0) {
        *error = QStringLiteral("--http %1:%2: cannot listen there").arg(d.o.address).arg(d.o.port);
        return false;
    }
    d.thread = std::thread([this] { d_->server.listen_after_bind(); });
    return true;
}

// Works in a fixed order: flag and answers under the lock, then both notifications, then the
// server stop and join. The streams and waiting writes occupy workers, and the join would wait for
// them if they were not woken first. A second call, or one after a failed start(), finds no
// joinable thread and skips the join.
void Panel::stop()
{
    Impl& d = *d_;
    {
        std::lock_guard<std::mutex> lock(d.m);
        d.stopping = true;
        // Writes still open get 503 at once instead of sitting out the 20 s bound; those already
        // answered keep their real outcome.
        for (auto& w : d.waiting)
            if (!w.second.answered)
                w.second = Waiting{true, WriteAnswer{503, false, -1, QStringLiteral("the host is stopping")}};
    }
    d.changed.notify_all();
    d.answered.notify_all();
    if (d.thread.joinable()) {
        d.server.stop();
        d.thread.join();
    }
}

// Copies the loop's news into the shared state. All texts are built before the lock is taken and
// then swapped in, so HTTP threads are held up briefly, and the old strings are freed after the
// unlock.
void Panel::publish(const QVector<JournalEntry>& entries, const View& view)
{
    Impl& d = *d_;
    std::vector<TraceItem> items;
    int attempts = 0;
    // Entries with a note are no exchange and do not count. Counting first lets the loop below
    // skip the oldest: with 302 attempts the counter falls to 301 and 300, both skipped, and the
    // 300 from 299 down to 0 are copied, which makes 600 items.
    for (const JournalEntry& e : entries)
        attempts += e.note.isEmpty() ? 1 : 0;
    for (const JournalEntry& e : entries) {
        if (!e.note.isEmpty())
            continue;
        const Attempt& a = e.attempt;
        // Only what the trace keeps is copied.
        if (--attempts >= int(kTraceKept / 2))
            continue;
        TraceItem tx;
        tx.tUs = a.atUs;
        tx.linkUp = a.linkUp;
        tx.bytes = a.frame.toStdString();
        // Starts as a copy of the frame's item, then replaces what differs for the reply.
        TraceItem rx = tx;
        rx.tx = false;
        rx.tUs = a.endUs;
        rx.bytes = a.reply.toStdString();
        rx.replyLength = a.replyLength;
        rx.result = a.result;
        rx.attemptUs = a.attemptUs;
        items.push_back(std::move(tx));
        items.push_back(std::move(rx));
    }
    // Each variable's text anew when it changed, and all of them a few times
    // a second for the ages that /api/vars gives.
    const std::size_t n = qMin(view.vars().size(), d.vars.size());
    // True on the first call, after 250 ms, and also when the loop time has gone backwards, since
    // the difference would otherwise stay negative and hold the refresh back until time caught up.
    const bool all = d.allAtUs < 0 || view.nowUs() - d.allAtUs >= kAllEveryUs || view.nowUs() < d.allAtUs;
    if (all)
        d.allAtUs = view.nowUs();
    std::vector<std::pair<std::size_t, std::string>> texts;
    std::string ages = "[";
    for (std::size_t i = 0; i < n; ++i) {
        const VarView& v = view.vars()[i];
        if (all || v.changed)
            texts.emplace_back(i, compactJson(view.json(i)));
        // A negative age becomes null, so ages of 12, -1 and 340 give "[12,null,340]". The
        // position is the only link to the variable, so no slot may be left out.
        ages += (i ? "," : "") + (v.ageMs < 0 ? std::string("null") : std::to_string(v.ageMs));
    }
    ages += ']';
    std::string statsText = compactJson(view.stats());
    bool wake = view.anyChanged();
    {
        std::lock_guard<std::mutex> lock(d.m);
        // One step of seq covers all the changes of this call; the variables that changed are
        // stamped with it. Texts refreshed merely for their age get no new stamp, so the streams
        // do not send them as changes.
        if (view.anyChanged())
            ++d.seq;
        for (std::size_t i = 0; i < n; ++i)
            if (view.vars()[i].changed)
                d.varSeq[i] = d.seq;
        for (auto& t : texts)
            d.vars[t.first].swap(t.second);
        d.stats.swap(statsText);
        d.ages.swap(ages);
        if (view.linkUp() != d.linkUp) {
            d.linkUp = view.linkUp();
            ++d.linkSeq;
            ++d.seq;  // wakes the streams, which tell at once
            wake = true;
        }
        // Numbers are given under the lock, in order, and are not reused when old items drop off
        // the front, so a client can go on from the last number it saw.
        for (TraceItem& t : items) {
            t.seq = ++d.traceSeq;
            d.trace.push_back(std::move(t));
        }
        while (d.trace.size() > kTraceKept)
            d.trace.pop_front();
    }
    if (wake)
        d.changed.notify_all();
}

QVector<WriteRequest> Panel::takeWrites()
{
    // waiting is left alone here: the client's thread stays blocked until answerWrite() is called
    // with the request's id.
    std::lock_guard<std::mutex> lock(d_->m);
    return takeAll(&d_->requests);
}

// Called with the id from a WriteRequest. Each waiting client is woken and tests its own entry,
// since one condition variable serves them all.
void Panel::answerWrite(quint64 id, const WriteAnswer& answer)
{
    {
        std::lock_guard<std::mutex> lock(d_->m);
        auto it = d_->waiting.find(id);
        if (it == d_->waiting.end())
            return;  // its client gave up waiting
        it->second = Waiting{true, answer};
    }
    d_->answered.notify_all();
}

// Runs before routing. False means the refusal is already in res and the request must go no
// further.
bool Panel::Impl::admit(const httplib::Request& req, httplib::Response& res)
{
    // Another site's page must not reach the panel, also through a name
    // that resolves to this machine: the Host must be this one, an Origin
    // (sent with cross-origin and every POST) must be the panel's own.
    const std::string hostHeader = req.get_header_value("Host");
    const std::string host = hostPart(hostHeader);
    // Without a token the Host test stands guard. With one it is skipped, so the panel can be
    // reached under other names and the token decides; the Origin test below applies in both
    // cases.
    if (token.empty() && !loopbackName(host) && host != boundAddress) {
        sendError(res, 403, QStringLiteral("unexpected Host header"));
        return false;
    }
    if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + hostHeader) {
        sendError(res, 403, QStringLiteral("cross-origin requests are not served"));
        return false;
    }
    // Paths outside /api/, which are the page's own files, need no token. rfind(x, 0) == 0 tests
    // for a prefix.
    if (!token.empty() && req.path.rfind("/api/", 0) == 0) {
        const std::string auth = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        if (auth.rfind(prefix, 0) != 0 || !sameSecret(auth.substr(prefix.size()), token)) {
            res.set_header("WWW-Authenticate", "Bearer");
            sendError(res, 401, QStringLiteral("a token is needed (Authorization: Bearer ...)"));
            return false;
        }
    }
    return true;
}

void Panel::Impl::routes()
{
    // Handled ends the request with the response admit() wrote; Unhandled lets it go on to the
    // routes.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                               : httplib::Server::HandlerResponse::Handled;
    });
    // The body is filled only when empty, so the specific JSON errors from the handlers are kept
    // and only bare statuses from the server itself get a text.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            sendError(res, res.status, res.status == 404 ? QStringLiteral("not found") : res.status == 413 ? QStringLiteral("request too large") : QStringLiteral("request refused (%1)").arg(res.status));
    });
    auto asset = [](const httplib::Request& req, httplib::Response& res) {
        const PanelAsset* a = findPanelAsset(req.path.c_str());
        if (!a) {
            sendError(res, 404, QStringLiteral("not found"));
            return;
        }
        res.set_content(reinterpret_cast<const char*>(a->data), a->size, a->type);
    };
    server.Get("/", asset);
    // Lower-case letters in a single path segment: "/app.js" matches, "/lib/app.js" does not. A
    // new asset name with a digit or hyphen would need a wider pattern, besides its entry in the
    // asset table.
    server.Get(R"(/[a-z]+\.(js|css))", asset);
    server.Get("/api/info", [this](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, QJsonObject{{QStringLiteral("writes"), o.writes},
                                       {QStringLiteral("version"), QStringLiteral(XGT_VERSION)}});
    });
    // Joins the ready-made texts under one lock, so the answer shows the variables as one
    // publish() left them.
    server.Get("/api/vars", [this](const httplib::Request&, httplib::Response& res) {
        std::string body = "[";
        {
            std::lock_guard<std::mutex> lock(m);
            for (std::size_t i = 0; i < vars.size(); ++i) {
                if (i)
                    body += ',';
                body += vars[i];
            }
        }
        body += ']';
        res.set_content(body, "application/json");
    });
    server.Get("/api/stats", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        res.set_content(stats, "application/json");
    });
    server.Get("/api/trace", [this](const httplib::Request& req, httplib::Response& res) {
        qint64 since = 0;
        if (req.has_param("since")) {
            bool ok = false;
            since = QString::fromStdString(req.get_param_value("since")).toLongLong(&ok);
            if (!ok || since < 0) {
                sendError(res, 400, QStringLiteral("since: a sequence number, 0 or more"));
                return;
            }
        }
        res.set_content(traceSince(since), "application/json");
    });
    server.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { events(res); });
    server.Post("/api/write", [this](const httplib::Request& req, httplib::Response& res) { write(req, res); });
}

// Copies the matching items under the lock and decodes them after it, so that decoding does not
// hold up publish().
std::string Panel::Impl::traceSince(qint64 since)
{
    std::vector<TraceItem> items;
    {
        std::lock_guard<std::mutex> lock(m);
        for (const TraceItem& t : trace)
            if (t.seq > since)
                items.push_back(t);
    }
    // Drops from the front, keeping the newest items.
    if (items.size() > kTraceAnswer)
        items.erase(items.begin(), items.end() - kTraceAnswer);
    QJsonArray out;
    for (const TraceItem& t : items) {
        const QByteArray b = QByteArray::fromStdString(t.bytes);
        QString text;
        // When the link was down both halves of the attempt get a fixed text. Otherwise a reply
        // ends with its outcome, the time going from microseconds to milliseconds: 12500 shows as
        // "12.50 ms". An empty reply is not given to decodeReply().
        if (!t.linkUp)
            text = t.tx ? QStringLiteral("(link down, not sent)") : QStringLiteral("(nothing)");
        else if (t.tx)
            text = decodeFrame(b, o.relay);
        else
            text = (b.isEmpty() ? QStringLiteral("(nothing) ") : decodeReply(b, t.replyLength) + QLatin1Char(' ')) +
                   QStringLiteral("-> result %1 %2, %3 ms")
                       .arg(t.result)
                       .arg(resultName(t.result))
                       .arg(double(t.attemptUs) / 1000.0, 0, 'f', 2);
        out.append(traceJson(t.seq, t.tUs, t.tx, b, text));
    }
    return QJsonDocument(out).toJson(QJsonDocument::Compact).toStdString();
}

void Panel::Impl::events(httplib::Response& res)
{
    // Counts first and backs out if over the limit, so two requests arriving together cannot both
    // take the last place. An accepted stream gives its place back in the release callback at the
    // end, which httplib calls when the response is finished.
    if (streams.fetch_add(1) >= kMaxStreams) {
        streams.fetch_sub(1);
        sendError(res, 503, QStringLiteral("too many event streams"));
        return;
    }
    // What this one client has been sent so far. The default time points lie at the clock's epoch,
    // so statistics and ages are due in the first round.
    struct Cursor {
        quint64 seq = 0;
        std::chrono::steady_clock::time_point statsDue;
        std::chrono::steady_clock::time_point agesDue;
        quint64 linkSeq = 0;
        bool first = true;
    };
    // Shared ownership, because the provider runs after events() has returned. httplib calls it
    // again and again on the worker until it returns false.
    auto cursor = std::make_shared<Cursor>();
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor](std::size_t, httplib::DataSink& sink) {
            std::string out;
            {
                std::unique_lock<std::mutex> lock(m);
                // The first round answers at once; later ones at the next
                // change or when the statistics are due.
                changed.wait_until(lock, cursor->first ? std::chrono::steady_clock::now() : cursor->agesDue,
                                   [&] { return stopping || seq != cursor->seq; });
                if (stopping)
                    return false;
                // Sends the variables stamped after the cursor: with the cursor at 5 and stamps 5,
                // 6 and 7, the last two go out. The first round sends them all. A change of link
                // state alone also moves seq, and then the list stays empty and no vars event is
                // made.
                if (seq != cursor->seq || cursor->first) {
                    std::string list;
                    for (std::size_t i = 0; i < vars.size(); ++i) {
                        if (varSeq[i] <= cursor->seq && !cursor->first)
                            continue;
                        if (!list.empty())
                            list += ',';
                        list += vars[i];
                    }
                    cursor->seq = seq;
                    if (!list.empty())
                        out += "event: vars\ndata: [" + list + "]\n\n";
                }
                const auto now = std::chrono::steady_clock::now();
                // Normally once a second, but at once when the link's state has changed.
                if (cursor->first || now >= cursor->statsDue || cursor->linkSeq != linkSeq) {
                    cursor->linkSeq = linkSeq;
                    out += "event: stats\ndata: " + stats + "\n\n";
                    cursor->statsDue = now + std::chrono::seconds(1);
                }
                // A variable that keeps its value is still read: its age
                // comes a few times a second, apart from its changes.
                if (now >= cursor->agesDue) {
                    out += "event: ages\ndata: " + ages + "\n\n";
                    cursor->agesDue = now + std::chrono::milliseconds(250);
                }
                cursor->first = false;
            }
            // Written after the lock is released, so a slow client does not block publish(). An
            // empty round returns true and keeps the stream; a failed write returns false and ends
            // it.
            return out.empty() || sink.write(out.data(), out.size());
        },
        [this](bool) { streams.fetch_sub(1); });
}

// Checks the request, queues it and blocks this worker until the outcome arrives, so the client
// gets the result in the same response. The device is not touched on this thread.
void Panel::Impl::write(const httplib::Request& req, httplib::Response& res)
{
    auto refuse = [&res](int status, const QString& text) {
        sendJson(res, status, QJsonObject{{QStringLiteral("ok"), false},
                                          {QStringLiteral("result"), QJsonValue()},
                                          {QStringLiteral("error"), text}});
    };
    if (!o.writes) {
        refuse(403, QStringLiteral("writes are off (xgt-host --http-writes turns them on)"));
        return;
    }
    // JSON only: a form post from another page cannot send it without asking first.
    const std::string type = req.get_header_value("Content-Type");
    // A prefix test, so "application/json; charset=utf-8" is accepted as well.
    if (type.rfind("application/json", 0) != 0) {
        refuse(415, QStringLiteral("Content-Type: application/json expected"));
        return;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &pe);
    // For anything but an object this is empty and the two lookups give undefined values, so one
    // condition below can cover all malformed input.
    const QJsonObject obj = doc.object();
    const QJsonValue name = obj.value(QStringLiteral("name"));
    const QJsonValue values = obj.value(QStringLiteral("values"));
    if (pe.error != QJsonParseError::NoError || !doc.isObject() || !name.isString() || !values.isArray() ||
        values.toArray().isEmpty()) {
        refuse(400, QStringLiteral("expected {\"name\": NAME, \"values\": [V, ...]}"));
        return;
    }
    if (!names.count(utf8(name.toString()))) {
        refuse(404, QStringLiteral("no variable named '%1'").arg(name.toString().left(64)));
        return;
    }
    // Each value as --write takes it: a whole number, or its text.
    static const QRegularExpression number(QStringLiteral("^-?(0[xX][0-9a-fA-F]{1,8}|[0-9]{1,10})$"));
    QStringList texts;
    for (const QJsonValue& v : values.toArray()) {
        QString t;
        // A JSON number must be whole and below 1e9 in size: 3.0 becomes "3", 3.5 is refused.
        // Larger values go as text, so 4000000000 is refused as a number but passes as
        // "4000000000". Whether the value suits the variable is not tested here.
        if (v.isDouble() && v.toDouble() == double(qint64(v.toDouble())) && std::abs(v.toDouble()) < 1e9)
            t = QString::number(qint64(v.toDouble()));
        else if (v.isString() && number.match(v.toString()).hasMatch())
            t = v.toString();
        if (t.isEmpty()) {
            refuse(400, QStringLiteral("values: whole numbers, decimal or \"0x\" hex text"));
            return;
        }
        texts << t;
    }
    quint64 id = 0;
    {
        std::unique_lock<std::mutex> lock(m);
        // A request not yet taken counts in both containers, a taken one only in waiting. Four
        // untaken writes therefore reach the limit of 8, as do eight taken ones still without an
        // answer.
        if (stopping || requests.size() + waiting.size() >= kMaxPendingWrites) {
            lock.unlock();
            refuse(503, QStringLiteral("too many writes waiting"));
            return;
        }
        id = nextWrite++;
        // The text has the form of --write, such as NAME=1,2. Queue and waiting entry are made
        // under one hold of the lock, so an answer cannot arrive before there is an entry to
        // receive it; wait_for then releases the lock while it sleeps.
        requests.push_back(WriteRequest{id, name.toString() + QLatin1Char('=') + texts.join(QLatin1Char(','))});
        waiting[id] = Waiting{};
        const bool got = answered.wait_for(lock, kWriteBound, [&] { return waiting[id].answered; });
        const Waiting w = waiting[id];
        waiting.erase(id);
        // A request already taken can no longer be withdrawn, so 504 leaves open whether it was
        // made. Its late answer finds no entry and is dropped by answerWrite().
        if (!got) {
            // Not taken yet: it is not made at all.
            for (auto it = requests.begin(); it != requests.end(); ++it)
                if (it->id == id) {
                    requests.erase(it);
                    break;
                }
            lock.unlock();
            refuse(504, QStringLiteral("no outcome in time"));
            return;
        }
        lock.unlock();
        // A negative result, such as the -1 that stop() sets, is given as null, and error is null
        // on success.
        sendJson(res, w.answer.status,
                 QJsonObject{{QStringLiteral("ok"), w.answer.ok},
                             {QStringLiteral("result"), w.answer.result < 0 ? QJsonValue() : QJsonValue(w.answer.result)},
                             {QStringLiteral("error"), w.answer.ok ? QJsonValue() : QJsonValue(w.answer.error)}});
    }
}

}  // namespace host
