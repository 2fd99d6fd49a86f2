// The MQTT gateway against a real broker (Debian's mosquitto, started on a
// loopback port picked here and stopped by its pid) and a real client
// (libmosquitto): retained values equal the simulator's memory, a write
// round trip, bad payloads refused with nothing written, the last will, a
// broker that goes away and comes back, TLS with a login.
#include <gtest/gtest.h>

#include <mosquitto.h>

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "host/gateway/gateway.h"
#include "tests/support/programs.h"

namespace {

using testprograms::Program;

const QString kHost = QStringLiteral(XGT_HOST);
const QString kBroker = QStringLiteral(XGT_MOSQUITTO);
const QString kSim = QStringLiteral(XGT_SIM);
constexpr int kBoundMs = 20000;  // for what must come; the bound is not the point

// Port 0 lets the system pick a free one. The server closes when it goes out of scope, which
// leaves the port for the broker to bind.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// mosquitto on 127.0.0.1:port with the given extra configuration lines.
class Broker {
public:
    // Writes the configuration, starts the broker and blocks until it answers or the tries run
    // out. It does not fail by itself: up stays false, and the caller has to look.
    Broker(const QString& tag, const QString& dir, int port, const QStringList& extra = {})
        : port(port)
    {
        // The port in the name keeps brokers on different ports apart. One started again on the
        // same port writes its file anew.
        const QString conf = dir + QStringLiteral("/mosquitto-%1.conf").arg(port);
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        // Started as root, mosquitto becomes this user before it reads the
        // key and password files, which only their owner may read.
        const passwd* me = getpwuid(getuid());
        f.write(QStringLiteral("listener %1 127.0.0.1\npersistence false\nuser %2\n")
                    .arg(port)
                    .arg(QString::fromLocal8Bit(me ? me->pw_name : "mosquitto"))
                    .toUtf8());
        // Only a broker without extra lines is opened to everyone; a caller that passes some sets
        // the login rules itself.
        if (extra.isEmpty())
            f.write("allow_anonymous true\n");
        for (const QString& line : extra)
            f.write(line.toUtf8() + '\n');
        // Closed before the start, so that the buffered lines are on disk when the broker reads
        // them.
        f.close();
        p.reset(new Program(tag, kBroker, {"-c", conf}));
        // Up when it takes a connection.
        for (int i = 0; i < 200; ++i) {
            // A refused connection returns at once, so 200 rounds wait at least 200 * 25 ms = 5 s.
            // If each attempt also uses up its 100 ms, it is about 25 s.
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (s.waitForConnected(100)) {
                up = true;
                break;
            }
            QThread::msleep(25);
        }
    }
    // Ends the process but keeps the Program object, so its output can still be read. TearDown
    // calls this for every broker, also for one that a test has stopped already.
    void stop() { p->end(); }

