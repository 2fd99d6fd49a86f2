// Reply dispatch: result codes, retries, give-ups and what they drop, the
// once-read completion, readPass and cycleDone, the remote path, and the
// answer record. Every exchange is driven through the exported calls.
#include "support/driver_fixture.h"
#include "support/exchange.h"
#include "support/replies.h"

#include <string>

namespace {

QList<int> stations(const QList<RW_VAR>& list)
{
    QList<int> out;
    for (const RW_VAR& v : list)
        out << v.station;
    return out;
}

using Dispatch = DriverTest;

// --- Result codes ---------------------------------------------------------

struct CodeCase {
    const char* name;
    int connNo;
    bool remote;
    Reply reply;
    int result;
};

const CodeCase kCodeCases[] = {
    {"local_good", 0, false, Reply::Good, 1},
    {"remote_good", 0, true, Reply::Good, 100},
    {"local_bad_sum_conn0", 0, false, Reply::BadSum, 11},
    {"local_no_reply_conn0", 0, false, Reply::None, 41},
    {"local_wrong_length_conn0", 0, false, Reply::WrongLength, 71},
    {"remote_bad_sum_conn0", 0, true, Reply::BadSum, 111},
    {"remote_no_reply_conn0", 0, true, Reply::None, 141},
    {"remote_wrong_length_conn0", 0, true, Reply::WrongLength, 171},
    {"local_bad_sum_conn3", 3, false, Reply::BadSum, 14},
    {"local_bad_sum_conn11", 11, false, Reply::BadSum, 22},
    {"local_no_reply_conn11", 11, false, Reply::None, 52},
    {"local_wrong_length_conn11", 11, false, Reply::WrongLength, 82},
    {"remote_bad_sum_conn11", 11, true, Reply::BadSum, 122},
    {"remote_no_reply_conn11", 11, true, Reply::None, 152},
    {"remote_wrong_length_conn11", 11, true, Reply::WrongLength, 182},
    {"local_bad_sum_conn12", 12, false, Reply::BadSum, 11},
    {"local_no_reply_conn12", 12, false, Reply::None, 41},
    {"local_wrong_length_conn12", 12, false, Reply::WrongLength, 71},
    {"remote_bad_sum_conn12", 12, true, Reply::BadSum, 111},
    {"remote_no_reply_conn12", 12, true, Reply::None, 141},
    {"remote_wrong_length_conn12", 12, true, Reply::WrongLength, 171},
    {"local_bad_sum_conn_minus1", -1, false, Reply::BadSum, 11},
    {"local_no_reply_conn_minus1", -1, false, Reply::None, 41},
    {"local_wrong_length_conn_minus1", -1, false, Reply::WrongLength, 71},
    {"remote_bad_sum_conn_minus1", -1, true, Reply::BadSum, 111},
    {"remote_no_reply_conn_minus1", -1, true, Reply::None, 141},
    {"remote_wrong_length_conn_minus1", -1, true, Reply::WrongLength, 171},
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class ResultCode : public DriverTest, public ::testing::WithParamInterface<CodeCase> {};

// retryLimit 0: the first failure gives up and its code reaches the host.
TEST_P(ResultCode, OfAFinishedExchange)
{
    const CodeCase& c = GetParam();
    queueRead("R", 0, 1, c.connNo, c.remote ? 2 : 1);
    RW_VAR* a = exchange(c.reply);
    EXPECT_EQ(a, &PLC_driver.answer);
    EXPECT_EQ(a->result, c.result);
    EXPECT_EQ(a->connNo, c.connNo);
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
    const bool failed = c.reply != Reply::Good;
    EXPECT_EQ(PLC_driver.commFailed, failed ? 1 : 0);
    EXPECT_EQ(notifiedConnNos(), failed ? std::vector<int>{c.connNo} : std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Table, ResultCode, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& i) { return i.param.name; });

TEST_F(Dispatch, OutcomesOutsideTheTableGive200)
{
    EXPECT_EQ(GetDriverReturnValue(8), 200);
    EXPECT_EQ(GetDriverReturnValue(-1), 200);
    // No frame in flight: the connNo offset is 0.
    EXPECT_EQ(SwitchErrorReturn(40), 41);
    EXPECT_EQ(GetDriverReturnValue(7), 171);
}

struct BufferCase {
    const char* name;
    bool null;
    int keep;    // bytes of a good 9-byte reply in the buffer
    int length;  // what the host says arrived
    int result;
};
void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

const BufferCase kBufferCases[] = {
    {"buffer_of_5_length_9", false, 5, 9, 11},
    {"buffer_of_8_length_9", false, 8, 9, 11},
    {"null_length_9", true, 0, 9, 11},
    {"null_length_0", true, 0, 0, 41},
    {"longer_buffer_good_prefix", false, 12, 9, 1},
};

class ReplyBuffer : public DriverTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(ReplyBuffer, ShorterThanLengthOrNullIsABadReply)
{
    const BufferCase& c = GetParam();
    queueRead("R", 3);
    Protocol* p = ComCommunication();
    ASSERT_NE(p, nullptr);
    QByteArray r = readReply({0x1234}) + "zzz";
    r.truncate(c.keep);
    EXPECT_EQ(DataCom(c.null ? nullptr : &r, c.length)->result, c.result);
    EXPECT_EQ(PLC_driver.areaH[3], c.result == 1 ? 0x1234 : 0);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, ReplyBuffer, ::testing::ValuesIn(kBufferCases),
                         [](const ::testing::TestParamInfo<BufferCase>& i) { return i.param.name; });

// --- Retries --------------------------------------------------------------

TEST_F(Dispatch, RetriesWithinTheLimitThenGivesUp)
{
    info.retryLimit = 2;
    queueRead("R1", 0, 1, 5);
    Protocol* first = ComCommunication();
    EXPECT_EQ(exchange(Reply::BadSum)->result, 0);
    EXPECT_EQ(info.retryCount, 1);
    EXPECT_EQ(ComCommunication(), first);
    EXPECT_EQ(exchange(Reply::None)->result, 0);
    EXPECT_EQ(info.retryCount, 2);
    EXPECT_TRUE(notifyCalls.empty());
    EXPECT_EQ(exchange(Reply::BadSum)->result, 16);
    EXPECT_EQ(info.retryCount, 0);
    EXPECT_EQ(notifiedConnNos(), std::vector<int>{5});
}

// retryCount survives a success, so earlier failures count against the next
// exchange.
TEST_F(Dispatch, RetryCountIsCarriedAcrossExchanges)
{
    info.retryLimit = 3;
    queueRead("R1", 0);
    queueRead("R2", 1);
    struct Step {
        Reply reply;
        const char* inFlight;
        int result;
        int retryCount;
    } const script[] = {
        {Reply::BadSum, "R1", 0, 1},
        {Reply::None, "R1", 0, 2},
        {Reply::Good, "R1", 1, 2},
        {Reply::BadSum, "R2", 0, 3},
        {Reply::BadSum, "R2", 11, 0},
        {Reply::Good, "R1", 1, 0},
    };
    int step = 0;
    for (const Step& s : script) {
        SCOPED_TRACE(step++);
        Protocol* p = ComCommunication();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->var.name, s.inFlight);
        QByteArray r = replyTo(*p, s.reply);
        EXPECT_EQ(DataCom(&r, r.size())->result, s.result);
        EXPECT_EQ(info.retryCount, s.retryCount);
    }
}

// --- Give-up --------------------------------------------------------------

TEST_F(Dispatch, GivenUpCyclicReadDropsEveryPendingWriteAndOnceRead)
{
    queueRead("R1", 0, 1, 4);
    queueRead("R2", 1);
    ASSERT_NE(ComCommunication(), nullptr);  // R1 in flight
    queueWrite("W1", 10);
    queueWrite("W2", 11);
    queueOnceRead("O1", 20, 1, 6, 1);

    QByteArray none;
    EXPECT_EQ(DataCom(&none, 0)->result, 45);
    EXPECT_EQ(names(PLC_driver.readList), "R2 R1");
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_TRUE(PLC_driver.onceReadList.isEmpty());
    EXPECT_EQ(notifiedConnNos(), std::vector<int>{4});
    EXPECT_TRUE(onceCalls.empty());
}

TEST_F(Dispatch, GivenUpWriteInSingleStationModeEmptiesBothQueues)
{
    queueWrite("W1", 1, 2);
    queueWrite("W2", 2);
    queueWrite("W3", 3);
    queueOnceRead("O1", 20, 1, 6, 1);
    EXPECT_EQ(exchange(Reply::None)->result, 43);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_TRUE(PLC_driver.onceReadList.isEmpty());
    // One call when the frame was built, one for the give-up.
    EXPECT_EQ(notifiedConnNos(), (std::vector<int>{2, 2}));
}

TEST_F(Dispatch, GivenUpWriteInMultiStationModeDropsOnlyItsStation)
{
    info.multiStation = 1;
    queueWrite("W5", 1, 0, 5);
    queueWrite("a", 2, 0, 2);
    queueWrite("b", 3, 0, 5);
    queueWrite("c", 4, 0, 5);
    queueWrite("d", 5, 0, 7);
    queueOnceRead("O5", 20, 1, 0, 1, 1, 5);
    queueOnceRead("O3", 21, 1, 0, 2, 1, 3);
    queueOnceRead("O5b", 22, 1, 0, 3, 1, 5);
    RW_VAR read = request("R5", 0, 30, 1);
    read.station = 5;
    AddListReadVar(&read);

    EXPECT_EQ(exchange(Reply::BadSum)->result, 11);
    EXPECT_EQ(stations(PLC_driver.writeList), (QList<int>{2, 7}));
    EXPECT_EQ(stations(PLC_driver.onceReadList), (QList<int>{3}));
    EXPECT_EQ(names(PLC_driver.readList), "R5");
}

// --- Once-read completion -------------------------------------------------

TEST_F(Dispatch, OnceReadInThreePiecesCompletesOnce)
{
    info.callbackArg = 77;
    queueOnceRead("O", 100, 70, 3, 8);  // (100, 32), (132, 32), (164, 6)
    ASSERT_EQ(PLC_driver.onceReadList.size(), 3);
    EXPECT_EQ(exchange(Reply::Good)->result, 1);
    EXPECT_EQ(exchange(Reply::Good)->result, 1);
    EXPECT_TRUE(onceCalls.empty());
    EXPECT_EQ(exchange(Reply::Good)->result, 1);
    EXPECT_EQ(onceCalls, (std::vector<OnceReadDoneCall>{{77, 3, 8, 1}}));
    EXPECT_TRUE(PLC_driver.onceReadList.isEmpty());
}

TEST_F(Dispatch, EachRequesterHearsWhenItsOwnLastPieceIsDone)
{
    queueOnceRead("A", 0, 40, 3, 1);  // two pieces
    queueOnceRead("B", 50, 1, 3, 2);
    queueOnceRead("C", 60, 1, 4, 1);
    exchange(Reply::Good);
    EXPECT_TRUE(onceCalls.empty());
    exchange(Reply::Good);
    EXPECT_EQ(onceCalls, (std::vector<OnceReadDoneCall>{{0, 3, 1, 1}}));
    exchange(Reply::Good);
    exchange(Reply::Good);
    EXPECT_EQ(onceCalls, (std::vector<OnceReadDoneCall>{{0, 3, 1, 1}, {0, 3, 2, 1}, {0, 4, 1, 1}}));
}

std::vector<std::string> events;

TEST_F(Dispatch, GivenUpLastPieceCompletesWithStatus2BeforeTheNotify)
{
    events.clear();
    RegistCallBackFuncIntf(
        [](int, int connNo, int, int status) {
            events.push_back("done " + std::to_string(connNo) + " " + std::to_string(status));
        },
        [](QList<RW_VAR>*, int connNo, int, LG_XGT_CPU*) {
            events.push_back("notify " + std::to_string(connNo));
        });
    queueOnceRead("O", 10, 1, 6, 1);
    EXPECT_EQ(exchange(Reply::None)->result, 47);
    EXPECT_EQ(events, (std::vector<std::string>{"done 6 2", "notify 6"}));
}

TEST_F(Dispatch, PiecesDroppedByAGiveUpNeverComplete)
{
    queueOnceRead("O", 0, 70, 3, 8);
    EXPECT_EQ(exchange(Reply::BadSum)->result, 14);
    EXPECT_TRUE(PLC_driver.onceReadList.isEmpty());
    EXPECT_TRUE(onceCalls.empty());
}

TEST_F(Dispatch, RemoteOnceReadMakesNoCompletionCall)
{
    queueOnceRead("O", 10, 1, 6, 1, 2);
    EXPECT_EQ(exchange(Reply::Good)->result, 100);
    EXPECT_TRUE(PLC_driver.onceReadList.isEmpty());
    EXPECT_TRUE(onceCalls.empty());
}

// --- readPass and cycleDone -----------------------------------------------

TEST_F(Dispatch, PassOverReadListSetsCycleDone)
{
    queueRead("R1", 0);
    queueRead("R2", 1);
    queueRead("R3", 2);
    queueWrite("W1", 9);
    const int expectPass[] = {1, 2, 3, 0, 0};
    const int expectDone[] = {0, 0, 0, 1, 1};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(exchange(Reply::Good)->result, 1);
        EXPECT_EQ(PLC_driver.readPass, expectPass[i]);
        EXPECT_EQ(info.cycleDone, expectDone[i]);
    }
}

