/*
 * Turns journal entries, board state and driver values into terminal text, by one of two routes.
 * In live mode without the trace, messages are held in notes_ and refresh() redraws the whole
 * screen with them; otherwise messages go out as they come and refresh() adds a line per changed
 * variable. consume() hands each attempt to the board before anything is printed about it, so
 * tables and write outcomes reflect the attempts consumed so far. print() leaves flushing to its
 * callers, and summary() also copies its line to the log.
 */
#include "host/screen.h"

#include "host/areas.h"
#include "host/frame_decode.h"

namespace host {
namespace {

QString stamp(qint64 us)
{
    // Seconds with three decimals, right-aligned in 8 places: 1234567 us gives "[   1.235]".
    return QStringLiteral("[%1]").arg(double(us) / 1e6, 8, 'f', 3);
}

QString addressOf(const VarState& s, bool multiStation)
{
    QString a = typeAlias(s.var.type) + QLatin1Char(' ') + s.var.addrText;
    if (s.var.count > 1)
        a += QStringLiteral(" x%1").arg(s.var.count);
    if (multiStation)
        a += QStringLiteral(" @%1").arg(s.station);
    return a;
}

QString resultOf(int code)
{
    // A negative code shows as a dash; refresh() also holds such rows back from plain output.
    return code < 0 ? QStringLiteral("-") : QStringLiteral("%1 %2").arg(code).arg(resultName(code));
}

QString pad(const QString& s, int w) { return s.leftJustified(w, QLatin1Char(' ')); }

}  // namespace

QString formatUs(qint64 us)
{
    if (us < 0)
        return QStringLiteral("-");
    if (us < 10000)
        return QStringLiteral("%1 ms").arg(double(us) / 1000, 0, 'f', 2);
    return QStringLiteral("%1 ms").arg(double(us) / 1000, 0, 'f', 1);
}

// shown_ gets its size from the board here and refresh() indexes it by variable, so the board must
// hold its full variable list before the screen is built, and the list must not grow afterwards.
Screen::Screen(const DriverApi& api, Board* board, ScreenOptions options, FILE* out)
    : api_(api), board_(board), o_(options), out_(out), shown_(board->vars().size())
{
}

void Screen::print(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), out_);
    std::fputc('\n', out_);
}

void Screen::summary(const QString& line)
{
    print(line);
    // The blank spacer lines stay out of the log, and the indent that sets off the printed lines
    // is trimmed.
    if (o_.log && !line.isEmpty())
        o_.log->write(Level::Info, line.trimmed());
}

void Screen::keep(const QString& line)
{
    notes_.append(line);
    if (notes_.size() > 4)
        notes_.removeFirst();
}

void Screen::message(qint64 elapsedUs, const QString& text, Level level, qint64 wallMs)
{
    if (o_.log)
        o_.log->write(level, text, wallMs);
    const QString line = stamp(elapsedUs) + QLatin1Char(' ') + text;
    if (o_.live && !o_.trace) {
        // The live table shows the last few on its next redraw.
        keep(line);
        return;
    }
    print(line);
    std::fflush(out_);
}