    int port;
    bool up = false;
    std::unique_ptr<Program> p;
};

struct Message {
    std::string topic;
    QByteArray payload;
    bool retain = false;
    // A payload that is no JSON object, such as "online", gives an empty object. Lookups in it
    // yield undefined values, so predicates can call this on any message.
    QJsonObject json() const { return QJsonDocument::fromJson(payload).object(); }
};

// A subscriber and publisher on libmosquitto's own thread.
class Client {
public:
    // setUp runs before the connection is made, because TLS and login settings have to be in place
    // by then. A null setUp leaves a plain, anonymous client.
    explicit Client(int port, const std::function<void(mosquitto*)>& setUp = {})
    {
        static std::once_flag init;
        std::call_once(init, [] { mosquitto_lib_init(); });
        // Without an id the library makes one up, which needs the clean session asked for here.
        // this comes back as obj in the callback, so the Client must stay at its address.
        m_ = mosquitto_new(nullptr, true, this);
        if (setUp)
            setUp(m_);
        // Set before the network thread starts, so no message is missed. It runs on that thread,
        // hence the lock, and it copies topic and payload because the library frees the message
        // when the callback returns.
        mosquitto_message_callback_set(m_, [](mosquitto*, void* obj, const mosquitto_message* msg) {
            auto* c = static_cast<Client*>(obj);
            std::lock_guard<std::mutex> lock(c->mutex_);
            c->messages_.push_back(Message{msg->topic, QByteArray(static_cast<const char*>(msg->payload), msg->payloadlen),
                                           msg->retain});
            c->cv_.notify_all();
        });
        // True means that the socket was opened and the thread started. The broker's answer to the
        // login comes later, on that thread.
        connected = mosquitto_connect(m_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
                    mosquitto_loop_start(m_) == MOSQ_ERR_SUCCESS;
    }
    ~Client()
    {
        // The thread is stopped before the handle is destroyed and the members go, so no callback
        // can reach a Client that is half gone.
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, true);
        mosquitto_destroy(m_);
    }
    // Quality of service 1. The broker answers a new subscription with the retained messages that
    // match, then sends live ones.
    void subscribe(const char* pattern) { mosquitto_subscribe(m_, nullptr, pattern, 1); }
    void publish(const std::string& topic, const QByteArray& payload, bool retain = false)
    {
        // An empty payload with retain set deletes the message the broker keeps for that topic.
        mosquitto_publish(m_, nullptr, topic.c_str(), payload.size(), payload.constData(), 1, retain);
    }
    // The first message (from the start, or after `from`) that pred takes.
    bool waitFor(const std::function<bool(const Message&)>& pred, Message* found = nullptr,
                 std::size_t from = 0, int boundMs = kBoundMs)
    {
        // Messages that came before the call count too, as the whole range is searched first and
        // again after each arrival. pred runs with the mutex held, so it must not call count() or
        // messages(), which would deadlock.
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(boundMs), [&] {
            for (std::size_t i = from; i < messages_.size(); ++i)
                if (pred(messages_[i])) {
                    // Written only on a match; after a timeout the caller's Message is as it was.
                    if (found)
                        *found = messages_[i];
                    return true;
                }
            return false;
        });
    }
    // Serves as a bookmark: taken before an action and passed to waitFor() as from, it keeps older
    // messages from passing for the action's effect.
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_.size();
    }
    // A copy, so the caller can go through it while the network thread goes on adding.
    std::vector<Message> messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    bool connected = false;

private:
    mosquitto* m_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Message> messages_;
};

auto onTopic(const std::string& topic)
{
    // Captured by value: the predicate outlives the temporary string that a literal argument
    // creates.
    return [topic](const Message& m) { return m.topic == topic; };
}

// The array must match in length and order, and the quality must be good. A variable with the
// right numbers but bad quality does not match.
auto valuesOn(const std::string& topic, const QJsonArray& values)
{
    return [topic, values](const Message& m) {
        return m.topic == topic && m.json().value("values").toArray() == values &&
               m.json().value("quality").toString() == "good";
    };
}

