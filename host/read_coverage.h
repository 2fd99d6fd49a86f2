// Which variables accepted reads have covered since a point in time. The
// exchange loop counts a full pass each time every variable has been read
// at least once, however many exchanges failed in between.
#ifndef XGT_HOST_READ_COVERAGE_H
#define XGT_HOST_READ_COVERAGE_H

#include <QtCore/QBitArray>
#include <QtCore/QHash>
#include <QtCore/QVector>

#include "host/journal.h"
#include "host/var_file.h"

namespace host {

// Words [first, first + count) of a request and its area letter; false for a
// type outside 0..16. A bit write carries a bit position: its one word.
bool requestWords(const RW_VAR& r, char* letter, int* first, int* count);

class ReadCoverage {
public:
    ReadCoverage() = default;  // no variables: never complete
    ReadCoverage(const QVector<HostVariable>& vars, bool multiStation, int defaultStation);

    // Feeds one attempt; true when every variable has now been read since
    // the last reset.
    bool apply(const Attempt& a);
    bool complete() const { return !spans_.isEmpty() && left_ == 0; }
    void reset();

private:
    struct Span {
        int first = 0;
        int words = 0;
        QBitArray seen;
        int seenCount = 0;
    };
    static int key(char letter, int station) { return (uchar(letter) << 8) | (station & 0xFF); }

    bool multiStation_ = false;
    QVector<Span> spans_;
    QHash<int, QVector<int>> byArea_;  // area letter and station -> spans
    int left_ = 0;                     // spans not yet read whole
};

}  // namespace host

#endif