void Screen::formatValue(const HostVariable& v, const QByteArray& b, QString* dec, QString* hex,
                         bool all)
{
    // A bit variable has one byte per bit in b. The decimal column shows the first bit alone, also
    // for a string of bits, and 0 when b is empty.
    if (v.isBit()) {
        *dec = QString::number(b.isEmpty() ? 0 : int(uchar(b[0])));
        if (v.count == 1) {
            *hex = QStringLiteral("0x") + *dec;
            return;
        }
        // 20 bits without all give the first 16, then "..."; with all they give 16, a space and 4
        // more.
        const int shown = all ? b.size() : qMin(b.size(), 16);
        QString bits;
        for (int i = 0; i < shown; ++i) {
            // In groups of 16 once there are more, so that a bit can be counted to.
            if (i > 0 && i % 16 == 0)
                bits += QLatin1Char(' ');
            bits += b[i] ? QLatin1Char('1') : QLatin1Char('0');
        }
        *hex = bits + (shown < b.size() ? QStringLiteral("...") : QString()) +
               QStringLiteral(" (bit 0 left)");
        return;
    }
    // Words are stored low byte first: bytes 34 12 give 0x1234, decimal 4660. A word that b is too
    // short for reads as 0, so a short or empty buffer is not read past its end.
    auto word = [&](int i) {
        return i * 2 + 1 < b.size() ? uint(uchar(b[2 * i])) | (uint(uchar(b[2 * i + 1])) << 8) : 0u;
    };
    *dec = QString::number(word(0));
    // The count comes from the variable, not from the bytes: with a count of 6 and no all, four
    // words and " ..." are shown.
    const int shown = all ? v.count : qMin(v.count, 4);
    QStringList words;
    for (int i = 0; i < shown; ++i)
        words << QStringLiteral("%1").arg(word(i), 4, 16, QLatin1Char('0')).toUpper();
    *hex = QStringLiteral("0x") + words.join(QLatin1Char(' '));
    if (shown < v.count)
        *hex += QStringLiteral(" ...");
}

void Screen::consume(const QVector<JournalEntry>& entries)
{
    for (const JournalEntry& e : entries) {
        // An entry with a note is text only; its attempt is not looked at.
        if (!e.note.isEmpty()) {
            message(e.atUs, e.note, e.level, e.wallMs);
            continue;
        }
        const Attempt& a = e.attempt;
        // apply() must see each attempt even with the trace off, since the tables and the write
        // outcomes come from the board. It returns indexes into writes() for the orders this
        // attempt ended.
        const QVector<int> ended = board_->apply(a);
        if (o_.trace) {
            const int words = o_.allWords ? -1 : kDecodedWords;
            // Hex, the bytes as text, then what they mean.
            auto bytes = [](const QByteArray& b) { return hexBytes(b) + QStringLiteral("  ") + printableBytes(b); };
            print(stamp(a.atUs) + QStringLiteral(" >> ") +
                  (a.linkUp ? bytes(a.frame) : QStringLiteral("(link down, not sent)")) +
                  QStringLiteral("  ") + decodeFrame(a.frame, o_.relay, words) +
                  (a.settled ? QStringLiteral(" (after a quiet line)") : QString()));
            // The raw bytes get a line of their own when they differ from the reply handed on. If
            // 12 bytes came around a 10-byte reply, this shows the 12 and the next line the 10.
            if (!a.received.isEmpty() && a.received != a.reply)
                print(stamp(a.endUs) + QStringLiteral(" <~ ") + bytes(a.received) +
                      QStringLiteral("  came, %1; %2")
                          .arg(counted(a.received.size(), "byte", "bytes"))
                          .arg(a.reply.size() == a.replyLength
                                   ? QStringLiteral("reply located, %1 dropped")
                                         .arg(counted(a.strayBytes, "stray byte", "stray bytes"))
                                   : QStringLiteral("no reply in it")));
            print(stamp(a.endUs) + QStringLiteral(" << ") +
                  (a.reply.isEmpty() ? QStringLiteral("(nothing)") : bytes(a.reply)) +
                  QStringLiteral("  ") + decodeReply(a.reply, a.replyLength, words) +
                  QStringLiteral(" -> result %1 %2, %3")
                      .arg(a.result)
                      .arg(resultName(a.result), formatUs(a.attemptUs)));
        }
        // Told after the trace lines, so an outcome stands below the exchange that brought it.
        for (int i : ended) {
            const WriteOrder& w = board_->writes()[i];
            message(a.endUs, QStringLiteral("write %1: %2").arg(w.text, w.outcome),
                    w.ok ? Level::Info : Level::Warn, e.wallMs);
        }
    }
    std::fflush(out_);
}