// Each test has its own directory, variables file and process tag. The simulator's presets in
// startHost() give speed 1234 and 5678 and level 42; run has no preset and reads 0.
class Gateway : public ::testing::Test {
protected:
    void SetUp() override
    {
        tag = testprograms::testTag();
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.path() + "/plant.vars");
        f.open(QIODevice::WriteOnly);
        // Each line holds a name, an area and unit, an address and a count, so speed covers the
        // two words 100 and 101.
        f.write("speed  h-word 100   2\n"
                "run    h-bit  00120 1\n"
                "level  a-word 7     1\n");
        // Only the path is kept. f closes when SetUp returns, which flushes the lines before a
        // host reads them.
        vars = f.fileName();
    }
    void TearDown() override
    {
        // Skipped if a test killed the host, which then has no clean exit code, or has already
        // ended and reset it.
        if (hostProgram && !hostKilled) {
            // A clean stop, which a sanitizer's report would spoil.
            hostProgram->end();
            EXPECT_EQ(hostProgram->exitCode(), 0) << hostProgram->err.toStdString();
        }
        // The host goes before the brokers, so it ends while its broker is still there. The search
        // for leftover processes has to come after both.
        hostProgram.reset();
        for (auto& b : brokers)
            b->stop();
        brokers.clear();
        EXPECT_TRUE(testprograms::processesWithTag(tag).isEmpty())
            << testprograms::processesWithTag(tag).join('\n').toStdString();
    }

    Broker& startBroker(int port, const QStringList& extra = {})
    {
        brokers.emplace_back(new Broker(tag, dir.path(), port, extra));
        // The function returns a value, so it cannot use ASSERT, which returns void. The test goes
        // on after a failure here.
        EXPECT_TRUE(brokers.back()->up) << brokers.back()->p->err.toStdString();
        // The vector holds pointers, so this reference stays valid when a later broker makes the
        // vector grow.
        return *brokers.back();
    }

    Program& startHost(int port, const QStringList& extra)
    {
        // The new program is started before reset() destroys the old one. A test that wants a
        // second host therefore ends the first beforehand, or both would run at once.
        hostProgram.reset(new Program(
            tag, kHost,
            QStringList{"--sim", "--sim-args", "--set h:100=1234,5678 --set a:7=42", "--vars", vars,
                        "--plain", "--mqtt", QStringLiteral("127.0.0.1:%1").arg(port), "--mqtt-prefix",
                        "plant/line1"} +
                extra));
        EXPECT_TRUE(hostProgram->started());
        return *hostProgram;
    }

    QString tag;
    QTemporaryDir dir;
    QString vars;
    std::vector<std::unique_ptr<Broker>> brokers;
    std::unique_ptr<Program> hostProgram;
    // Set by a test before it kills the host, so that TearDown does not ask for exit code 0.
    bool hostKilled = false;
};

TEST(GatewayPayload, WriteOrdersFromPayloads)
{
    // Words take decimal integers, alone or in an array; a bit also takes on, off, true and false
    // in any case. "true" is thus refused for a word and gives v=1 for a bit.
    struct Case {
        bool bit;
        const char* payload;
        const char* order;  // nullptr: refused
    } cases[] = {
        {false, "42", "v=42"},          {false, " -7\n", "v=-7"},        {false, "[1, 2, 65535]", "v=1,2,65535"},
        {false, "[]", nullptr},         {false, "", nullptr},            {false, "abc", nullptr},
        {false, "1.5", nullptr},        {false, "[1.5]", nullptr},       {false, "[\"1\"]", nullptr},
        {false, "0x10", nullptr},       {false, "true", nullptr},        {false, "{\"v\":1}", nullptr},
        {false, "[1e12]", nullptr},     {false, "12345678901", nullptr}, {true, "1", "v=1"},
        {true, "ON", "v=1"},            {true, "off", "v=0"},            {true, "true", "v=1"},
        {true, "False", "v=0"},         {true, "[0,1]", "v=0,1"},        {true, "yes", nullptr},
    };
    for (const Case& c : cases) {
        QString order, error;
        // The order has the form name=value,value, so "[1, 2, 65535]" becomes v=1,2,65535. A
        // refusal has to come with a text.
        const bool ok = host::mqttWriteOrder("v", c.bit, c.payload, &order, &error);
        EXPECT_EQ(ok, c.order != nullptr) << c.payload;
        if (c.order) {
            EXPECT_EQ(order, c.order) << c.payload;
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.payload;
        }
    }
}

