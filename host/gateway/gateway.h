// The plant gateway: every variable, the link's state and the statistics
// published to an MQTT broker, and writes taken from it. One thread of its
// own talks to the broker through libmosquitto; the main thread hands it the
// view of each round through a bounded queue in which a newer message of a
// topic replaces an older one not yet sent, and takes the writes asked for
// as the panel's are taken. Neither the exchange loop nor the main thread
// ever waits on the broker.
#ifndef XGT_HOST_GATEWAY_GATEWAY_H
#define XGT_HOST_GATEWAY_GATEWAY_H

#include <QtCore/QString>
#include <QtCore/QVector>
#include <memory>
#include <utility>

#include "host/board.h"
#include "host/gateway/gateway_options.h"
#include "host/journal.h"
#include "host/view.h"
#include "host/write_source.h"

namespace host {

// The write order ("NAME=V1,V2") a .../set payload asks for: a decimal whole
// number, a JSON array of whole numbers, or for a bit variable also
// true/false/ON/OFF. False with the reason when it is none of them; whether
// the values fit the variable is Board::addWrite's to say.
bool mqttWriteOrder(const QString& name, bool bit, const QByteArray& payload, QString* order,
                    QString* error);

class Gateway : public WriteSource {
public:
    Gateway(const Board& board, GatewayOptions options);
    ~Gateway() override;
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Reads the password file and starts the thread, which connects and
    // keeps connecting; false with a message when it cannot start at all.
    bool start(QString* error);
    // Says "offline", waits a little for the broker to take it, and ends.
    void stop();

    // Main thread: the view of this round; wallMs is now on the wall clock.
    void publish(const View& view, qint64 wallMs);
    QVector<WriteRequest> takeWrites() override;
    void answerWrite(quint64 id, const WriteAnswer& answer) override;
    // Main thread: what happened with the broker since the last call.
    QVector<std::pair<Level, QString>> takeNotes();
    // "published N messages, ..." for the summary.
    QString summary() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace host

#endif
