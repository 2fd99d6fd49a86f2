// libmosquitto is used from the gateway's thread only: it connects, runs the
// client's network loop with a poll of its own (so that the main thread can
// wake it through an eventfd), publishes and reconnects with back-off. The
// main thread and that thread share only the queue below, behind one mutex.
#include "host/gateway/gateway.h"

#include <mosquitto.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QHostInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace host {
namespace {

constexpr int kKeepAliveS = 30;
constexpr int kMaxPayload = 4096;         // a write of 127 words fits with room
constexpr std::size_t kMaxPendingWrites = 32;
constexpr std::size_t kMaxResults = 64;   // answers waiting to be sent
constexpr int kMaxInflight = 64;          // messages handed to libmosquitto, not yet sent
// The wait between connection attempts doubles from this value to the next one: 1, 2, 4, 8, 16,
// then 30 seconds.
constexpr int kFirstBackoffMs = 1000;
constexpr int kMaxBackoffMs = 30000;
constexpr int kConnectBoundMs = 10000;    // no CONNACK by then: try again
constexpr int kStopBoundMs = 2000;        // for "offline" to reach the broker

using Clock = std::chrono::steady_clock;

const QRegularExpression& nameLevel()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.\\-]{1,64}$"));
    return re;
}

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

// Turns a payload into the order text NAME=V1,V2,...: "[1, 2]" for variable a gives a=1,2. When
// the payload is not understood it returns false with *error set and *order untouched. Only the
// form is checked; whether a value fits the variable is not decided here.
bool mqttWriteOrder(const QString& name, bool bit, const QByteArray& payload, QString* order,
                    QString* error)
{
    const QByteArray text = payload.trimmed();
    QStringList values;
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]{1,10}$"));
    if (text.isEmpty()) {
        *error = QStringLiteral("empty payload");
        return false;
    }
    if (text.startsWith('[')) {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isArray() || doc.array().isEmpty()) {
            *error = QStringLiteral("expected a JSON array of whole numbers");
            return false;
        }
        for (const QJsonValue& v : doc.array()) {
            // An element that is no number becomes NaN, which equals nothing and so fails the
            // floor test as well. Fractions and sizes over 1e9 are refused, so the cast to qint64
            // below is exact.
            const double d = v.toDouble(std::nan(""));
            if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 1e9) {
                *error = QStringLiteral("expected a JSON array of whole numbers");
                return false;
            }
            values << QString::number(qint64(d));
        }
    } else {
        const QString t = QString::fromUtf8(text);
        const QString lower = t.toLower();
        // The words count only for a bit variable and only as a bare payload: inside an array,
        // true is a JSON boolean and no number, and is refused.
        if (bit && (lower == QLatin1String("true") || lower == QLatin1String("on")))
            values << QStringLiteral("1");
        else if (bit && (lower == QLatin1String("false") || lower == QLatin1String("off")))
            values << QStringLiteral("0");
        else if (integer.match(t).hasMatch())
            values << t;
        else {
            *error = bit ? QStringLiteral("expected 0, 1, true, false, ON, OFF or a JSON array")
                         : QStringLiteral("expected a decimal whole number or a JSON array");
            return false;
        }
    }
    *order = name + QLatin1Char('=') + values.join(QLatin1Char(','));
    return true;
}

// The state is split by who may touch it: the fields behind m, the main thread's own and the
// gateway thread's own, these last two without a lock. The options, names and topics are set
// before the thread begins and are only read after that.
struct Gateway::Impl {
    GatewayOptions o;
    std::string prefix;
    std::string password;
    std::string clientId;
    std::string where;        // "host:port", for the notes
    // name -> bit variable, for the writes.
    std::unordered_map<std::string, bool> vars;
    std::vector<std::string> varTopics;