TEST(GatewayPayload, BrokerAddressesAndPrefixes)
{
    // A port of 0 in the result means that none was given, so a written ":0" is refused. An
    // address with several colons and no brackets is all host: "::1" is not host ":" with port 1.
    struct Address {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } addresses[] = {
        {"broker", true, "broker", 0},        {"broker:1884", true, "broker", 1884},
        {"10.0.0.5:8883", true, "10.0.0.5", 8883}, {"[::1]:1883", true, "::1", 1883},
        {"::1", true, "::1", 0},              {"[fe80::1]", true, "fe80::1", 0},
        {"broker:0", false, "", 0},           {"broker:65536", false, "", 0},
        {"broker:", false, "", 0},            {"", false, "", 0},
        {"a b:1", false, "", 0},              {"[::1]x", false, "", 0},
        {"broker:+1", false, "", 0},          {"::1:80:x", false, "", 0},
    };
    for (const Address& a : addresses) {
        QString h;
        // Starts at -1, so a parser that succeeds without setting the port does not match the
        // expected 0.
        int port = -1;
        EXPECT_EQ(host::parseBrokerAddress(a.text, &h, &port), a.ok) << a.text;
        if (a.ok) {
            EXPECT_EQ(h, a.host) << a.text;
            EXPECT_EQ(port, a.port) << a.text;
        }
    }
    for (const char* good : {"xgt", "plant/line-1", "a.b_c/d"})
        EXPECT_TRUE(host::validTopicPrefix(good)) << good;
    // A prefix becomes part of topics that are published to, where MQTT forbids the wildcards +
    // and #. Empty levels, at either end or inside, are refused as well.
    for (const char* bad : {"", "/xgt", "xgt/", "a//b", "a/+/b", "a/#", "with space", "a\nb"})
        EXPECT_FALSE(host::validTopicPrefix(bad)) << bad;
}

TEST_F(Gateway, RetainedStateEqualsTheSimulatorsMemoryAndASetRoundTrips)
{
    const int port = freePort();
    startBroker(port);
    // A write left retained on the broker would be made again at every
    // reconnect: it is refused.
    Client early(port);
    early.subscribe("plant/line1/#");
    // 5 would be a good value for level, so only the retain flag can be the ground for refusal. It
    // is published before the host starts, so the host meets it as a stored message.
    early.publish("plant/line1/vars/level/set", "5", true);
    ASSERT_TRUE(early.waitFor(onTopic("plant/line1/vars/level/set")));  // the broker has it
    Program& h = startHost(port, {"--mqtt-writes"});
    Message m;
    ASSERT_TRUE(early.waitFor(onTopic("plant/line1/vars/level/set/result"), &m))
        << h.out.toStdString() << h.err.toStdString();
    EXPECT_TRUE(m.json().value("error").toString().contains("retain")) << m.payload.constData();
    // Still the preset 42 and not 5: the retained order changed nothing.
    EXPECT_TRUE(early.waitFor(valuesOn("plant/line1/vars/level", {42})));
    // An ASSERT, because what follows relies on the broker already holding speed's state when the
    // late client subscribes.
    ASSERT_TRUE(early.waitFor(valuesOn("plant/line1/vars/speed", {1234, 5678})));
    early.publish("plant/line1/vars/level/set", QByteArray(), true);  // cleared from the broker
    // One who comes later is told everything by the broker, as it is now.
    Client late(port);
    ASSERT_TRUE(late.connected);
    late.subscribe("plant/line1/#");
    // The first message of each topic is the broker's retained one.
    ASSERT_TRUE(late.waitFor(onTopic("plant/line1/vars/speed"), &m));
    // The broker sets this flag on a message it sends from its store to a new subscriber and
    // clears it on one it passes on live, so it shows that the value was stored.
    EXPECT_TRUE(m.retain);
    EXPECT_EQ(m.json().value("values").toArray(), QJsonArray({1234, 5678})) << m.payload.constData();
    for (const char* field : {"values", "quality", "age_ms", "result", "ts", "name", "type"})
        EXPECT_TRUE(m.json().contains(field)) << field;
    // ts is in milliseconds since the epoch; it may be up to one minute off this clock.
    EXPECT_NEAR(m.json().value("ts").toDouble(), double(QDateTime::currentMSecsSinceEpoch()), 60000);
    ASSERT_TRUE(late.waitFor(onTopic("plant/line1/status"), &m));
    EXPECT_EQ(m.payload, "online");
    EXPECT_TRUE(m.retain);
    ASSERT_TRUE(late.waitFor(onTopic("plant/line1/link"), &m));
    EXPECT_EQ(m.payload, "up");
    EXPECT_TRUE(m.retain);
    ASSERT_TRUE(late.waitFor([](const Message& x) {
        return x.topic == "plant/line1/stats" && x.json().contains("exchanges") && x.json().contains("ts");
    }));

    // Words, then a bit, each answered and read back from the simulator.
    const std::size_t from = late.count();
    // 48879 is above 32767. As a signed 16-bit value it would come back as -16657, so this also
    // checks that words are reported unsigned.
    late.publish("plant/line1/vars/speed/set", "[4321, 48879]");
    ASSERT_TRUE(late.waitFor(onTopic("plant/line1/vars/speed/set/result"), &m, from));
    // The answer belongs to one order. Were it retained, a later subscriber would take it for an
    // answer to its own.
    EXPECT_FALSE(m.retain);
    EXPECT_EQ(m.json().value("ok"), QJsonValue(true)) << m.payload.constData();
    EXPECT_EQ(m.json().value("result").toInt(), 1);
    EXPECT_TRUE(m.json().value("error").isNull());
    // The result topic only says that the write was accepted. The state topic must show the new
    // words too, in a message later than the bookmark.
    EXPECT_TRUE(late.waitFor(valuesOn("plant/line1/vars/speed", {4321, 48879}), nullptr, from));
    late.publish("plant/line1/vars/run/set", "ON");
    EXPECT_TRUE(late.waitFor(valuesOn("plant/line1/vars/run", {1}), nullptr, from));
}