QStringList Screen::tableLines()
{
    const QVector<VarState>& vars = board_->vars();
    const bool multi = board_->multiStation();
    // The starting widths leave room for the headings, and the rows can widen them. So all rows
    // are gathered before the first line is padded.
    int nameW = 4, addrW = 7, decW = 5, hexW = 6;
    struct Row {
        QString name, addr, dec, hex, result;
    };
    QVector<Row> rows;
    for (const VarState& s : vars) {
        Row r{s.var.name, addressOf(s, multi), QStringLiteral("-"), QStringLiteral("-"),
              resultOf(s.lastResult)};
        // Until a variable was read, its value columns keep the dash rather than show image
        // content that no read has filled.
        if (s.everRead()) {
            QByteArray bytes;
            api_.GetRegisterData(s.var.name, s.var.type, s.var.addrText, s.station, &bytes,
                                 s.var.count);
            formatValue(s.var, bytes, &r.dec, &r.hex, o_.allWords);
        }
        nameW = qMax(nameW, r.name.size());
        addrW = qMax(addrW, r.addr.size());
        decW = qMax(decW, r.dec.size());
        hexW = qMax(hexW, r.hex.size());
        rows.append(r);
    }
    QStringList lines;
    lines << pad(QStringLiteral("NAME"), nameW) + QStringLiteral("  ") +
                 pad(QStringLiteral("ADDRESS"), addrW) + QStringLiteral("  ") +
                 QStringLiteral("VALUE").rightJustified(decW) + QStringLiteral("  ") +
                 pad(QStringLiteral("HEX"), hexW) + QStringLiteral("  RESULT");
    for (const Row& r : rows)
        lines << pad(r.name, nameW) + QStringLiteral("  ") + pad(r.addr, addrW) +
                     QStringLiteral("  ") + r.dec.rightJustified(decW) + QStringLiteral("  ") +
                     pad(r.hex, hexW) + QStringLiteral("  ") + r.result;
    return lines;
}

QString Screen::statsLine(const Stats& s) const
{
    return QStringLiteral("exchanges %1  attempts %2  retries %3  given up %4  |  exchange last %5, "
                          "longest %6  |  pass last %7")
        .arg(s.exchanges)
        .arg(s.attempts)
        .arg(s.retries)
        .arg(s.givenUp)
        .arg(formatUs(s.lastExchangeUs), formatUs(s.longestExchangeUs), formatUs(s.lastPassUs));
}

void Screen::refresh(const Stats& stats, qint64 elapsedUs, const QString& link)
{
    const QStringList lines = tableLines();
    // With the trace on, its lines scroll by, so the table is not redrawn in place and plain rows
    // are printed instead.
    if (o_.live && !o_.trace) {
        QStringList screen;
        screen << QStringLiteral("xgt-host  %1  %2 s  link %3")
                      .arg(link)
                      .arg(double(elapsedUs) / 1e6, 0, 'f', 1)
                      .arg(stats.linkUp ? "up" : "DOWN");
        screen << QString() << lines << QString() << statsLine(stats);
        QStringList codes;
        for (auto it = stats.perCode.begin(); it != stats.perCode.end(); ++it)
            codes << QStringLiteral("%1 %2: %3").arg(it.key()).arg(resultName(it.key())).arg(it.value());
        screen << QStringLiteral("result codes  ") + codes.join(QStringLiteral(", "));
        for (const WriteOrder& w : board_->writes())
            screen << QStringLiteral("write %1: %2")
                          .arg(w.text, w.done ? w.outcome
                                              : w.queued ? QStringLiteral("queued")
                                                         : QStringLiteral("waiting"));
        if (!notes_.isEmpty())
            screen << QString() << notes_;
        // Home, each line cleared to its end, then the rest of the screen.
        QString frame = drawn_ ? QStringLiteral("\x1b[H") : QStringLiteral("\x1b[2J\x1b[H");
        for (const QString& l : screen)
            frame += l + QStringLiteral("\x1b[K\n");
        frame += QStringLiteral("\x1b[J");
        std::fputs(frame.toLocal8Bit().constData(), out_);
        std::fflush(out_);
        // From now on a frame starts at the home position without erasing the screen first, so the
        // text is overwritten rather than blanked and drawn again.
        drawn_ = true;
        return;
    }
    // Plain output: a line for each row that changed since it was last shown.
    for (int i = 0; i < board_->vars().size(); ++i) {
        // simplified() squeezes the padding to single spaces. Without it, one long value that
        // widens a column would make the other rows look changed and print them again.
        const QString row = lines[i + 1].simplified();
        if (row != shown_[i] && board_->vars()[i].lastResult >= 0) {
            print(stamp(elapsedUs) + QLatin1Char(' ') + row);
            shown_[i] = row;
        }
    }
    std::fflush(out_);
}

