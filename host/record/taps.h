// Where records arise: a link that records what goes through it, and the
// driver's entry points wrapped so that every frame built, every DataCom and
// every screen write is recorded, in the order the driver saw them.
#ifndef XGT_HOST_RECORD_TAPS_H
#define XGT_HOST_RECORD_TAPS_H

#include <memory>

#include "host/driver_api.h"
#include "host/link.h"
#include "host/record/recorder.h"

namespace host {
namespace record {

// Records each open, write and read of inner as the loop sees them (after
// an echo was dropped, for instance): a read that returned nothing is
// recorded too, so that a replay hands the loop the same answers.
class RecordingLink : public Link {
public:
    RecordingLink(std::unique_ptr<Link> inner, Recorder* recorder, bool relay)
        : inner_(std::move(inner)), rec_(recorder), relay_(relay) {}
    QString describe() const override { return inner_->describe(); }
    bool open(QString* error) override;
    void close() override { inner_->close(); }
    bool write(const QByteArray& bytes, QString* error) override;
    int read(char* buf, int max, qint64 deadlineUs, QString* error) override;
    void discardInput() override { inner_->discardInput(); }
    QStringList openNotes() const override { return inner_->openNotes(); }

private:
    std::unique_ptr<Link> inner_;
    Recorder* rec_;
    bool relay_;
};

// The driver's entry points with ComCommunication, DataCom and
// SetRegisterData recording into recorder. One recorder a process (the
// driver is one object too); null stops recording through them.
DriverApi recordingApi(const DriverApi& real, Recorder* recorder, bool relay);
void stopRecordingApi();

// The host's own words for the next SetRegisterData call on this thread
// ("setpoint=1234"), kept with its record so that a replay shows it alike.
void nameNextWrite(const QString& order);

}  // namespace record
}  // namespace host

#endif