TEST_F(Gateway, BadPayloadsAreAnsweredWithAnErrorAndWriteNothing)
{
    const int port = freePort();
    startBroker(port);
    Program& h = startHost(port, {"--mqtt-writes"});
    Client c(port);
    c.subscribe("plant/line1/#");
    // The host is connected and has published by now. The orders below are not retained, so the
    // broker would not keep them for a host that comes later.
    ASSERT_TRUE(c.waitFor(valuesOn("plant/line1/vars/speed", {1234, 5678})));
    // Words take -32768 to 65535, so 70000 and -40000 are well formed but out of range, and three
    // values are one more than speed has. Every case must fail on its own ground and still be
    // answered.
    struct Case {
        const char* what;
        const char* var;
        QByteArray payload;
    } cases[] = {
        {"empty", "speed", ""},
        {"text", "speed", "fast"},
        {"too many values", "speed", "[1,2,3]"},
        {"does not fit 16 bits", "speed", "70000"},
        {"below -32768", "level", "-40000"},
        {"a fraction", "level", "[0.5]"},
        {"a bit value of 2", "run", "2"},
        {"an unknown variable", "nosuch", "1"},
    };
    for (const Case& k : cases) {
        const std::string topic = std::string("plant/line1/vars/") + k.var + "/set";
        // Taken before the publish: several cases share speed's result topic, and an earlier
        // answer would otherwise pass for this one.
        const std::size_t from = c.count();
        c.publish(topic, k.payload);
        Message m;
        ASSERT_TRUE(c.waitFor(onTopic(topic + "/result"), &m, from)) << k.what;
        EXPECT_EQ(m.json().value("ok"), QJsonValue(false)) << k.what;
        EXPECT_FALSE(m.json().value("error").toString().isEmpty()) << k.what;
    }
    // Nothing reached the driver. A good write made last comes back after
    // any that went before it would have: only it was queued, and until it
    // every variable kept the simulator's words.
    const std::size_t goodFrom = c.count();
    c.publish("plant/line1/vars/level/set", "43");
    ASSERT_TRUE(c.waitFor(valuesOn("plant/line1/vars/level", {43}), nullptr, goodFrom));
    // Waits for the log line of the good write, so that the output searched below reaches at least
    // that far.
    h.waitFor(QRegularExpression("write level=43: accepted"), kBoundMs);
    // A line that tells of any other write means that a refused payload got through.
    for (const QString& line : h.out.split('\n')) {
        EXPECT_TRUE(!line.contains("write ") || line.contains("write level=43")) << line.toStdString();
    }
    // The presets, by state topic. Other topics, such as status or the results, are not in the map
    // and pass, and so does a state without values.
    const std::map<std::string, QJsonArray> held{{"plant/line1/vars/speed", {1234, 5678}},
                                                 {"plant/line1/vars/level", {42}},
                                                 {"plant/line1/vars/run", {0}}};
    const std::vector<Message> seen = c.messages();
    // Stops at the bookmark, since after it level may rightly show 43.
    for (std::size_t i = 0; i < goodFrom; ++i) {
        const auto it = held.find(seen[i].topic);
        const QJsonArray v = seen[i].json().value("values").toArray();
        EXPECT_TRUE(it == held.end() || v.isEmpty() || v == it->second)
            << seen[i].topic << " " << seen[i].payload.constData();
    }
}

