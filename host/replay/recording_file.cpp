#include "host/replay/recording_file.h"

#include <QtCore/QFileInfo>
#include <pcap/pcap.h>

namespace host {
namespace replay {
namespace {

using namespace record;

bool readFile(const QString& path, int fileIndex, Recording* rec, QString* error)
{
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_open_offline_with_tstamp_precision(path.toLocal8Bit().constData(),
                                                        PCAP_TSTAMP_PRECISION_MICRO, errbuf);
    if (!p) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(errbuf));
        return false;
    }
    struct Closer {
        pcap_t* p;
        ~Closer() { pcap_close(p); }
    } closer{p};
    if (pcap_datalink(p) != kLinkType) {
        *error = QStringLiteral("%1: link type %2, not a recording of xgt-host (%3)")
                     .arg(path)
                     .arg(pcap_datalink(p))
                     .arg(kLinkType);
        return false;
    }
    int number = 0;
    for (;;) {
        pcap_pkthdr* h = nullptr;
        const u_char* data = nullptr;
        const int got = pcap_next_ex(p, &h, &data);
        if (got == PCAP_ERROR_BREAK)
            return true;
        ++number;
        if (got != 1) {
            *error = QStringLiteral("%1: record %2: %3").arg(path).arg(number).arg(QString::fromLocal8Bit(pcap_geterr(p)));
            return false;
        }
        if (h->caplen != h->len) {
            *error = QStringLiteral("%1: record %2: cut to %3 of %4 bytes").arg(path).arg(number).arg(h->caplen).arg(h->len);
            return false;
        }
        StoredRecord s;
        s.file = fileIndex;
        s.number = number;
        const qint64 us = qint64(h->ts.tv_sec) * 1000000 + h->ts.tv_usec;
        QString why;
        if (!decode(QByteArray(reinterpret_cast<const char*>(data), int(h->caplen)), us, &s.r, &why)) {
            *error = QStringLiteral("%1: record %2: %3").arg(path).arg(number).arg(why);
            return false;
        }
        // A rotated file starts with the set-up again, for those who open
        // it alone; read on from the first, it is known already.
        if (fileIndex > 0 && (s.r.kind == Settings || s.r.kind == Vars) && (s.r.flags & Repeated))
            continue;
        rec->records.append(s);
    }
}

}  // namespace

QString where(const Recording& rec, const StoredRecord& s)
{
    if (s.file == 0)
        return QStringLiteral("record %1").arg(s.number);
    return QStringLiteral("%1 record %2").arg(QFileInfo(rec.files.value(s.file)).fileName()).arg(s.number);
}

bool readRecording(const QString& path, Recording* rec, QString* error)
{
    rec->files = QStringList{path};
    if (!readFile(path, 0, rec, error))
        return false;
    for (int n = 1; QFileInfo::exists(QStringLiteral("%1.%2").arg(path).arg(n)); ++n) {
        rec->files << QStringLiteral("%1.%2").arg(path).arg(n);
        if (!readFile(rec->files.last(), n, rec, error))
            return false;
    }
    const QVector<StoredRecord>& rs = rec->records;
    if (rs.size() < 2 || rs[0].r.kind != Settings || rs[1].r.kind != Vars) {
        *error = QStringLiteral("%1: does not start with the settings and the variable list").arg(path);
        return false;
    }
    QString why;
    if (!decodeSettings(rs[0].r.body, &rec->settings, &why)) {
        *error = QStringLiteral("%1: %2: %3").arg(path, where(*rec, rs[0]), why);
        return false;
    }
    if (!decodeVars(rs[1].r.body, &rec->vars, &why)) {
        *error = QStringLiteral("%1: %2: %3").arg(path, where(*rec, rs[1]), why);
        return false;
    }
    return true;
}

}  // namespace replay
}  // namespace host