TEST_F(Dispatch, FailedAttemptStartsThePassAgain)
{
    info.retryLimit = 5;
    queueRead("R1", 0);
    queueRead("R2", 1);
    queueRead("R3", 2);
    for (int i = 0; i < 3; ++i)
        exchange(Reply::Good);
    EXPECT_EQ(PLC_driver.readPass, 3);
    EXPECT_EQ(exchange(Reply::BadSum)->result, 0);
    EXPECT_EQ(PLC_driver.readPass, 0);
    EXPECT_EQ(info.cycleDone, 0);
    for (int i = 0; i < 3; ++i)
        exchange(Reply::Good);
    EXPECT_EQ(info.cycleDone, 0);
    exchange(Reply::Good);
    EXPECT_EQ(info.cycleDone, 1);
    EXPECT_EQ(exchange(Reply::None)->result, 0);
    EXPECT_EQ(info.cycleDone, 0);
}

TEST_F(Dispatch, EmptyReadListFirstAcceptedExchangeSetsCycleDone)
{
    queueWrite("W1", 1);
    exchange(Reply::Good);
    EXPECT_EQ(info.cycleDone, 1);
    EXPECT_EQ(PLC_driver.readPass, 0);
}

TEST_F(Dispatch, RemoteRepliesLeaveReadPassAndCycleDone)
{
    queueRead("R1", 0);
    queueRead("R2", 1);
    exchange(Reply::Good);
    RW_VAR remote = request("X", 0, 5, 1, 0, 2);
    remote.addrText = "5";
    AddListOnceReadVar(&remote, 0);
    EXPECT_EQ(exchange(Reply::Good)->result, 100);
    EXPECT_EQ(PLC_driver.readPass, 1);
    remote.relayTarget = -1;
    AddListOnceReadVar(&remote, 1);
    EXPECT_EQ(exchange(Reply::Good)->result, 1);
    EXPECT_EQ(PLC_driver.readPass, 1);
    EXPECT_EQ(info.cycleDone, 0);
}

