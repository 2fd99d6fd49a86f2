/*
 * Follows each write from its first attempt to its end and checks that accepted reads show only
 * possible values. absorb sorts the attempts: absorbWrite compares a request with what its block
 * should have sent and records its fate, while absorbRead tests each word with plausible. Both
 * share the record of what was sent, so attempts must arrive in journal order, or a read would be
 * judged before the write it shows. The end of a paced write is passed back through its Block,
 * which lets the screen issue the next one.
 */
#include "ledger.h"

#include "host/areas.h"

namespace soak {

namespace {

// Not the tests' support library's: it would bring the driver's static copy
// and build flag into a program that loads the driver by file name only. Nor
// the simulator's: the check on replies stays apart from what made them.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Capitals only: a reply with lower-case digits counts as not hex.
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Word i of a link read reply (four digits, low byte first); -1 if not hex.
int replyWord(const QByteArray& reply, int i)
{
    int v = 0;
    const int at = 2 + 4 * i;
    // Takes the high byte's digits first: 3412 is read as 1, 2, 3, 4 and gives 0x1234. The caller
    // has checked the length.
    for (int j : {2, 3, 0, 1}) {
        const int d = hexDigit(reply.at(at + j));
        if (d < 0)
            return -1;
        v = v << 4 | d;
    }
    return v;
}

}  // namespace

Ledger::Ledger(Layout* layout, Problems* problems) : layout_(layout), problems_(problems)
{
    const size_t n = layout->blocks.size();
    fate_.resize(n);
    sent_.resize(n);
    // 0 means none accepted yet, as write numbers start at 1.
    lastAccepted_.assign(n, 0);
    sentOne_.assign(n, false);
}

void Ledger::absorb(const host::Attempt& a)
{
    ++attempts;
    if (a.request.rwMode == 1)
        absorbWrite(a);
    else if (host::accepted(a.result))
        absorbRead(a);
}

void Ledger::dropped(int tag)
{
    const int b = tagBlock(tag);
    // Moves only the block's ended counter; the write's fate stays Open.
    if (b >= 0 && size_t(b) < layout_->blocks.size())
        ended(*layout_->blocks[size_t(b)], tagSeq(tag));
}

Ledger::Fate Ledger::fate(int block, int seq) const
{
    const std::vector<Fate>& f = fate_[size_t(block)];
    // A number past the end of the list has not been seen in any attempt, so it is still Open.
    return size_t(seq) < f.size() ? f[size_t(seq)] : Open;
}

bool Ledger::sent(int block, int seq) const
{
    const std::vector<char>& s = sent_[size_t(block)];
    return size_t(seq) < s.size() && s[size_t(seq)];
}

void Ledger::absorbWrite(const host::Attempt& a)
{
    const RW_VAR& r = a.request;
    const int b = tagBlock(r.userTag), s = tagSeq(r.userTag);
    // Checked before the tag is used as an index. Screens pass their number plus 1 as connNo,
    // hence 1 to kScreens.
    if (r.connNo < 1 || r.connNo > kScreens || b < 0 || size_t(b) >= layout_->blocks.size() ||
        s < 1) {
        problems_->add(QStringLiteral("a write nobody made went out: connNo %1 userTag %2")
                           .arg(r.connNo).arg(r.userTag));
        return;
    }
    Block& blk = *layout_->blocks[size_t(b)];
    // The data is worked out again from the tag alone. A mismatch is reported, but the write is
    // still booked below.
    if (r.type != blk.type || r.addr != blk.addr || r.count != blk.count ||
        r.data != writeData(blk, s) || s > blk.issued.load())
        problems_->add(
            QStringLiteral("write %1 of block %2 went out changed: type %3 addr %4 count %5")
                .arg(s)
                .arg(b)
                .arg(r.type)
                .arg(r.addr)
                .arg(r.count));
    grow(b, s);
    // Marked before the result is looked at: even a write that is not accepted may have reached
    // the simulator's memory, and later reads may show it.
    sent_[size_t(b)][size_t(s)] = true;
    if (blk.bit && bitValue(s))
        sentOne_[size_t(b)] = true;
    // Result 0 leaves the write open, so another attempt of it may follow.
    if (a.result == 0)
        return;
    ++writeExchanges;
    Fate& f = fate_[size_t(b)][size_t(s)];
    if (f != Open)
        problems_->add(QStringLiteral("write %1 of block %2 ended twice").arg(s).arg(b));
    f = host::accepted(a.result) ? Accepted : GivenUp;
    ended(blk, s);
    if (f == Accepted) {
        // Gaps are fine, as newer writes replace queued ones: 7 after 5 passes, 5 after 7 is
        // reported.
        if (s <= lastAccepted_[size_t(b)])
            problems_->add(QStringLiteral("block %1: write %2 accepted after write %3")
                               .arg(b).arg(s).arg(lastAccepted_[size_t(b)]));
        lastAccepted_[size_t(b)] = s;
    }
}

void Ledger::absorbRead(const host::Attempt& a)
{
    const RW_VAR& r = a.request;
    const host::AreaType* area = host::areaType(r.type);
    // Four digits a word and five other bytes: one word makes 9. replyWord relies on this length.
    if (!area || r.count < 1 || a.reply.size() != 4 * r.count + 5) {
        problems_->add(QStringLiteral("read of type %1 addr %2 count %3 accepted with %4 bytes")
                           .arg(r.type).arg(r.addr).arg(r.count).arg(a.reply.size()));
        return;
    }
    for (int i = 0; i < r.count; ++i) {
        const int word = r.addr + i;
        const int v = replyWord(a.reply, i);
        ++readWordsChecked;
        // The sign is tested first, since -1 cast to quint16 would pass as 0xFFFF.
        if (v < 0 || !plausible(area->letter, word, quint16(v)))
            problems_->add(QStringLiteral("accepted reply gave %1 %2 = %3")
                               .arg(area->letter).arg(word)
                               .arg(v < 0 ? QStringLiteral("non-hex digits")
                                          : QStringLiteral("0x") + QString::number(v, 16)));
    }
}

// A value the simulator can have held: its own, or one a write sent.
bool Ledger::plausible(char letter, int word, quint16 v) const
{
    const Role role = layout_->role(letter, word);
    switch (role.kind) {
    case Role::Self:
        return v == selfValue(letter, word);
    case Role::Written:
        // 0 is what the word holds before its first write. For other values seqOf always yields a
        // number, and sent rejects those that never went out.
        return v == 0 || sent(role.block, seqOf(role.block, role.k, v));
    case Role::Bits:
        for (int j = 0; j < 16; ++j) {
            // A clear bit proves nothing wrong. A set one needs an odd write by its owner: 0x0800
            // in word 300 is position 300 * 16 + 11 = 4811.
            if (!(v >> j & 1))
                continue;
            const auto owner = layout_->bitOwner.constFind(word * 16 + j);
            if (owner == layout_->bitOwner.constEnd() || !sentOne_[size_t(*owner)])
                return false;
        }
        return true;
    case Role::Zero:
        break;
    }
    return v == 0;
}

void Ledger::ended(Block& b, int seq)
{
    if (b.paced)
        b.ended.store(seq, std::memory_order_release);
}

void Ledger::grow(int b, int s)
{
    if (fate_[size_t(b)].size() <= size_t(s)) {
        // Write numbers index directly, so s needs s + 1 entries and entry 0 stays unused.
        fate_[size_t(b)].resize(size_t(s) + 1, Open);
        sent_[size_t(b)].resize(size_t(s) + 1, 0);
    }
}

}  // namespace soak