    // Shared with the gateway thread, behind m.
    std::mutex m;
    // Makes run() leave at the top of its next round, whatever is still queued, so stop() sets it
    // only after its wait.
    bool stopping = false;
    bool connected = false;
    struct Pending {
        std::string payload;
        bool retain = true;
    };
    std::unordered_map<std::string, Pending> pending;  // topic -> its newest message
    // Holds exactly the keys of pending, each once. publishSome() and onConnect() use a lookup's
    // result without testing it, so the two containers must change together.
    std::deque<std::string> order;                     // topics in pending, oldest first
    std::map<std::string, std::string> retained;       // every retained topic's latest
    std::size_t results = 0;                           // result topics in pending
    std::deque<WriteRequest> requests;
    std::map<quint64, std::string> writing;            // id -> variable name
    quint64 nextWrite = 1;
    QVector<std::pair<Level, QString>> notes;
    long long published = 0;
    long long dropped = 0;
    long long writes = 0;
    long long connects = 0;
    int inflight = 0;
    std::condition_variable idle;                      // nothing left to send, or stopped

    int wake = -1;                                     // eventfd
    std::thread thread;

    // Main thread only.
    std::vector<qint64> lastOkUs;
    bool told = false;        // every variable once, at the first round
    bool linkKnown = false;
    bool linkUp = false;
    Clock::time_point statsDue;
    Clock::time_point intervalDue;

    // Gateway thread only.
    mosquitto* mosq = nullptr;
    bool sessionUp = false;
    bool tried = false;
    // The last connection failure noted, so that the same reason is not told again at each
    // attempt; cleared by a successful connection.
    QString lastProblem;

    void enqueue(const std::string& topic, std::string payload, bool retain);  // under m
    void poke();
    void note(Level level, const QString& text);                               // under m
    void run();
    void publishSome();
    void onConnect(int rc);
    void onDisconnect(int rc);
    void onMessage(const mosquitto_message* msg);
    void answer(const std::string& name, bool ok, int result, const QString& error);  // under m
};

void Gateway::Impl::enqueue(const std::string& topic, std::string payload, bool retain)
{
    // Kept apart from the queue: a message leaves pending when it is sent, but its text is needed
    // again after a reconnect.
    if (retain)
        retained[topic] = payload;
    auto it = pending.find(topic);
    if (it != pending.end()) {
        // A newer value replaces the one still waiting, so a slow broker gets the latest state and
        // not a backlog.
        it->second.payload.swap(payload);  // keeps its place in the order
        return;
    }
    if (!retain) {
        // Refusals are answered under names taken from incoming messages, so results need a limit
        // of their own. Retained topics are bounded already: the variables, link, stats and
        // status.
        if (results >= kMaxResults) {
            ++dropped;
            return;
        }
        ++results;
    }
    pending.emplace(topic, Pending{std::move(payload), retain});
    order.push_back(topic);
}

void Gateway::Impl::poke()
{
    // An eventfd adds up what is written to it, so several pokes before the thread wakes make one
    // wake-up. This takes no lock and may be called with m held.
    const uint64_t one = 1;
    if (wake >= 0 && ::write(wake, &one, sizeof one) < 0) {
        // Already due to wake: the counter is not full in practice.
    }
}

void Gateway::Impl::note(Level level, const QString& text)
{
    if (notes.size() < 64)
        notes.append({level, QStringLiteral("mqtt: ") + text});
}

void Gateway::Impl::answer(const std::string& name, bool ok, int result, const QString& error)
{
    // A negative result means there is none and becomes null, as does the error of a successful
    // write; the three keys are present either way.
    QJsonObject a{{QStringLiteral("ok"), ok},
                  {QStringLiteral("result"), result < 0 ? QJsonValue() : QJsonValue(result)},
                  {QStringLiteral("error"), ok ? QJsonValue() : QJsonValue(error)}};
    // Not retained, since it answers one message. The topic has a level more than
    // PREFIX/vars/+/set, so the gateway's own subscription does not bring it back.
    enqueue(prefix + "/vars/" + name + "/set/result", compactJson(a), false);
}