// --- Remote path ----------------------------------------------------------

struct RemoteStoreCase {
    const char* name;
    int rwMode;
    int relayTarget;
    int result;
    unsigned short word10;
};
void PrintTo(const RemoteStoreCase& c, std::ostream* os) { *os << c.name; }

const RemoteStoreCase kRemoteStores[] = {
    {"read_target_minus1", 0, -1, 1, 0x1234},
    {"read_target_0", 0, 0, 100, 0},
    {"read_target_100", 0, 100, 100, 0},
    {"write_target_minus1", 1, -1, 1, 0},
};

class RemoteReply : public DriverTest, public ::testing::WithParamInterface<RemoteStoreCase> {};

TEST_P(RemoteReply, IsStoredOnlyForRelayTargetMinus1)
{
    const RemoteStoreCase& c = GetParam();
    RW_VAR v = request("X", c.rwMode, 10, 2, 0, 2);
    v.relayTarget = c.relayTarget;
    v.data.clear();  // so the builder's own local write changes nothing
    if (c.rwMode == 1)
        AddListWriteVar(&v, 0);
    else
        AddListReadVar(&v);
    EXPECT_EQ(exchange(Reply::Good, {0x1234, 0xABCD})->result, c.result);
    EXPECT_EQ(PLC_driver.areaH[10], c.word10);
    EXPECT_EQ(PLC_driver.areaH[11], c.word10 ? 0xABCD : 0);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, RemoteReply, ::testing::ValuesIn(kRemoteStores),
                         [](const ::testing::TestParamInfo<RemoteStoreCase>& i) { return i.param.name; });