TEST_F(Gateway, WritesAreOffUnlessAskedAndTheLastWillSaysOffline)
{
    const int port = freePort();
    startBroker(port);
    Program& h = startHost(port, {});
    Client c(port);
    c.subscribe("plant/line1/#");
    ASSERT_TRUE(c.waitFor(valuesOn("plant/line1/vars/level", {42})));
    c.publish("plant/line1/vars/level/set", "5");
    Message m;
    ASSERT_TRUE(c.waitFor(onTopic("plant/line1/vars/level/set/result"), &m));
    // With writes off the order is still answered, and the error names the option that turns them
    // on.
    EXPECT_TRUE(m.json().value("error").toString().contains("--mqtt-writes")) << m.payload.constData();

    // Killed: the broker tells the last will, retained.
    const std::size_t from = c.count();
    // Set before the kill, so TearDown leaves the exit code alone even if an assertion below ends
    // the test early. SIGKILL gives the host no time to disconnect in the proper way, which would
    // make the broker drop the will.
    hostKilled = true;
    ::kill(pid_t(h.pid()), SIGKILL);
    ASSERT_TRUE(c.waitFor([](const Message& x) { return x.topic == "plant/line1/status" && x.payload == "offline"; },
                          &m, from));
    // A client that was not there when the host died must learn of it as well, which works only if
    // the will was stored as a retained message.
    Client late(port);
    late.subscribe("plant/line1/status");
    ASSERT_TRUE(late.waitFor(onTopic("plant/line1/status"), &m));
    EXPECT_EQ(m.payload, "offline");
    EXPECT_TRUE(m.retain);
}

TEST_F(Gateway, ABrokerThatComesBackIsToldEverythingAgainWhileTheLoopGoesOn)
{
    const int port = freePort();
    startBroker(port);
    // The panel's port 0 lets the system choose; the address is then taken from the host's own
    // output.
    Program& h = startHost(port, {"--http", "127.0.0.1:0"});
    const QString base =
        h.waitFor(QRegularExpression("panel on (http://127\\.0\\.0\\.1:\\d+)/"), kBoundMs, true).captured(1);
    ASSERT_FALSE(base.isEmpty()) << h.err.toStdString();
    {
        // This client is gone before the broker stops. The one made later starts with an empty
        // list, so what it finds must come from the second broker.
        Client c(port);
        c.subscribe("plant/line1/#");
        ASSERT_TRUE(c.waitFor(valuesOn("plant/line1/vars/level", {42})));
    }
    brokers.back()->stop();
    // The exchange loop goes on without the broker: its count, from the
    // panel's API, keeps rising.
    auto exchanges = [&] {
        QProcess curl;
        curl.start("curl", {"-s", "--max-time", "10", base + "/api/stats"});
        curl.waitForFinished(15000);
        return QJsonDocument::fromJson(curl.readAllStandardOutput()).object().value("exchanges").toDouble();
    };
    const double before = exchanges();
    QThread::msleep(300);
    EXPECT_GT(exchanges(), before);

    // Nothing was kept by the broker; all of it comes again.
    startBroker(port);
    Client c(port);
    c.subscribe("plant/line1/#");
    for (const char* topic : {"plant/line1/vars/speed", "plant/line1/vars/run", "plant/line1/vars/level"})
        EXPECT_TRUE(c.waitFor(onTopic(topic))) << topic << h.out.toStdString();
    EXPECT_TRUE(c.waitFor([](const Message& x) { return x.topic == "plant/line1/status" && x.payload == "online"; }));
    EXPECT_TRUE(h.waitFor(QRegularExpression("mqtt: lost the broker"), kBoundMs).hasMatch()) << h.out.toStdString();
}

