// The panel's JSON API through a real HTTP client (curl) against xgt-host
// on the simulator: values move, a write comes back from the simulator's
// memory, every refusal has its status, the token rules hold. Each host
// listens on a loopback port it picks itself and is stopped by its pid.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include "host/json.h"
#include "host/options.h"

namespace {

// Starts the host program as a child process, sends it requests through curl and checks the status
// and JSON that come back; other tests call the parsing, quality and JSON functions directly, with
// tables and no process. PanelHost owns the child: its constructor waits for the address the host
// prints, its destructor stops the host and checks how it ended. A test must therefore see a
// non-empty base before it sends a request. Variable values reach the API through the host's own
// reads of the simulator, so tests poll for an expected value instead of comparing once.
const QString kHost = QStringLiteral(XGT_HOST);
// Tests below rely on this file's contents: eight variables, alarms in seventh place, and the
// sizes of setpoint, recipe, motor_on and alarms. Changing it means changing those expectations
// too.
const QString kVars = QStringLiteral(XGT_SOURCE_DIR "/examples/demo.vars");

struct Reply {
    // Stays 0 when curl got no answer, which matches none of the expected statuses.
    int status = 0;
    QByteArray body;
    // A body that is not valid JSON comes back as an empty object, so lookups in it find nothing
    // and the caller's expectation fails.
    QJsonValue json() const
    {
        const QJsonDocument d = QJsonDocument::fromJson(body);
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }
};

// xgt-host --sim --http 127.0.0.1:0 with further arguments, until destroyed.
class PanelHost {
public:
    explicit PanelHost(const QStringList& extra)
    {
        p_.setProgram(kHost);
        // Port 0 lets the system pick a free port, so several hosts can run side by side; the real
        // port is known only from the host's output.
        p_.setArguments(QStringList{"--sim", "--vars", kVars, "--plain", "--http", "127.0.0.1:0"} + extra);
        p_.start();
        p_.waitForStarted(5000);
        QElapsedTimer t;
        t.start();
        // Captures the address without its final slash, because request paths bring their own.
        const QRegularExpression re(QStringLiteral("panel on (http://127\\.0\\.0\\.1:\\d+)/"));
        // Ends when the address is found, after 20 seconds, or as soon as the host has exited. In
        // the last two cases base can stay empty, which tests check before going on.
        while (base.isEmpty() && t.elapsed() < 20000 && p_.state() != QProcess::NotRunning) {
            p_.waitForReadyRead(100);
            // Collected over the rounds, since one read may stop in the middle of the line being
            // looked for.
            err += p_.readAllStandardError();
            const QRegularExpressionMatch m = re.match(QString::fromLocal8Bit(err));
            if (m.hasMatch())
                base = m.captured(1);
        }
    }
    // The stop is itself a check, made at the end of each test that holds a host. A host that
    // ignores the signal for 20 seconds is killed, and that counts as a failure whatever its exit
    // code.
    ~PanelHost()
    {
        p_.terminate();  // SIGTERM to its own pid: the host stops cleanly
        const bool ended = p_.waitForFinished(20000);
        if (!ended) {
            p_.kill();
            p_.waitForFinished(5000);
        }
        // Read after the process has ended, so the failure message includes the last things it
        // printed.
        err += p_.readAllStandardError();
        // A clean stop, which a sanitizer's report would spoil.
        EXPECT_TRUE(ended && p_.exitStatus() == QProcess::NormalExit && p_.exitCode() == 0)
            << "xgt-host did not stop cleanly: " << err.constData();
    }

