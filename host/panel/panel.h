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

#include "host/journal.h"
#include "host/view.h"
#include "host/write_source.h"

namespace host {

struct PanelOptions {
    QString address;          // numeric, or "localhost"
    int port = 0;             // 0: any free port
    QString tokenFile;        // empty: no token (loopback only)
    bool writes = false;      // POST /api/write allowed
    bool relay = false;       // frames in the trace are relay frames
};

class Panel : public WriteSource {
public:
    explicit Panel(const Board& board, PanelOptions options);
    ~Panel() override;
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Reads the token, binds and starts serving; false with a message.
    bool start(QString* error);
    int port() const;
    void stop();

    // Main thread: what the journal brought since the last call (for the
    // trace) and the view of this round.
    void publish(const QVector<JournalEntry>& entries, const View& view);
    QVector<WriteRequest> takeWrites() override;
    void answerWrite(quint64 id, const WriteAnswer& answer) override;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace host

#endif