TEST_F(Gateway, APlcLinkThatGoesDownTurnsTheLinkDownAndEveryQualityBad)
{
    // Starts a simulator of its own, on TCP, that the test can take away while the host runs. Port
    // "0" lets the system pick one; the restart passes the number found, so the host meets its PLC
    // at the same address.
    auto tcpSim = [&](const QString& port) {
        std::unique_ptr<Program> s(new Program(
            tag, kSim, {"--tcp", port, "--set", "h:100=1234,5678", "--set", "a:7=42", "--exit-on-stdin-eof"}));
        return s;
    };
    auto sim = tcpSim("0");
    const QString simPort =
        sim->waitFor(QRegularExpression("xgt-sim: tcp 127\\.0\\.0\\.1:(\\d+)\\n"), kBoundMs).captured(1);
    ASSERT_FALSE(simPort.isEmpty()) << sim->err.toStdString();
    const int port = freePort();
    startBroker(port);
    // Not startHost(), which uses --sim. No prefix is given, so the topics start with the default
    // "xgt", and the short timeout lets the host notice a dead link sooner.
    hostProgram.reset(new Program(tag, kHost,
                                  {"--tcp", "127.0.0.1:" + simPort, "--vars", vars, "--plain", "--timeout-ms",
                                   "100", "--mqtt", QStringLiteral("127.0.0.1:%1").arg(port)}));
    Client c(port);
    c.subscribe("xgt/#");
    ASSERT_TRUE(c.waitFor(valuesOn("xgt/vars/level", {42}))) << hostProgram->out.toStdString();

    std::size_t from = c.count();
    // Destroying the Program ends the simulator. The broker stays up, so the host can still report
    // the loss.
    sim.reset();
    EXPECT_TRUE(c.waitFor([](const Message& m) { return m.topic == "xgt/link" && m.payload == "down"; }, nullptr, from));
    // Each search starts at the same bookmark, so the order in which the three variables turn bad
    // does not matter.
    for (const char* topic : {"xgt/vars/speed", "xgt/vars/run", "xgt/vars/level"})
        EXPECT_TRUE(c.waitFor(
            [&](const Message& m) { return m.topic == topic && m.json().value("quality").toString() == "bad"; },
            nullptr, from))
            << topic;

    // A new bookmark, because "up" and the value 42 were both already published before the
    // simulator went away.
    from = c.count();
    sim = tcpSim(simPort);
    EXPECT_TRUE(c.waitFor([](const Message& m) { return m.topic == "xgt/link" && m.payload == "up"; }, nullptr, from));
    EXPECT_TRUE(c.waitFor(valuesOn("xgt/vars/level", {42}), nullptr, from)) << hostProgram->out.toStdString();
    // sim is a local and is destroyed when the test body returns, before TearDown. The host is
    // therefore ended and checked here, and the reset below makes TearDown skip it.
    hostProgram->end();  // while its PLC is there
    EXPECT_EQ(hostProgram->exitCode(), 0) << hostProgram->err.toStdString();
    hostProgram.reset();
}