// --- The answer record ----------------------------------------------------

TEST_F(Dispatch, AnswerIsTheFinishedRequestWithoutData)
{
    RW_VAR w = request("W", 1, 7, 2, 6);
    w.userTag = 4;
    w.station = 3;
    w.addrText = "7";
    AddListWriteVar(&w, 0);
    RW_VAR* a = exchange(Reply::Good);
    EXPECT_EQ(a->result, 1);
    EXPECT_EQ(a->name, "W");
    EXPECT_EQ(a->connNo, 6);
    EXPECT_EQ(a->userTag, 4);
    EXPECT_EQ(a->station, 3);
    EXPECT_EQ(a->addr, 7);
    EXPECT_EQ(a->count, 2);
    EXPECT_EQ(a->rwMode, 1);
    EXPECT_TRUE(a->data.isEmpty());
}

TEST_F(Dispatch, DataComWithoutAFrameOnlySetsResult1)
{
    queueWrite("W", 1, 9);
    exchange(Reply::Good);
    info.retryCount = 2;
    PLC_driver.answer.result = 55;
    QByteArray r = writeReply();
    RW_VAR* a = DataCom(&r, r.size());
    EXPECT_EQ(a->result, 1);
    EXPECT_EQ(a->connNo, 9);
    EXPECT_EQ(info.retryCount, 2);
    EXPECT_EQ(info.framesDone, 1);
    EXPECT_EQ(notifyCalls.size(), 1u);  // the build's call only
}

