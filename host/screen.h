// The host's screens: a live table of the variables on a terminal, plain
// lines otherwise, the trace, and the summary. All of them read the board,
// the journal and the driver's image; none takes part in an exchange.
#ifndef XGT_HOST_SCREEN_H
#define XGT_HOST_SCREEN_H

#include <cstdio>

#include "host/board.h"
#include "host/driver_api.h"
#include "host/log.h"

namespace host {

struct ScreenOptions {
    bool live = false;        // redraw a table in place (a terminal)
    bool trace = false;
    bool relay = false;       // frames are relay frames
    bool allWords = false;    // every word and bit of a value, every data word of a frame
    Log* log = nullptr;       // messages and the summary go here too
};

class Screen {
public:
    Screen(const DriverApi& api, Board* board, ScreenOptions options, FILE* out);

    // Feeds the journal's new entries to the board and prints what plain
    // output and the trace show of them.
    void consume(const QVector<JournalEntry>& entries);
    // A screen refresh: read every variable from the driver's image.
    void refresh(const Stats& stats, qint64 elapsedUs, const QString& link);
    // The final table (plain output) and the summary.
    void finish(const Stats& stats, qint64 elapsedUs, const QString& link, bool once);
    // wallMs < 0: now, for the log.
    void message(qint64 elapsedUs, const QString& text, Level level = Level::Info, qint64 wallMs = -1);
    // A line the live table shows among its messages, told elsewhere already.
    void keep(const QString& line);

    // One variable's value from the image: decimal and hexadecimal columns.
    // The hexadecimal one shows 4 words or 16 bits, or all of them; a string
    // of bits has the variable's first bit, bit 0, on the left.
    static void formatValue(const HostVariable& v, const QByteArray& bytes, QString* dec,
                            QString* hex, bool all = false);

private:
    QStringList tableLines();
    QString statsLine(const Stats& s) const;
    void print(const QString& line);
    void summary(const QString& line);

    DriverApi api_;
    Board* board_;
    ScreenOptions o_;
    FILE* out_;
    QVector<QString> shown_;  // per variable: the row last printed (plain output)
    QStringList notes_;       // the last messages (live table)
    bool drawn_ = false;
};

QString formatUs(qint64 us);

}  // namespace host

#endif