    // One request with curl; headers as "Name: value".
    Reply request(const QString& method, const QString& path, const QByteArray& body = {},
                  const QStringList& headers = {}) const
    {
        // curl prints the body, then a newline and the status code, so both arrive on one stream.
        // The time limit keeps a hanging host from blocking the test for good.
        QStringList args{"-s", "-S", "--max-time", "30", "-X", method, "-o", "-", "-w", "\n%{http_code}"};
        for (const QString& h : headers)
            args << "-H" << h;
        // Null and empty differ here: a default-constructed body sends none at all, while an empty
        // but non-null one is still sent as a body.
        if (!body.isNull())
            args << "--data-binary" << "@-";
        args << base + path;
        QProcess curl;
        curl.start(QStringLiteral("curl"), args);
        curl.waitForStarted(5000);
        curl.write(body);
        // curl reads the body from its standard input up to the end, so it would go on waiting if
        // this stayed open.
        curl.closeWriteChannel();
        // Longer than curl's own limit of 30 seconds, so that curl gives up first and still
        // reports.
        curl.waitForFinished(40000);
        const QByteArray out = curl.readAllStandardOutput();
        // The last newline is the one added before the status, even when the body has newlines of
        // its own. For output "{}", newline, "200" the split gives body "{}" and status 200.
        const int nl = out.lastIndexOf('\n');
        return Reply{out.mid(nl + 1).toInt(), out.left(nl)};
    }
    Reply get(const QString& path, const QStringList& headers = {}) const { return request("GET", path, {}, headers); }
    // The header is explicit because curl would otherwise label the body as form data.
    Reply write(const QByteArray& json, const QStringList& headers = {"Content-Type: application/json"}) const
    {
        return request("POST", "/api/write", json, headers);
    }