Gateway::Gateway(const Board& board, GatewayOptions options) : d_(new Impl)
{
    Impl& d = *d_;
    d.o = std::move(options);
    d.prefix = utf8(d.o.prefix);
    for (const VarState& s : board.vars()) {
        d.vars.emplace(utf8(s.var.name), s.var.isBit());
        // Topics keep the order of board.vars(); publish() pairs entry i here with entry i of the
        // view.
        d.varTopics.push_back(d.prefix + "/vars/" + utf8(s.var.name));
    }
    d.lastOkUs.resize(d.varTopics.size(), -1);
    // Port 0 means the usual one: 8883 with a CA file, which also turns TLS on, else 1883.
    if (d.o.port == 0)
        d.o.port = d.o.caFile.isEmpty() ? 1883 : 8883;
    // An IPv6 address gets brackets to set its colons apart from the port's: ::1 becomes
    // [::1]:1883. This is for the notes only; the connection uses o.host as given.
    const QString h = d.o.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + d.o.host + QLatin1Char(']')
                                                         : d.o.host;
    d.where = utf8(QStringLiteral("%1:%2").arg(h).arg(d.o.port));
    // A broker drops a connected client when another one arrives with the same id, so the default
    // is built from host name and process id.
    d.clientId = utf8(d.o.clientId.isEmpty()
                          ? QStringLiteral("xgt-host-%1-%2").arg(QHostInfo::localHostName()).arg(getpid())
                          : d.o.clientId);
}

Gateway::~Gateway() { stop(); }

bool Gateway::start(QString* error)
{
    Impl& d = *d_;
    if (!d.o.passwordFile.isEmpty()) {
        QFile f(d.o.passwordFile);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("--mqtt-password-file %1: %2").arg(d.o.passwordFile, f.errorString());
            return false;
        }
        // The first line, as a password file holds it; nothing of it is shown.
        QByteArray line = f.read(4097);
        // The read above takes one byte more than the limit: 4096 bytes and their newline just
        // fit, while a longer line shows up as 4097 bytes with no newline among them.
        const int nl = line.indexOf('\n');
        if (nl >= 0)
            line.truncate(nl);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.size() > 4096) {
            *error = QStringLiteral("--mqtt-password-file %1: one line of 1..4096 bytes expected")
                         .arg(d.o.passwordFile);
            return false;
        }
        d.password = line.toStdString();
    }
    if (!d.o.caFile.isEmpty() && !QFile::exists(d.o.caFile)) {
        *error = QStringLiteral("--mqtt-ca %1: no such file").arg(d.o.caFile);
        return false;
    }
    // This is set-up for the whole process and comes before the other libmosquitto calls; the flag
    // keeps a second gateway from repeating it.
    static std::once_flag libInit;
    std::call_once(libInit, [] { mosquitto_lib_init(); });
    // The last argument comes back as obj in the callbacks, which is how they find this Impl. true
    // asks for a clean session: the broker keeps no subscription between connections, so
    // onConnect() subscribes each time.
    d.mosq = mosquitto_new(d.clientId.c_str(), true, &d);
    if (!d.mosq) {
        *error = QStringLiteral("--mqtt: cannot make a client (client id '%1')").arg(d.o.clientId);
        return false;
    }
    const std::string status = d.prefix + "/status";
    // The will must be set before connecting. The broker publishes it when the connection ends
    // without a DISCONNECT. 7 is the length of "offline" without its closing zero.
    int rc = mosquitto_will_set(d.mosq, status.c_str(), 7, "offline", d.o.qos, true);
    if (rc == MOSQ_ERR_SUCCESS && !d.o.user.isEmpty())
        rc = mosquitto_username_pw_set(d.mosq, utf8(d.o.user).c_str(),
                                       d.password.empty() ? nullptr : d.password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && !d.o.caFile.isEmpty())
        rc = mosquitto_tls_set(d.mosq, QFile::encodeName(d.o.caFile).constData(), nullptr, nullptr,
                               nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("--mqtt: %1").arg(QString::fromUtf8(mosquitto_strerror(rc)));
        mosquitto_destroy(d.mosq);
        d.mosq = nullptr;
        return false;
    }
    mosquitto_int_option(d.mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_max_inflight_messages_set(d.mosq, kMaxInflight);
    // The callbacks run inside libmosquitto calls made by the gateway thread, and they take m.
    // That thread must therefore not hold m while it calls the library, or it would lock itself
    // out.
    mosquitto_connect_callback_set(d.mosq, [](mosquitto*, void* obj, int rc) {
        static_cast<Impl*>(obj)->onConnect(rc);
    });
    mosquitto_disconnect_callback_set(d.mosq, [](mosquitto*, void* obj, int rc) {
        static_cast<Impl*>(obj)->onDisconnect(rc);
    });
    mosquitto_publish_callback_set(d.mosq, [](mosquitto*, void* obj, int) {
        Impl& d = *static_cast<Impl*>(obj);
        std::lock_guard<std::mutex> lock(d.m);
        // Kept from going below zero: onConnect() and onDisconnect() reset the count, and a
        // callback may still come for a message handed over before that.
        d.inflight = std::max(0, d.inflight - 1);
        ++d.published;
        if (d.order.empty() && d.inflight == 0)
            d.idle.notify_all();
    });
    mosquitto_message_callback_set(d.mosq, [](mosquitto*, void* obj, const mosquitto_message* msg) {
        static_cast<Impl*>(obj)->onMessage(msg);
    });
    // Non-blocking, so that neither poke() nor the read in run() can hang on it.
    d.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d.wake < 0) {
        *error = QStringLiteral("--mqtt: eventfd failed");
        mosquitto_destroy(d.mosq);
        d.mosq = nullptr;
        return false;
    }
    d.statsDue = Clock::now();
    d.intervalDue = Clock::now() + std::chrono::milliseconds(qint64(d.o.intervalS * 1000));
    // Started last: from here on the client belongs to the new thread, and what was set above
    // needed no lock.
    d.thread = std::thread([this] { d_->run(); });
    return true;
}