// The host emptied the list while the frame was out: the answer still names
// the exchange that ended, from the frame's own copy of the request.
struct EmptiedCase {
    const char* name;
    Reply reply;
    int result;
    std::vector<int> notifies;
};
void PrintTo(const EmptiedCase& c, std::ostream* os) { *os << c.name; }

const EmptiedCase kEmptiedCases[] = {
    {"accepted", Reply::Good, 1, {}},
    {"given_up", Reply::None, 45, {4}},
};

class ListEmptied : public DriverTest, public ::testing::WithParamInterface<EmptiedCase> {};

TEST_P(ListEmptied, AnswerStillNamesTheExchangeThatEnded)
{
    const EmptiedCase& c = GetParam();
    QList<HOST_VAR> none;
    queueRead("Earlier", 1, 1, 9);
    exchange(Reply::Good);
    ASSERT_EQ(PLC_driver.answer.connNo, 9);
    ReCreatReadVarList(&none);
    queueRead("R", 33, 2, 4);
    ASSERT_NE(ComCommunication(), nullptr);
    ReCreatReadVarList(&none);

    RW_VAR* a = exchange(c.reply);
    EXPECT_EQ(a->result, c.result);
    EXPECT_EQ(a->name, "R");
    EXPECT_EQ(a->connNo, 4);
    EXPECT_EQ(a->addr, 33);
    EXPECT_EQ(a->count, 2);
    EXPECT_TRUE(PLC_driver.readList.isEmpty());
    EXPECT_EQ(notifiedConnNos(), c.notifies);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, ListEmptied, ::testing::ValuesIn(kEmptiedCases),
                         [](const ::testing::TestParamInfo<EmptiedCase>& i) { return i.param.name; });

// The host replaced readList while a cyclic read was out: the reply still
// belongs to the block that frame read, and the new list's head was never
// sent, so the new list keeps its order.
struct ReplacedCase {
    const char* name;
    int retryLimit;
    std::vector<Reply> replies;  // the rebuild comes just before the last one
    int result;
    unsigned short word33, word34;
    int readPass;
    std::vector<int> notifies;
};
void PrintTo(const ReplacedCase& c, std::ostream* os) { *os << c.name; }

const ReplacedCase kReplacedCases[] = {
    {"accepted", 0, {Reply::Good}, 1, 0x1111, 0x2222, 1, {}},
    {"accepted_after_a_retry", 1, {Reply::BadSum, Reply::Good}, 1, 0x1111, 0x2222, 1, {}},
    {"given_up", 0, {Reply::None}, 45, 0, 0, 0, {4}},
};

class ListReplaced : public DriverTest, public ::testing::WithParamInterface<ReplacedCase> {};

