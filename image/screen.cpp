// Screen access: reads come from the image and never wait for the link;
// writes go into the image and, while the link runs, into the write queue.
#include "driver/driver_private.h"
#include "image/image_private.h"

using namespace xgt;

int GetRegisterData(QString name, int type, QString addrText, int station, QByteArray* out,
                    int count)
{
    Q_UNUSED(name);
    const int addr = StringAddressToInt(type, addrText);
    if (addr < 0 || !out)
        return 0;
    QMutexLocker lock(&PLC_driver.dataMutex);
    if (settings().multiStation) {
        readStation(*out, station, type, addr, count);
        return 1;
    }
    const Area a = areaOf(type);
    if (a.words) {
        if (a.bit)
            getBits(*out, a.words, itemsOf(a), addr, count);
        else
            getWords(*out, a.words, itemsOf(a), addr, count);
    }
    return 1;
}

namespace {

// Bytes [from, from + n) of data; those past its end are 0.
QByteArray slice(const QByteArray& data, qint64 from, int n)
{
    QByteArray s = data.mid(int(qMin<qint64>(from, data.size())), n);
    if (s.size() < n)
        s.append(QByteArray(n - s.size(), '\0'));
    return s;
}

}  // namespace

int SetRegisterData(QString name, int type, QString addrText, int station, QByteArray* data,
                    int count, int connNo, int userTag)
{
    const int addr = StringAddressToInt(type, addrText);
    if (addr < 0)
        return 0;
    const ComInfo& c = settings();
    const QByteArray values = data ? *data : QByteArray();

    RW_VAR var;
    var.connNo = connNo;
    var.userTag = userTag;
    var.rwMode = 1;
    var.remoteMode = c.remoteMode;
    var.linkId = c.localLinkId;
    var.name = name;
    var.addrText = addrText;
    var.type = type;
    var.station = c.multiStation ? station : c.defaultStation;

    if (c.runMode != kLinkRunning) {
        var.addr = addr;
        var.count = count;
        var.data = values;
        WriteDataToLocal(&var);
        return 1;
    }

    // Only the part inside the area is queued: the image could not hold the
    // rest, and a count far past the area must not cost a request per item.
    const Area a = areaOf(type);
    if (!a.words)
        return 0;
    const Span s = clip(addr, count, itemsOf(a));
    int r = 0;
    if (a.bit) {
        for (qint64 p = s.first; p < s.first + s.count; ++p) {
            var.addr = int(p);
            var.count = 1;
            var.data = slice(values, p - addr, 1);
            r = queueScreenWrite(var);
        }
        return r;
    }
    forEachPiece(int(s.first), int(s.count), maxWriteWords(), [&](int at, int n) {
        var.addr = at;
        var.count = n;
        var.data = slice(values, 2 * (qint64(at) - addr), 2 * n);
        r = queueScreenWrite(var);
        return true;
    });
    return r;
}
