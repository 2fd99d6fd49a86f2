// The browser panel: an HTTP server on threads of its own that shows what
// the main thread publishes from the journal and the board, and hands
// writes back to the main thread, which queues them as --write does. The
// exchange loop never waits on it: every exchange of data goes through
// bounded, lock-guarded state that the main thread fills.
#ifndef XGT_HOST_PANEL_PANEL_H
#define XGT_HOST_PANEL_PANEL_H

#include <QtCore/QString>
#include <QtCore/QVector>
#include <memory>

#include "host/board.h"
#include "host/driver_api.h"
#include "host/journal.h"

namespace host {

struct PanelOptions {
    QString address;          // numeric, or "localhost"
    int port = 0;             // 0: any free port
    QString tokenFile;        // empty: no token (loopback only)
    bool writes = false;      // POST /api/write allowed
    bool relay = false;       // frames in the trace are relay frames
};

// A write asked for on the panel: "NAME=V1,V2", as --write takes it.
struct PanelWriteRequest {
    quint64 id = 0;
    QString order;
};

struct PanelWriteAnswer {
    int status = 200;         // HTTP status
    bool ok = false;
    int result = -1;          // last result code, -1: none
    QString error;            // empty when ok
};

class Panel {
public:
    explicit Panel(const Board& board, PanelOptions options);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Reads the token, binds and starts serving; false with a message.
    bool start(QString* error);
    int port() const;
    void stop();

    // Main thread: what the journal brought since the last call, the board
    // after it, and the statistics; nowUs on the loop's time scale.
    void publish(const QVector<JournalEntry>& entries, const Board& board, const DriverApi& api,
                 const Stats& stats, qint64 nowUs);
    // Main thread: the writes asked for since the last call.
    QVector<PanelWriteRequest> takeWrites();
    void answerWrite(quint64 id, const PanelWriteAnswer& answer);

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace host

#endif
