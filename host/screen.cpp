#include "host/screen.h"

#include "host/areas.h"
#include "host/frame_decode.h"

namespace host {
namespace {

QString stamp(qint64 us)
{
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

Screen::Screen(const DriverApi& api, Board* board, ScreenOptions options, FILE* out)
    : api_(api), board_(board), o_(options), out_(out), shown_(board->vars().size())
{
}

void Screen::print(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), out_);
    std::fputc('\n', out_);
}

void Screen::message(qint64 elapsedUs, const QString& text)
{
    const QString line = stamp(elapsedUs) + QLatin1Char(' ') + text;
    if (o_.live && !o_.trace) {
        // The live table shows the last few on its next redraw.
        notes_.append(line);
        if (notes_.size() > 4)
            notes_.removeFirst();
        return;
    }
    print(line);
    std::fflush(out_);
}

void Screen::formatValue(const HostVariable& v, const QByteArray& b, QString* dec, QString* hex)
{
    if (v.isBit()) {
        *dec = QString::number(b.isEmpty() ? 0 : int(uchar(b[0])));
        if (v.count == 1) {
            *hex = QStringLiteral("0x") + *dec;
            return;
        }
        QString bits;
        for (int i = 0; i < b.size() && i < 16; ++i)
            bits += b[i] ? QLatin1Char('1') : QLatin1Char('0');
        *hex = bits + (b.size() > 16 ? QStringLiteral("...") : QString());
        return;
    }
    auto word = [&](int i) {
        return i * 2 + 1 < b.size() ? uint(uchar(b[2 * i])) | (uint(uchar(b[2 * i + 1])) << 8) : 0u;
    };
    *dec = QString::number(word(0));
    QStringList words;
    for (int i = 0; i < v.count && i < 4; ++i)
        words << QStringLiteral("%1").arg(word(i), 4, 16, QLatin1Char('0')).toUpper();
    *hex = QStringLiteral("0x") + words.join(QLatin1Char(' '));
    if (v.count > 4)
        *hex += QStringLiteral(" ...");
}

void Screen::consume(const QVector<JournalEntry>& entries)
{
    for (const JournalEntry& e : entries) {
        if (!e.note.isEmpty()) {
            message(e.atUs, e.note);
            continue;
        }
        const Attempt& a = e.attempt;
        const QVector<int> ended = board_->apply(a);
        if (o_.trace) {
            print(stamp(a.atUs) + QStringLiteral(" >> ") +
                  (a.linkUp ? hexBytes(a.frame) : QStringLiteral("(link down, not sent)")) +
                  QStringLiteral("  | ") + decodeFrame(a.frame, o_.relay) +
                  (a.settled ? QStringLiteral(" (after a quiet line)") : QString()));
            if (!a.received.isEmpty() && a.received != a.reply)
                print(stamp(a.endUs) + QStringLiteral(" <~ ") + hexBytes(a.received) +
                      QStringLiteral("  | came, %1 bytes; %2")
                          .arg(a.received.size())
                          .arg(a.reply.size() == a.replyLength
                                   ? QStringLiteral("reply located, %1 stray bytes dropped").arg(a.strayBytes)
                                   : QStringLiteral("no reply in it")));
            print(stamp(a.endUs) + QStringLiteral(" << ") +
                  (a.reply.isEmpty() ? QStringLiteral("(nothing)") : hexBytes(a.reply)) +
                  QStringLiteral("  | ") + decodeReply(a.reply, a.replyLength) +
                  QStringLiteral(" -> result %1 %2, %3")
                      .arg(a.result)
                      .arg(resultName(a.result), formatUs(a.attemptUs)));
        }
        for (int i : ended) {
            const WriteOrder& w = board_->writes()[i];
            message(a.endUs, QStringLiteral("write %1: %2").arg(w.text, w.outcome));
        }
    }
    std::fflush(out_);
}

QStringList Screen::tableLines()
{
    const QVector<VarState>& vars = board_->vars();
    const bool multi = board_->multiStation();
    int nameW = 4, addrW = 7, decW = 5, hexW = 6;
    struct Row {
        QString name, addr, dec, hex, result;
    };
    QVector<Row> rows;
    for (const VarState& s : vars) {
        Row r{s.var.name, addressOf(s, multi), QStringLiteral("-"), QStringLiteral("-"),
              resultOf(s.lastResult)};
        if (s.everRead()) {
            QByteArray bytes;
            api_.GetRegisterData(s.var.name, s.var.type, s.var.addrText, s.station, &bytes,
                                 s.var.count);
            formatValue(s.var, bytes, &r.dec, &r.hex);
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
        drawn_ = true;
        return;
    }
    // Plain output: a line for each row that changed since it was last shown.
    for (int i = 0; i < board_->vars().size(); ++i) {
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
    print(QStringLiteral("summary after %1 s on %2").arg(double(elapsedUs) / 1e6, 0, 'f', 1).arg(link));
    print(QStringLiteral("  exchanges %1, attempts %2, retries %3, given up %4")
              .arg(s.exchanges)
              .arg(s.attempts)
              .arg(s.retries)
              .arg(s.givenUp));
    print(QStringLiteral("  result codes: %1").arg(codes.isEmpty() ? QStringLiteral("none")
                                                                    : codes.join(QStringLiteral(", "))));
    print(QStringLiteral("  exchange time: last %1, longest %2")
              .arg(formatUs(s.lastExchangeUs), formatUs(s.longestExchangeUs)));
    print(QStringLiteral("  full pass over the read list: last %1, longest %2, %3 passes")
              .arg(formatUs(s.lastPassUs), formatUs(s.longestPassUs))
              .arg(s.passes));
    print(QStringLiteral("  link: %1, lost %2 times, reopened %3 times; %4 waits for a quiet line "
                         "(%5 late bytes dropped); %6 stray bytes around replies")
              .arg(s.linkUp ? "up" : "down")
              .arg(s.linkLosses)
              .arg(s.reopens)
              .arg(s.settles)
              .arg(s.discardedBytes)
              .arg(s.strayBytes));
    print(QStringLiteral("  callbacks: notify %1, once-read done %2").arg(s.notifies).arg(s.onceDone));
    if (s.dropped)
        print(QStringLiteral("  journal: %1 entries not shown").arg(s.dropped));
    for (const WriteOrder& w : board_->writes())
        print(QStringLiteral("  write %1: %2")
                  .arg(w.text, w.done ? w.outcome : QStringLiteral("not finished")));
    if (once) {
        const QStringList unread = board_->unread();
        print(unread.isEmpty()
                  ? QStringLiteral("  once: all %1 variables read").arg(board_->vars().size())
                  : QStringLiteral("  once: not read: %1").arg(unread.join(QStringLiteral(", "))));
    }
    std::fflush(out_);
}

}  // namespace host