void Gateway::stop()
{
    Impl& d = *d_;
    // Never started, or stopped before; this lets the destructor call stop() again after an
    // explicit one.
    if (!d.thread.joinable())
        return;
    {
        std::unique_lock<std::mutex> lock(d.m);
        if (d.connected) {
            // What is queued goes first, "offline" last; a broker that is
            // slow to take it does not hold the stop for long.
            d.enqueue(d.prefix + "/status", "offline", true);
            d.poke();
            // The wait releases m, which the gateway thread needs to empty the queue. A lost
            // connection ends the wait too, since nothing more can go out.
            d.idle.wait_for(lock, std::chrono::milliseconds(kStopBoundMs),
                            [&] { return !d.connected || (d.order.empty() && d.inflight == 0); });
        }
        d.stopping = true;
    }
    d.poke();
    // The eventfd may be closed only after the join, because run() polls it until it returns.
    d.thread.join();
    ::close(d.wake);
    d.wake = -1;
}

// One round leaves if stopping, connects if that is due, hands over queued messages, sleeps in
// poll and then lets libmosquitto read, write and keep the connection alive.
void Gateway::Impl::run()
{
    auto backoffMs = kFirstBackoffMs;
    Clock::time_point nextAttempt = Clock::now();
    Clock::time_point connectBound{};
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (stopping)
                break;
        }
        const auto now = Clock::now();
        // A connect that hangs is given up at its bound: a reconnect closes
        // the socket before it starts again.
        const bool waiting = mosquitto_socket(mosq) >= 0 && now < connectBound;
        if (!sessionUp && !waiting && now >= nextAttempt) {
            // The first call gives host, port and keep-alive, which a reconnect uses again.
            // Success here means only that the attempt is under way; the broker's answer arrives
            // in onConnect().
            const int rc = tried ? mosquitto_reconnect_async(mosq)
                                 : mosquitto_connect_async(mosq, utf8(o.host).c_str(), o.port, kKeepAliveS);
            tried = true;
            connectBound = now + std::chrono::milliseconds(kConnectBoundMs);
            // Counted from the start of this attempt. After a session that outlasted it, this time
            // is already past and the first reconnect starts at once.
            nextAttempt = now + std::chrono::milliseconds(backoffMs);
            backoffMs = std::min(kMaxBackoffMs, backoffMs * 2);
            if (rc != MOSQ_ERR_SUCCESS) {
                const QString problem = QString::fromUtf8(rc == MOSQ_ERR_ERRNO ? strerror(errno)
                                                                               : mosquitto_strerror(rc));
                if (problem != lastProblem) {
                    lastProblem = problem;
                    std::lock_guard<std::mutex> lock(m);
                    note(Level::Warn, QStringLiteral("cannot reach the broker at %1 (%2); trying again")
                                          .arg(QString::fromStdString(where), problem));
                }
            }
        }
        if (sessionUp) {
            // Reset by an accepted session and not by an open socket, so a broker that takes the
            // connection and then refuses it still meets growing waits.
            backoffMs = kFirstBackoffMs;
            publishSome();
        }

        pollfd fds[2] = {{wake, POLLIN, 0}, {mosquitto_socket(mosq), POLLIN, 0}};
        const bool haveSocket = fds[1].fd >= 0;
        // POLLOUT is asked for only with output waiting; an idle socket is nearly always writable,
        // and poll would then return at once in each round.
        if (haveSocket && mosquitto_want_write(mosq))
            fds[1].events |= POLLOUT;
        // With a socket, this bounds the sleep so that keep-alive and connectBound are looked at
        // on a quiet line too. Without one, the sleep ends earlier if the next attempt is due
        // sooner.
        int timeoutMs = 250;
        if (!haveSocket)
            timeoutMs = int(std::max<qint64>(
                0, std::min<qint64>(timeoutMs, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   nextAttempt - Clock::now())
                                                   .count())));
        ::poll(fds, haveSocket ? 2 : 1, timeoutMs);
        if (fds[0].revents & POLLIN) {
            // Reading sets the counter back to zero; left unread, it would keep poll from
            // sleeping.
            uint64_t n = 0;
            if (::read(wake, &n, sizeof n) < 0) {
                // Nothing to read: woken by another.
            }
        }
        if (mosquitto_socket(mosq) >= 0) {
            // Timeout 0, as poll has done the waiting. It is called whether or not the socket was
            // ready, because it also does the keep-alive.
            const int rc = mosquitto_loop(mosq, 0, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                // The disconnect callback may have run inside the loop already; sessionUp is false
                // by then and the second call does nothing.
                onDisconnect(rc);
                connectBound = Clock::now();  // the next attempt starts afresh
            }
        }
    }
    // A DISCONNECT makes the broker discard the will, which is why stop() queues "offline" itself.
    // The one loop call gives the packet a chance to go out.
    if (mosquitto_socket(mosq) >= 0) {
        mosquitto_disconnect(mosq);
        mosquitto_loop(mosq, 0, 1);
    }
    mosquitto_destroy(mosq);
    mosq = nullptr;
}