TEST_P(ListReplaced, ReplyBelongsToTheBlockItsFrameRead)
{
    const ReplacedCase& c = GetParam();
    const QList<HOST_VAR> replacement = {hostVar(8, "50", 1, "N50"), hostVar(8, "500", 2, "N500")};
    info.retryLimit = c.retryLimit;
    queueRead("R", 33, 2, 4);
    queueRead("R2", 40, 1, 5);
    for (size_t i = 0; i < c.replies.size(); ++i) {
        Protocol* p = ComCommunication();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->var.name, "R");
        if (i + 1 == c.replies.size()) {
            QList<HOST_VAR> vars = replacement;
            ReCreatReadVarList(&vars);
        }
        QByteArray r = replyTo(*p, c.replies[i], {0x1111, 0x2222});
        DataCom(&r, r.size());
    }

    const RW_VAR& a = PLC_driver.answer;
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(a.name, "R");
    EXPECT_EQ(a.connNo, 4);
    EXPECT_EQ(a.addr, 33);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(names(PLC_driver.readList), "N50 N500");
    EXPECT_EQ(PLC_driver.areaH[33], c.word33);
    EXPECT_EQ(PLC_driver.areaH[34], c.word34);
    EXPECT_EQ(PLC_driver.areaH[50], 0);
    EXPECT_EQ(PLC_driver.readPass, c.readPass);
    EXPECT_EQ(info.cycleDone, 0);
    EXPECT_EQ(notifiedConnNos(), c.notifies);

    // From here on the new list goes round as any other.
    EXPECT_EQ(exchange(Reply::Good)->name, "N50");
    EXPECT_EQ(names(PLC_driver.readList), "N500 N50");
}

INSTANTIATE_TEST_SUITE_P(Dispatch, ListReplaced, ::testing::ValuesIn(kReplacedCases),
                         [](const ::testing::TestParamInfo<ReplacedCase>& i) { return i.param.name; });

// Only a cyclic read answers to a rebuild: a write in flight still ends at
// the head of writeList.
TEST_F(Dispatch, RebuildDuringAWriteLeavesTheWriteToFinish)
{
    queueRead("R", 33, 1, 4);
    queueWrite("W1", 1, 6);
    queueWrite("W2", 2, 7);
    ASSERT_NE(ComCommunication(), nullptr);
    QList<HOST_VAR> vars = {hostVar(8, "50", 1, "N50"), hostVar(8, "500", 1, "N500")};
    ReCreatReadVarList(&vars);
    QByteArray r = writeReply();
    EXPECT_EQ(DataCom(&r, r.size())->connNo, 6);
    EXPECT_EQ(names(PLC_driver.writeList), "W2");
    EXPECT_EQ(names(PLC_driver.readList), "N50 N500");
}

// Both callbacks run with listMutex held and dataMutex free, so they may read
// screen values but must not queue anything.
struct LockState {
    bool listHeld;
    bool dataFree;
};
std::vector<LockState> seen;

LockState lockStateNow()
{
    LockState s{true, false};
    if (PLC_driver.listMutex.tryLock()) {
        PLC_driver.listMutex.unlock();
        s.listHeld = false;
    }
    if (PLC_driver.dataMutex.tryLock()) {
        PLC_driver.dataMutex.unlock();
        s.dataFree = true;
    }
    return s;
}

TEST_F(Dispatch, CallbacksRunWithListMutexHeld)
{
    seen.clear();
    RegistCallBackFuncIntf([](int, int, int, int) { seen.push_back(lockStateNow()); },
                           [](QList<RW_VAR>*, int, int, LG_XGT_CPU*) { seen.push_back(lockStateNow()); });
    queueWrite("W", 1);                // notify from the write builder
    exchange(Reply::Good);
    queueOnceRead("O", 5, 1, 1, 1);    // completion
    exchange(Reply::Good);
    RW_VAR unframed = request("X", 1, 0, 1);
    unframed.type = 17;                // notify from the write builder, then retired
    AddListWriteVar(&unframed, 0);
    queueOnceRead("O2", 6, 1, 1, 2);   // completion with status 2, give-up notify
    exchange(Reply::None);
    ASSERT_EQ(seen.size(), 5u);
    for (const LockState& s : seen) {
        EXPECT_TRUE(s.listHeld);
        EXPECT_TRUE(s.dataFree);
    }
}

}  // namespace
