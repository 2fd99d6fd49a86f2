// Reading a recorded session back: the pcap file through libpcap, and the
// files it was rotated into after it (FILE.1, FILE.2, ...), as one list of
// records. Anything that is not a whole recording of ours is refused with a
// message that names the file and the record.
#ifndef XGT_HOST_RECORDING_FILE_H
#define XGT_HOST_RECORDING_FILE_H

#include "host/record/record_format.h"

namespace host {
namespace replay {

struct StoredRecord {
    record::Record r;
    int file = 0;             // 0: the file given, n: its rotation .n
    int number = 0;           // 1-based within its file, as Wireshark numbers frames
};

struct Recording {
    QStringList files;
    QVector<StoredRecord> records;  // the rotated files' repeated set-up left out
    record::SessionSettings settings;
    QVector<HostVariable> vars;
};

// "record 57" or "FILE.1 record 3": where a record is, for messages.
QString where(const Recording& rec, const StoredRecord& s);

// Reads path and its rotations; false with a message. Bodies of the set-up
// records are decoded here, the others where they are used.
bool readRecording(const QString& path, Recording* rec, QString* error);

}  // namespace replay
}  // namespace host

#endif