void Screen::finish(const Stats& s, qint64 elapsedUs, const QString& link, bool once)
{
    // The live table is redrawn a last time and the summary goes below it. Plain output has shown
    // changed rows only, so here it gets the whole table.
    if (o_.live && !o_.trace) {
        refresh(s, elapsedUs, link);
    } else {
        print(QString());
        for (const QString& l : tableLines())
            print(l);
    }
    QStringList codes;
    for (auto it = s.perCode.begin(); it != s.perCode.end(); ++it)
        codes << QStringLiteral("%1 (%2) x%3").arg(it.key()).arg(resultName(it.key())).arg(it.value());
    print(QString());
    summary(QStringLiteral("summary after %1 s on %2").arg(double(elapsedUs) / 1e6, 0, 'f', 1).arg(link));
    summary(QStringLiteral("  exchanges %1, attempts %2, retries %3, given up %4")
                .arg(s.exchanges)
                .arg(s.attempts)
                .arg(s.retries)
                .arg(s.givenUp));
    summary(QStringLiteral("  result codes: %1").arg(codes.isEmpty() ? QStringLiteral("none")
                                                                      : codes.join(QStringLiteral(", "))));
    summary(QStringLiteral("  exchange time: last %1, longest %2")
                .arg(formatUs(s.lastExchangeUs), formatUs(s.longestExchangeUs)));
    summary(QStringLiteral("  full pass over the read list: last %1, longest %2, %3")
                .arg(formatUs(s.lastPassUs), formatUs(s.longestPassUs),
                     counted(s.passes, "pass", "passes")));
    summary(QStringLiteral("  link: %1, lost %2, reopened %3; %4 for a quiet line "
                           "(%5 dropped); %6 around replies")
                .arg(s.linkUp ? "up" : "down")
                .arg(counted(s.linkLosses, "time", "times"), counted(s.reopens, "time", "times"),
                     counted(s.settles, "wait", "waits"),
                     counted(s.discardedBytes, "late byte", "late bytes"),
                     counted(s.strayBytes, "stray byte", "stray bytes")));
    summary(QStringLiteral("  callbacks: notify %1, once-read done %2").arg(s.notifies).arg(s.onceDone));
    if (s.dropped)
        summary(QStringLiteral("  journal: %1 not shown").arg(counted(s.dropped, "entry", "entries")));
    for (const WriteOrder& w : board_->writes())
        summary(QStringLiteral("  write %1: %2")
                    .arg(w.text, w.done ? w.outcome : QStringLiteral("not finished")));
    // For a once run, an empty unread list from the board means that all were read; otherwise the
    // list itself is printed.
    if (once) {
        const QStringList unread = board_->unread();
        const int n = board_->vars().size();
        summary(unread.isEmpty()
                    ? (n == 1 ? QStringLiteral("  once: the variable read")
                              : QStringLiteral("  once: all %1 variables read").arg(n))
                    : QStringLiteral("  once: not read: %1").arg(unread.join(QStringLiteral(", "))));
    }
    std::fflush(out_);
}

}  // namespace host
