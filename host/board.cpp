/*
 * Follows the variables and the screen writes through the exchanges they share with the driver.
 * Each order is parsed into driver bytes and an expected number of requests; each attempt is then
 * matched to variables by area, station and word range, and to writes by requester number and tag.
 * The pass, read and write queries only look at the flags this leaves behind, so attempts must be
 * fed in the order they happened.
 */
#include "host/board.h"

#include "host/areas.h"
#include "host/read_coverage.h"

namespace host {
namespace {

bool parseValue(const QString& text, int* v)
{
    bool ok = false;
    const QString t = text.trimmed();
    const int n = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16)
                                                                          : t.toInt(&ok, 10);
    *v = n;
    return ok;
}

}  // namespace

Board::Board(QVector<HostVariable> vars, bool multiStation, int defaultStation)
    : multiStation_(multiStation)
{
    for (const HostVariable& v : vars) {
        VarState s;
        s.var = v;
        // A variable without a station of its own (negative) takes the default; on a
        // single-station link every variable does.
        s.station = multiStation && v.station >= 0 ? v.station : defaultStation;
        s.readOk = QBitArray(v.wordCount());
        s.readEnded = QBitArray(v.wordCount());
        vars_.append(s);
    }
}

bool Board::addWrite(const QString& order, int maxWriteWords, QString* error)
{
    const int eq = order.indexOf(QLatin1Char('='));
    // Position 0 is refused too, since "=5" names nothing.
    if (eq <= 0) {
        *error = QStringLiteral("--write '%1': expected NAME=VALUE").arg(order);
        return false;
    }
    WriteOrder w;
    w.text = order;
    const QString name = order.left(eq);
    for (int i = 0; i < vars_.size(); ++i)
        if (vars_[i].var.name == name)
            w.var = i;
    if (w.var < 0) {
        *error = QStringLiteral("--write '%1': no variable named '%2'").arg(order, name);
        return false;
    }
    const HostVariable& v = vars_[w.var].var;
    // Empty parts are kept, so "X=" or "X=1,,2" yields an empty value that fails to parse and
    // refuses the whole order.
    const QStringList values = order.mid(eq + 1).split(QLatin1Char(','));
    if (values.size() > v.count) {
        *error = QStringLiteral("--write '%1': %2 values for a variable of %3")
                     .arg(order)
                     .arg(values.size())
                     .arg(v.isBit() ? counted(v.count, "bit", "bits") : counted(v.count, "word", "words"));
        return false;
    }
    for (const QString& text : values) {
        int n = 0;
        // Both signed and unsigned 16-bit spellings pass: -1 and 65535 give the same bytes FF FF.
        if (!parseValue(text, &n) || (v.isBit() ? (n != 0 && n != 1) : (n < -32768 || n > 65535))) {
            *error = QStringLiteral("--write '%1': bad value '%2' (%3)")
                         .arg(order, text,
                              v.isBit() ? QStringLiteral("0 or 1")
                                        : QStringLiteral("-32768..65535, decimal or 0x hex"));
            return false;
        }
        if (v.isBit()) {
            w.data.append(char(n));
        } else {
            // Low byte first: 0x1234 is stored as 34 12.
            w.data.append(char(n & 0xFF));
            w.data.append(char((n >> 8) & 0xFF));
        }
    }
    w.count = values.size();
    const int split = qMax(1, maxWriteWords);
    // Rounded up so a partial last request counts: 25 words split by 10 make (25 + 9) / 10 = 3
    // pieces. Bits go one to a request. The split is at least 1, which keeps the division valid.
    w.pieces = v.isBit() ? w.count : (w.count + split - 1) / split;
    w.tag = nextTag_++;
    writes_.append(w);
    return true;
}