// Hands over messages, oldest topic first, until the queue is empty, the limit in flight is
// reached or the connection is gone. What stays behind is taken up in a later round of run().
void Gateway::Impl::publishSome()
{
    for (;;) {
        std::string topic;
        Pending p;
        {
            std::lock_guard<std::mutex> lock(m);
            if (order.empty() || inflight >= kMaxInflight || !connected)
                return;
            topic.swap(order.front());
            order.pop_front();
            auto it = pending.find(topic);
            p = std::move(it->second);
            pending.erase(it);
            if (!p.retain)
                --results;
            // Counted before the call, and m is released for it: the publish callback takes m and
            // counts down, and it can run before mosquitto_publish() returns.
            ++inflight;
        }
        const int rc = mosquitto_publish(mosq, nullptr, topic.c_str(), int(p.payload.size()),
                                         p.payload.data(), o.qos, p.retain);
        if (rc != MOSQ_ERR_SUCCESS) {
            std::lock_guard<std::mutex> lock(m);
            --inflight;
            ++dropped;  // a retained one goes again with everything on reconnect
        }
    }
}

void Gateway::Impl::onConnect(int rc)
{
    if (rc != 0) {
        const QString problem = QString::fromUtf8(mosquitto_connack_string(rc));
        if (problem != lastProblem) {
            lastProblem = problem;
            std::lock_guard<std::mutex> lock(m);
            note(Level::Warn, QStringLiteral("the broker at %1 refused the connection (%2); trying again")
                                  .arg(QString::fromStdString(where), problem));
        }
        return;
    }
    sessionUp = true;
    lastProblem.clear();
    const std::string sets = prefix + "/vars/+/set";
    mosquitto_subscribe(mosq, nullptr, sets.c_str(), o.qos);
    std::lock_guard<std::mutex> lock(m);
    connected = true;
    inflight = 0;
    ++connects;
    note(Level::Info, QStringLiteral("connected to %1 as %2%3")
                          .arg(QString::fromStdString(where), QString::fromStdString(clientId),
                               o.caFile.isEmpty() ? QString() : QStringLiteral(" (TLS)")));
    // Everything again: the broker may have lost its retained messages,
    // and none was sent while it was away.
    // "online" first; answers not yet sent keep their places.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&](const std::string& t) {
                                   // Retained entries leave the queue here and come back below
                                   // from the retained map, which holds the same newest text.
                                   // Erasing from pending in the same step keeps it matched to the
                                   // order.
                                   auto it = pending.find(t);
                                   if (!it->second.retain)
                                       return false;
                                   pending.erase(it);
                                   return true;
                               }),
                order.end());
    enqueue(prefix + "/status", "online", true);
    // enqueue() has put "online" at the back, its older entry being gone by now; the rotation
    // brings that one element to the front.
    std::rotate(order.begin(), order.end() - 1, order.end());
    for (const auto& r : retained)
        if (!pending.count(r.first)) {
            // The texts are in the retained map already, so they go straight into the queue. The
            // test above skips the status message just queued.
            pending.emplace(r.first, Pending{r.second, true});
            order.push_back(r.first);
        }
}

