// An outlet that takes screen writes from outside (the panel, the gateway).
// The main thread takes what was asked, queues each as --write does, and
// answers each when it ends, so every outlet's writes take one path.
#ifndef XGT_HOST_WRITE_SOURCE_H
#define XGT_HOST_WRITE_SOURCE_H

#include <QtCore/QString>
#include <QtCore/QVector>
#include <deque>

namespace host {

// "NAME=V1,V2", as --write takes it.
struct WriteRequest {
    quint64 id = 0;
    QString order;
};

struct WriteAnswer {
    int status = 200;         // HTTP status, for the panel
    bool ok = false;
    int result = -1;          // last result code, -1: none
    QString error;            // empty when ok
};

class WriteSource {
public:
    virtual ~WriteSource() = default;
    // Main thread: the writes asked for since the last call.
    virtual QVector<WriteRequest> takeWrites() = 0;
    virtual void answerWrite(quint64 id, const WriteAnswer& answer) = 0;
};

// An outlet's waiting requests handed over, oldest first; the caller holds
// the outlet's lock.
inline QVector<WriteRequest> takeAll(std::deque<WriteRequest>* requests)
{
    QVector<WriteRequest> out;
    for (WriteRequest& r : *requests)
        out.append(std::move(r));
    requests->clear();
    return out;
}

}  // namespace host

#endif