// The indexes come back in ascending order and refer to the list as it is now. Forgetting a write
// shifts those behind it, so several must be removed from the last to the first.
QVector<int> Board::apply(const Attempt& a)
{
    QVector<int> ended;
    // Result 0 means the exchange is still going on and will be tried again; nothing has ended
    // yet.
    if (a.result == 0)
        return ended;
    const RW_VAR& r = a.request;
    char letter = 0;
    int first = 0, count = 0;
    if (requestWords(r, &letter, &first, &count)) {
        for (VarState& s : vars_) {
            const AreaType* va = areaType(s.var.type);
            // Compared by letter, not by type, so a word read also covers a bit variable lying in
            // the same area. The row is used unchecked: a variable's type must be within 0..16.
            if (va->letter != letter || (multiStation_ && s.station != r.station))
                continue;
            const int vFirst = s.var.firstWord();
            // Overlap of two half-open word ranges. A request for 10 words from 10 and a variable
            // of 4 words from 18 give lo 18 and hi 20, so the variable's words 0 and 1 are marked.
            const int lo = qMax(first, vFirst);
            const int hi = qMin(first + count, vFirst + s.var.wordCount());
            if (lo >= hi)
                continue;
            s.lastResult = a.result;
            // A write leaves its result code on the variable but proves nothing about reading it.
            if (r.rwMode != 0)
                continue;
            for (int w = lo; w < hi; ++w) {
                // Set for a given-up read as well, which is why a variable can have passed without
                // ever having been read.
                s.readEnded.setBit(w - vFirst);
                if (accepted(a.result))
                    s.readOk.setBit(w - vFirst);
            }
            // Fresh once every word of it is known; a piece of a longer
            // variable read now still counts as its latest news.
            if (accepted(a.result) && s.everRead())
                s.lastOkUs = a.endUs;
        }
    }
    // An order not yet queued cannot be touched by an attempt, nor can one queued at or after the
    // end of a failed exchange be dropped by it.
    for (int i = 0; i < writes_.size(); ++i) {
        WriteOrder& w = writes_[i];
        if (!w.queued || w.done)
            continue;
        const bool mine = r.rwMode == 1 && r.connNo == kWriteConnNo && r.userTag == w.tag;
        if (mine) {
            w.lastResult = a.result;
            // With 3 pieces the first two acceptances stop here and the third falls through to
            // finish the order. A failed piece finishes it at once, however many were accepted
            // before.
            if (accepted(a.result) && ++w.acceptedPieces < w.pieces)
                continue;
            w.done = true;
            w.ok = accepted(a.result);
            w.outcome = w.ok ? QStringLiteral("accepted (%1)").arg(a.result)
                             : QStringLiteral("given up (%1 %2)").arg(a.result).arg(resultName(a.result));
            ended.append(i);
        } else if (!accepted(a.result) && w.queuedUs < a.endUs &&
                   (!multiStation_ || vars_[w.var].station == r.station)) {
            // A given-up exchange takes the pending writes (of its station) with it.
            w.done = true;
            w.ok = false;
            w.outcome = QStringLiteral("dropped: an exchange was given up (%1 %2)")
                            .arg(a.result)
                            .arg(resultName(a.result));
            ended.append(i);
        }
    }
    return ended;
}

bool Board::allPassed() const
{
    for (const VarState& s : vars_)
        if (!s.passed())
            return false;
    return true;
}

bool Board::allRead() const
{
    for (const VarState& s : vars_)
        if (!s.everRead())
            return false;
    return true;
}

bool Board::writesDone() const
{
    // True with no writes at all, so a run without orders ends on its reads alone.
    for (const WriteOrder& w : writes_)
        if (!w.done)
            return false;
    return true;
}

bool Board::writesOk() const
{
    // A pending write counts as not ok, because the flag is set only when an order ends accepted.
    for (const WriteOrder& w : writes_)
        if (!w.ok)
            return false;
    return true;
}

QStringList Board::unread() const
{
    QStringList out;
    for (const VarState& s : vars_)
        if (!s.everRead())
            out << s.var.name;
    return out;
}

}  // namespace host