void Gateway::Impl::onDisconnect(int rc)
{
    if (!sessionUp)
        return;
    sessionUp = false;
    std::lock_guard<std::mutex> lock(m);
    connected = false;
    inflight = 0;
    // Frees a stop() that is waiting for the queue to empty.
    idle.notify_all();
    if (!stopping)
        note(Level::Warn, QStringLiteral("lost the broker at %1 (%2); reconnecting")
                              .arg(QString::fromStdString(where),
                                   QString::fromUtf8(rc == MOSQ_ERR_ERRNO ? strerror(errno) : mosquitto_strerror(rc))));
}

void Gateway::Impl::onMessage(const mosquitto_message* msg)
{
    // PREFIX/vars/NAME/set, and nothing else: the subscription has one level.
    const std::string topic = msg->topic ? msg->topic : "";
    const std::string head = prefix + "/vars/";
    const std::string tail = "/set";
    // The length test comes first because head and tail may overlap: with prefix p they have 7 and
    // 4 characters, and p/vars/set, with only 10, matches both. The name's length would then wrap
    // around below zero.
    if (topic.size() <= head.size() + tail.size() || topic.compare(0, head.size(), head) != 0 ||
        topic.compare(topic.size() - tail.size(), tail.size(), tail) != 0)
        return;
    const std::string name = topic.substr(head.size(), topic.size() - head.size() - tail.size());
    const QString qname = QString::fromStdString(name);
    std::lock_guard<std::mutex> lock(m);
    if (!nameLevel().match(qname).hasMatch())
        return;  // no variable has such a name, and it is not echoed back
    // The copy ends one byte over the limit, however long the message is.
    const QByteArray payload(static_cast<const char*>(msg->payload), std::clamp(msg->payloadlen, 0, kMaxPayload + 1));
    auto refuse = [&](const QString& why) {
        answer(name, false, -1, why);
        poke();
    };
    // A retained write would be made again by every reconnect.
    if (msg->retain)
        return refuse(QStringLiteral("retained writes are not made (publish it without retain)"));
    if (!o.writes)
        return refuse(QStringLiteral("writes are off (xgt-host --mqtt-writes turns them on)"));
    const auto var = vars.find(name);
    if (var == vars.end())
        return refuse(QStringLiteral("no variable named '%1'").arg(qname));
    if (msg->payloadlen > kMaxPayload)
        return refuse(QStringLiteral("payload over %1 bytes").arg(kMaxPayload));
    QString order, error;
    if (!mqttWriteOrder(qname, var->second, payload, &order, &error))
        return refuse(error);
    if (requests.size() + writing.size() >= kMaxPendingWrites)
        return refuse(QStringLiteral("too many writes waiting"));
    // The write is only queued here: takeWrites() hands it to the main thread, and the id leads
    // the answer back to the name.
    const quint64 id = nextWrite++;
    requests.push_back(WriteRequest{id, order});
    writing[id] = name;
}

