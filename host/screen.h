// The host's screens: a live table of the variables on a terminal, plain
// lines otherwise, the trace, and the summary. All of them read the board,
// the journal and the driver's image; none takes part in an exchange.
#ifndef XGT_HOST_SCREEN_H
#define XGT_HOST_SCREEN_H

#include <cstdio>

#include "host/board.h"
#include "host/driver_api.h"

namespace host {

struct ScreenOptions {
    bool live = false;        // redraw a table in place (a terminal)
    bool trace = false;
    bool relay = false;       // frames are relay frames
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
    void message(qint64 elapsedUs, const QString& text);

    // One variable's value from the image: decimal and hexadecimal columns.
    static void formatValue(const HostVariable& v, const QByteArray& bytes, QString* dec,
                            QString* hex);

private:
    QStringList tableLines();
    QString statsLine(const Stats& s) const;
    void print(const QString& line);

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