TEST_F(Gateway, TlsWithALoginAndAWrongPasswordRefused)
{
    // A CA and a broker certificate for 127.0.0.1, made here.
    const QString d = dir.path();
    // True only if the program ran to a normal end with exit code 0; a crash, a failed start or
    // more than 30 s gives false.
    auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(30000);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    // A self-signed certificate that acts as the CA. -nodes leaves the key without a passphrase,
    // as nobody is there to type one.
    ASSERT_TRUE(run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=test ca",
                                "-keyout", d + "/ca.key", "-out", d + "/ca.pem"}));
    ASSERT_TRUE(run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                                d + "/broker.key", "-out", d + "/broker.csr"}));
    QFile ext(d + "/san.ext");
    ext.open(QIODevice::WriteOnly);
    // The host connects by number, so the certificate has to name the address as an IP entry; a
    // client compares it with the address it dialled.
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    // The CA signs the broker's request. The extension file is passed here because the request
    // itself carries no alternative name.
    ASSERT_TRUE(run("openssl", {"x509", "-req", "-in", d + "/broker.csr", "-CA", d + "/ca.pem", "-CAkey",
                                d + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", d + "/san.ext", "-out",
                                d + "/broker.pem"}));
    // -c creates the file and -b takes the password as an argument, so nothing is asked for. The
    // space in it shows whether the password file is read as a whole line.
    ASSERT_TRUE(run(QStringLiteral(XGT_MOSQUITTO_PASSWD), {"-b", "-c", d + "/passwd", "panel", "s3cret word"}));
    const int port = freePort();
    startBroker(port, {"allow_anonymous false", "password_file " + d + "/passwd", "cafile " + d + "/ca.pem",
                       "certfile " + d + "/broker.pem", "keyfile " + d + "/broker.key"});
    QFile pw(d + "/pw");
    pw.open(QIODevice::WriteOnly);
    // The line break is not part of the password given to the broker, so the host has to drop it
    // for the login to work.
    pw.write("s3cret word\n");
    pw.close();
    QFile wrong(d + "/wrong");
    wrong.open(QIODevice::WriteOnly);
    wrong.write("guess\n");
    wrong.close();

    // Runs as the Client's setUp, before it connects. It names only the CA file and no certificate
    // of its own; the client identifies itself by user name and password.
    auto tlsClient = [&](mosquitto* m) {
        mosquitto_tls_set(m, QFile::encodeName(d + "/ca.pem").constData(), nullptr, nullptr, nullptr, nullptr);
        mosquitto_username_pw_set(m, "panel", "s3cret word");
    };
    {
        Program& h = startHost(port, {"--mqtt-ca", d + "/ca.pem", "--mqtt-user", "panel", "--mqtt-password-file",
                                      d + "/wrong"});
        EXPECT_TRUE(h.waitFor(QRegularExpression("mqtt: the broker .* refused"), kBoundMs).hasMatch())
            << h.out.toStdString();
        // The password must not show up in the output, not even when it was the wrong one.
        EXPECT_FALSE(h.out.contains("guess"));
        // A refused login does not end the host by itself: it still stops cleanly when told to. It
        // has to be gone before the second one is started.
        h.end();
        EXPECT_EQ(h.exitCode(), 0) << h.err.toStdString();
    }
    Program& h = startHost(port, {"--mqtt-ca", d + "/ca.pem", "--mqtt-user", "panel", "--mqtt-password-file",
                                  d + "/pw"});
    Client c(port, tlsClient);
    ASSERT_TRUE(c.connected);
    c.subscribe("plant/line1/#");
    // Needs the whole chain: certificate accepted, login accepted, and values published by the
    // host over one TLS connection and read by this client over another.
    EXPECT_TRUE(c.waitFor(valuesOn("plant/line1/vars/level", {42}))) << h.out.toStdString();
    EXPECT_TRUE(h.waitFor(QRegularExpression("mqtt: connected to 127\\.0\\.0\\.1:\\d+ as \\S+ \\(TLS\\)"), kBoundMs)
                    .hasMatch())
        << h.out.toStdString();
    // Looks for the first word only, so a password that was cut off at the space would be found
    // too.
    EXPECT_FALSE(h.out.contains("s3cret") || h.err.contains("s3cret"));
}

}  // namespace