// The texts are built before m is taken, so the gateway thread is held up only while they are
// queued.
void Gateway::publish(const View& view, qint64 wallMs)
{
    Impl& d = *d_;
    const auto now = Clock::now();
    // The first call counts as an interval, so each variable goes out once even if it has not
    // changed or was never read.
    const bool interval = (d.o.intervalS > 0 && now >= d.intervalDue) || !d.told;
    d.told = true;
    if (interval)
        d.intervalDue = now + std::chrono::milliseconds(qint64(d.o.intervalS * 1000));
    std::vector<std::pair<std::size_t, std::string>> out;
    const std::size_t n = std::min(view.vars().size(), d.varTopics.size());
    for (std::size_t i = 0; i < n; ++i) {
        const VarView& v = view.vars()[i];
        // A different time of the last good read means a new read, even when the value is the
        // same.
        const bool read = d.o.everyRead && v.lastOkUs != d.lastOkUs[i];
        if (!interval && !read && !v.changed)
            continue;
        d.lastOkUs[i] = v.lastOkUs;
        QJsonObject o = view.json(i);
        // Wall time of the last good read, worked out from its age: wallMs 1000000 and an age of
        // 250000 microseconds give 999750. It is null when there was no good read.
        o.insert(QStringLiteral("ts"), v.lastOkUs < 0 ? QJsonValue()
                                                      : QJsonValue(double(wallMs - (view.nowUs() - v.lastOkUs) / 1000)));
        out.emplace_back(i, compactJson(o));
    }
    const bool linkChanged = !d.linkKnown || view.linkUp() != d.linkUp;
    d.linkKnown = true;
    d.linkUp = view.linkUp();
    const bool stats = now >= d.statsDue || linkChanged;
    std::string statsText;
    if (stats) {
        d.statsDue = now + std::chrono::milliseconds(d.o.statsEveryMs);
        QJsonObject s = view.stats();
        s.insert(QStringLiteral("ts"), double(wallMs));
        statsText = compactJson(s);
    }
    if (out.empty() && !linkChanged && !interval && !stats)
        return;
    {
        std::lock_guard<std::mutex> lock(d.m);
        if (linkChanged || interval)
            d.enqueue(d.prefix + "/link", d.linkUp ? "up" : "down", true);
        for (auto& v : out)
            d.enqueue(d.varTopics[v.first], std::move(v.second), true);
        if (stats)
            d.enqueue(d.prefix + "/stats", std::move(statsText), true);
    }
    d.poke();
}

QVector<WriteRequest> Gateway::takeWrites()
{
    std::lock_guard<std::mutex> lock(d_->m);
    return takeAll(&d_->requests);
}

void Gateway::answerWrite(quint64 id, const WriteAnswer& answer)
{
    Impl& d = *d_;
    {
        std::lock_guard<std::mutex> lock(d.m);
        auto it = d.writing.find(id);
        // An id that is unknown or already answered is ignored, so a write gets at most one answer
        // from here.
        if (it == d.writing.end())
            return;
        d.answer(it->second, answer.ok, answer.result, answer.error);
        d.writing.erase(it);
        ++d.writes;
    }
    d.poke();
}

QVector<std::pair<Level, QString>> Gateway::takeNotes()
{
    std::lock_guard<std::mutex> lock(d_->m);
    QVector<std::pair<Level, QString>> out;
    // The swap empties the list, so each note is handed out once and note() has room for new ones.
    out.swap(d_->notes);
    return out;
}

// "Not sent" counts failed hand-overs and results over the limit, but not values replaced while
// they waited. Refusals made in onMessage() are not among the writes answered.
QString Gateway::summary() const
{
    std::lock_guard<std::mutex> lock(d_->m);
    return QStringLiteral("mqtt: %1 messages published, %2 not sent, %3 writes answered, connected %4 %5")
        .arg(d_->published)
        .arg(d_->dropped)
        .arg(d_->writes)
        .arg(d_->connects)
        .arg(d_->connects == 1 ? QStringLiteral("time") : QStringLiteral("times"));
}

}  // namespace host