    // The variable's values in /api/vars, once it has them.
    QJsonArray values(const QString& name) const
    {
        // An unknown name and a variable that has not been read yet both give an empty array, so
        // callers cannot tell them apart.
        for (const QJsonValue& v : get("/api/vars").json().toArray())
            if (v.toObject().value("name").toString() == name)
                return v.toObject().value("values").toArray();
        return {};
    }
    // Polls until the values equal want; bounded, the bound is not the point.
    bool waitValues(const QString& name, const QJsonArray& want) const
    {
        // 200 rounds with 50 ms pauses allow at least ten seconds, but the first match returns at
        // once.
        for (int i = 0; i < 200; ++i) {
            if (values(name) == want)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Scheme, address and port of the running host; empty if it never reported them.
    QString base;
    QByteArray err;

private:
    QProcess p_;
};

// A bare port means 127.0.0.1. An IPv6 address needs brackets, so "::1:80" is refused, and
// localhost is accepted while another host name is not. Ports above 65535 and signed ones are
// refused.
TEST(PanelApi, ListenAddressesParse)
{
    struct Case {
        const char* text;
        bool ok;
        const char* address;
        int port;
        bool loopback;
    } cases[] = {
        {"8080", true, "127.0.0.1", 8080, true},     {"0", true, "127.0.0.1", 0, true},
        {"127.0.0.2:80", true, "127.0.0.2", 80, true}, {"[::1]:9000", true, "::1", 9000, true},
        {"localhost:1", true, "localhost", 1, true},  {"0.0.0.0:8080", true, "0.0.0.0", 8080, false},
        {"192.0.2.1:80", true, "192.0.2.1", 80, false}, {"::1:80", false, "", 0, false},
        {"example.com:80", false, "", 0, false},      {"65536", false, "", 0, false},
        {"-1", false, "", 0, false},                  {"1.2.3.4:", false, "", 0, false},
        {"", false, "", 0, false},                    {"+80", false, "", 0, false},
    };
    for (const Case& c : cases) {
        QString address;
        // Starts at a value that no accepted row expects, so a parse that succeeds without setting
        // the port is noticed.
        int port = -1;
        EXPECT_EQ(host::parseListen(c.text, &address, &port), c.ok) << c.text;
        // On refused rows only the return value is checked; their address and port columns have no
        // meaning.
        if (c.ok) {
            EXPECT_EQ(address, QString(c.address)) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
            EXPECT_EQ(host::loopbackAddress(address), c.loopback) << c.text;
        }
    }
}

// The clock stands at 10000 and a value may be 1500 old: read at 9000 it is good, read at 8000 it
// is stale. Unread wins over a link that is down, and a failed exchange of its own makes a value
// bad even when a later give-up would make it stale. Results 1 and 100 both count as success.
TEST(PanelJson, QualityOfAVariable)
{
    host::HostVariable v;
    v.name = "w";
    v.type = 8;
    v.addrText = "0";
    v.count = 2;
    struct Case {
        bool read;            // every word read once
        qint64 lastOkUs;
        int lastResult;
        bool linkUp;
        qint64 lastGiveUpUs;
        host::Quality want;
    } cases[] = {
        {false, -1, -1, true, -1, host::Quality::Unread},
        {false, -1, 41, false, 5, host::Quality::Unread},
        {true, 9000, 1, true, -1, host::Quality::Good},
        {true, 9000, 100, true, 8000, host::Quality::Good},     // give-up before the read
        {true, 9000, 1, true, 9500, host::Quality::Stale},      // give-up after it
        {true, 8000, 1, true, -1, host::Quality::Stale},        // older than the bound
        {true, 9000, 42, true, 9500, host::Quality::Bad},       // its own exchange failed
        {true, 9000, 1, false, -1, host::Quality::Bad},         // the link is down
    };
    for (const Case& c : cases) {
        host::VarState s;
        s.var = v;
        // One bit for each of the variable's two words, so a row has either both words read or
        // neither.
        s.readOk = QBitArray(2, c.read);
        s.readEnded = QBitArray(2, c.read);
        s.lastOkUs = c.lastOkUs;
        s.lastResult = c.lastResult;
        const host::Quality q = host::qualityOf(s, 10000, 1500, c.linkUp, c.lastGiveUpUs);
        EXPECT_EQ(host::qualityName(q), host::qualityName(c.want)) << c.lastOkUs << " " << c.lastResult;
    }
}

// Words are stored low byte first, so 34 12 reads as 0x1234, and a word beyond the end of a short
// image reads as 0. Bits take one byte each. An unread variable shows no values even though bytes
// are present.
TEST(PanelJson, ValuesOfWordsAndBits)
{
    struct Case {
        int type;
        int count;
        QByteArray bytes;
        host::Quality q;
        QJsonArray values;
    } cases[] = {
        {8, 2, QByteArray("\x34\x12\xff\xff", 4), host::Quality::Good, {0x1234, 0xFFFF}},
        {8, 2, QByteArray("\x34\x12", 2), host::Quality::Good, {0x1234, 0}},  // short image
        {0, 3, QByteArray("\x01\x00\x01", 3), host::Quality::Stale, {1, 0, 1}},
        {8, 1, QByteArray("\x01\x00", 2), host::Quality::Unread, {}},
    };
    for (const Case& c : cases) {
        host::VarState s;
        s.var.name = "v";
        s.var.type = c.type;
        s.var.addrText = "0";
        s.var.count = c.count;
        s.lastResult = 1;
        const QJsonObject o = host::varJson(s, c.bytes, c.q, 12);
        EXPECT_EQ(o.value("values").toArray(), c.values) << c.type << " " << c.count;
        EXPECT_EQ(o.value("quality").toString(), host::qualityName(c.q));
        EXPECT_EQ(o.value("age_ms").toDouble(), 12);
        EXPECT_EQ(o.value("result_text").toString(), "accepted");
    }
}

// Writes and a token file make sense only together with --http, and listening beyond loopback
// requires a token file. The arguments common to all rows are valid, so an error comes from the
// panel options.
TEST(PanelApi, OptionsOfThePanel)
{
    struct Case {
        QStringList args;
        host::ParseResult result;
        const char* error;  // part of the message
    } cases[] = {
        {{"--http", "8080"}, host::ParseResult::Run, ""},
        {{"--http", "8080", "--http-writes"}, host::ParseResult::Run, ""},
        {{"--http", "0.0.0.0:8080"}, host::ParseResult::Error, "needs --http-token-file"},
        {{"--http", "[::]:8080"}, host::ParseResult::Error, "needs --http-token-file"},
        {{"--http", "0.0.0.0:8080", "--http-token-file", "t"}, host::ParseResult::Run, ""},
        {{"--http-writes"}, host::ParseResult::Error, "need --http"},
        {{"--http-token-file", "t"}, host::ParseResult::Error, "need --http"},
        {{"--http", "web"}, host::ParseResult::Error, "expected [ADDR:]PORT"},
    };
    for (const Case& c : cases) {
        host::HostOptions o;
        QString text;
        EXPECT_EQ(host::parseOptions(QStringList{"xgt-host", "--sim", "--vars", "v"} + c.args, &o, &text), c.result)
            << c.args.join(' ').toStdString() << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(c.error)) << text.toStdString();
    }
    host::HostOptions o;
    QString text;
    // Parsed once more to look at the stored options: the address defaults to loopback, and writes
    // stay off unless asked for.
    host::parseOptions({"xgt-host", "--sim", "--vars", "v", "--http", "8080"}, &o, &text);
    EXPECT_EQ(o.httpAddress, "127.0.0.1");
    EXPECT_EQ(o.httpPort, 8080);
    EXPECT_FALSE(o.httpWrites);
}

TEST(PanelApi, ValuesChangeAndStatsCount)
{
    PanelHost h({});
    ASSERT_FALSE(h.base.isEmpty()) << h.err.constData();
    // Waits until the host has read from the simulator, so that the counter's first value is a
    // real one to compare with.
    ASSERT_TRUE(h.waitValues("setpoint", QJsonArray{0}));
    const QJsonArray first = h.values("counter");
    ASSERT_EQ(first.size(), 1);
    bool moved = false;
    // Tries for about ten seconds and stops at the first change.
    for (int i = 0; i < 200 && !moved; ++i) {
        QThread::msleep(50);
        moved = h.values("counter") != first;
    }
    EXPECT_TRUE(moved) << "the live counter did not change";

    const QJsonArray vars = h.get("/api/vars").json().toArray();
    ASSERT_EQ(vars.size(), 8);
    // Taken by position, so this also checks that the API keeps the order of the variables file.
    const QJsonObject alarms = vars[6].toObject();
    EXPECT_EQ(alarms.value("name").toString(), "alarms");
    EXPECT_EQ(alarms.value("type").toString(), "h-bit");
    EXPECT_EQ(alarms.value("address").toString(), "00120");
    EXPECT_EQ(alarms.value("values").toArray().size(), 8);
    EXPECT_EQ(alarms.value("quality").toString(), "good");
    EXPECT_EQ(alarms.value("result").toInt(), 1);
    EXPECT_TRUE(alarms.value("age_ms").isDouble());

    const QJsonObject s = h.get("/api/stats").json().toObject();
    EXPECT_EQ(s.value("link").toString(), "up");
    EXPECT_GT(s.value("exchanges").toDouble(), 0);
    EXPECT_EQ(s.value("given_up").toDouble(), 0);
    // Only their presence is checked, since the numbers depend on timing.
    for (const char* key : {"attempts", "retries", "codes", "exchange_ms_last", "exchange_ms_max",
                            "pass_ms_last", "reconnects", "exchanges_per_s"})
        EXPECT_TRUE(s.contains(key)) << key;
}

// One host serves all rows in turn, and each write to setpoint uses a new value, so a match cannot
// be left over from the row before. A word of -1 reads back as 65535, and hexadecimal text is
// accepted. Three values written to the four words of recipe leave the fourth at 0.
TEST(PanelApi, WritesComeBackFromTheSimulator)
{
    PanelHost h({"--http-writes"});
    ASSERT_FALSE(h.base.isEmpty()) << h.err.constData();
    struct Case {
        const char* name;
        QByteArray values;
        QJsonArray readBack;
    } cases[] = {
        {"setpoint", "[4321]", {4321}},
        {"setpoint", "[\"0xBEEF\"]", {0xBEEF}},
        {"setpoint", "[-1]", {65535}},
        {"recipe", "[1, 2, 3]", {1, 2, 3, 0}},
        {"motor_on", "[1]", {1}},
        {"alarms", "[1, 0, 1]", {1, 0, 1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The values column is raw JSON text, so a row can send numbers or strings.
        const Reply r = h.write("{\"name\":\"" + QByteArray(c.name) + "\",\"values\":" + c.values + "}");
        EXPECT_EQ(r.status, 200) << c.name << r.body.constData();
        const QJsonObject o = r.json().toObject();
        EXPECT_TRUE(o.value("ok").toBool()) << c.name << r.body.constData();
        EXPECT_EQ(o.value("result").toInt(), 1) << c.name;
        EXPECT_TRUE(o.value("error").isNull()) << c.name;
        // The reply confirms the write, but the new value shows only after the next cyclic read,
        // hence the polling.
        EXPECT_TRUE(h.waitValues(c.name, c.readBack)) << c.name << " reads "
            << QJsonDocument(h.values(c.name)).toJson(QJsonDocument::Compact).constData();
    }
}

// Two hosts run at once because whether writes are allowed is fixed at start. The word rows go one
// step past each end of the accepted range, with 65536 and -32769.
TEST(PanelApi, RefusalsHaveTheirStatus)
{
    PanelHost on({"--http-writes"});
    PanelHost off({});
    ASSERT_FALSE(on.base.isEmpty()) << on.err.constData();
    ASSERT_FALSE(off.base.isEmpty()) << off.err.constData();
    const QStringList json{"Content-Type: application/json"};
    struct Case {
        const char* what;
        // Picks the host that gets the request; the row with false is refused though its request
        // is otherwise well formed.
        bool writesOn;
        const char* method;
        const char* path;
        QByteArray body;
        QStringList headers;
        int status;
    } cases[] = {
        {"writes off", false, "POST", "/api/write", "{\"name\":\"setpoint\",\"values\":[1]}", json, 403},
        {"bad JSON", true, "POST", "/api/write", "{\"name\":", json, 400},
        {"not an object", true, "POST", "/api/write", "[1]", json, 400},
        {"no values", true, "POST", "/api/write", "{\"name\":\"setpoint\",\"values\":[]}", json, 400},
        {"too big a word", true, "POST", "/api/write", "{\"name\":\"setpoint\",\"values\":[65536]}", json, 400},
        {"too small a word", true, "POST", "/api/write", "{\"name\":\"setpoint\",\"values\":[-32769]}", json, 400},
        {"a fraction", true, "POST", "/api/write", "{\"name\":\"setpoint\",\"values\":[1.5]}", json, 400},
        {"not a number", true, "POST", "/api/write", "{\"name\":\"setpoint\",\"values\":[\"1,2\"]}", json, 400},
        {"too many values", true, "POST", "/api/write", "{\"name\":\"setpoint\",\"values\":[1,2]}", json, 400},
        {"a bit of 2", true, "POST", "/api/write", "{\"name\":\"motor_on\",\"values\":[2]}", json, 400},
        {"unknown name", true, "POST", "/api/write", "{\"name\":\"nope\",\"values\":[1]}", json, 404},
        {"not JSON", true, "POST", "/api/write", "name=setpoint", {"Content-Type: text/plain"}, 415},
        {"another origin", true, "POST", "/api/write", "{\"name\":\"setpoint\",\"values\":[1]}",
         json + QStringList{"Origin: http://example.com"}, 403},
        {"another host name", true, "GET", "/api/vars", {}, {"Host: example.com"}, 403},
        {"too large", true, "POST", "/api/write", QByteArray(5000, ' '), json, 413},
        {"unknown path", true, "GET", "/api/nothing", {}, {}, 404},
        {"no such file", true, "GET", "/index.php", {}, {}, 404},
        {"bad trace cursor", true, "GET", "/api/trace?since=x", {}, {}, 400},
    };
    for (const Case& c : cases) {
        const PanelHost& h = c.writesOn ? on : off;
        const Reply r = h.request(c.method, c.path, c.body, c.headers);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.constData();
        // A refusal must also explain itself in JSON, not just by its status.
        EXPECT_TRUE(r.json().toObject().contains("error")) << c.what << ": " << r.body.constData();
    }
    // Nothing of those reached the memory.
    EXPECT_TRUE(on.waitValues("setpoint", QJsonArray{0}));
}

TEST(PanelApi, TokenRules)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("token");
    {
        // The inner block closes the file, so the token is on disk before the host starts and
        // reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file ends in a newline that the accepted header lacks, so the host must not treat it
        // as part of the token.
        f.write("s3cret-Token\n");
    }
    PanelHost h({"--http-token-file", file, "--log", dir.filePath("log")});
    ASSERT_FALSE(h.base.isEmpty()) << h.err.constData();
    // The refused headers include a token one character short and the right token under the wrong
    // scheme. The event stream is guarded like the other API paths.
    struct Case {
        const char* path;
        QStringList headers;
        int status;
    } cases[] = {
        {"/api/vars", {}, 401},
        {"/api/vars", {"Authorization: Bearer wrong"}, 401},
        {"/api/vars", {"Authorization: Bearer s3cret-Toke"}, 401},
        {"/api/vars", {"Authorization: Basic s3cret-Token"}, 401},
        {"/api/events", {}, 401},
        {"/api/vars", {"Authorization: Bearer s3cret-Token"}, 200},
        {"/api/stats", {"Authorization: Bearer s3cret-Token"}, 200},
        {"/", {}, 200},  // the page itself, which then asks for the token
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.get(c.path, c.headers).status, c.status) << c.path << " " << c.headers.join(' ').toStdString();

    // A listener beyond loopback needs a token: refused before it listens.
    QProcess p;
    p.start(kHost, {"--sim", "--vars", kVars, "--http", "0.0.0.0:0"});
    // The host has to exit by itself; if it began to listen, this wait would run out and fail the
    // test.
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("needs --http-token-file"));

    QFile log(dir.filePath("log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Searches for the beginning of the token, so a shortened form in the log would be found as
    // well.
    EXPECT_FALSE(log.readAll().contains("s3cret")) << "the token was logged";
    EXPECT_FALSE(h.err.contains("s3cret"));
}

TEST(PanelApi, EventsAndTrace)
{
    PanelHost h({});
    ASSERT_FALSE(h.base.isEmpty()) << h.err.constData();
    // The stream: every variable first, then changes, and the statistics.
    QProcess curl;
    // -N switches off curl's output buffering, so events arrive here as they are sent.
    curl.start("curl", {"-s", "-N", "--max-time", "30", h.base + "/api/events"});
    QByteArray stream;
    QElapsedTimer t;
    t.start();
    // Stops once three variable events and one statistics event have come, or after 30 seconds;
    // the checks below then tell which were absent.
    while (t.elapsed() < 30000 && (stream.count("event: vars") < 3 || !stream.contains("event: stats"))) {
        curl.waitForReadyRead(100);
        stream += curl.readAllStandardOutput();
    }
    // The stream may still be open at this point, so curl is ended rather than waited for.
    curl.kill();
    curl.waitForFinished(5000);
    EXPECT_GE(stream.count("event: vars"), 3);
    EXPECT_TRUE(stream.contains("event: stats\ndata: {"));
    const int firstEnd = stream.indexOf("\n\n");
    ASSERT_GT(firstEnd, 0);
    // Cuts out the text between "data: ", which is 6 characters, and the blank line that ends the
    // event. With "data: " at 12 and the blank line at 21, it takes 3 characters from 18.
    const QByteArray first = stream.mid(stream.indexOf("data: ") + 6, firstEnd - stream.indexOf("data: ") - 6);
    EXPECT_EQ(QJsonDocument::fromJson(first).array().size(), 8) << first.constData();

    const QJsonArray all = h.get("/api/trace?since=0").json().toArray();
    // Fatal, because the next lines index the first two entries, expected to be a request and its
    // answer.
    ASSERT_GE(all.size(), 2);
    const QJsonObject tx = all[0].toObject();
    const QJsonObject rx = all[1].toObject();
    EXPECT_EQ(tx.value("dir").toString(), "tx");
    EXPECT_EQ(rx.value("dir").toString(), "rx");
    EXPECT_TRUE(tx.value("text").toString().startsWith("read area")) << tx.value("text").toString().toStdString();
    EXPECT_TRUE(rx.value("text").toString().contains("result 1 accepted"));
    EXPECT_TRUE(tx.value("hex").toString().startsWith("02 "));
    EXPECT_LE(all.size(), 600);
    // The cursor excludes its own entry: asking since the last number returns later ones only. The
    // host keeps running, so there may be some or none.
    const double last = all.last().toObject().value("seq").toDouble();
    for (const QJsonValue& v : h.get(QStringLiteral("/api/trace?since=%1").arg(qint64(last))).json().toArray())
        EXPECT_GT(v.toObject().value("seq").toDouble(), last);
}

}  // namespace
