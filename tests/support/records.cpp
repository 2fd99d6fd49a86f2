/*
 * Flattens a request into one line of text and compares requests as such lines, so a failed check
 * prints both whole. expectFrameRecord uses the same comparison for the request held in a frame,
 * then looks at the global driver's ComInfo.
 */
#include "support/records.h"

#include <gtest/gtest.h>

std::string fieldsOf(const RW_VAR& v)
{
    // The quotes keep the edges of the two texts visible when one is empty or holds a space, as
    // "pump speed" does.
    return std::to_string(v.connNo) + " " + std::to_string(v.userTag) + " " +
           std::to_string(v.rwMode) + " " + std::to_string(v.remoteMode) + " " +
           std::to_string(v.linkId) + " " + std::to_string(v.result) + " '" +
           v.name.toStdString() + "' '" + v.addrText.toStdString() + "' " +
           std::to_string(v.type) + " " + std::to_string(v.addr) + " " +
           std::to_string(v.station) + " " + std::to_string(v.count) + " " +
           std::to_string(v.relayTarget) + " " + std::to_string(v.relayParam);
}

std::string fieldsWithData(const RW_VAR& v)
{
    return fieldsOf(v) + " " + v.data.toHex().toStdString();
}

void expectSameRequest(const RW_VAR& a, const RW_VAR& b)
{
    EXPECT_EQ(fieldsWithData(a), fieldsWithData(b));
}

RW_VAR everyField(int rwMode, int type, int addr, int count, const QByteArray& data)
{
    RW_VAR v;
    v.connNo = 3;
    v.userTag = 21;
    v.rwMode = rwMode;
    v.remoteMode = 0;
    v.linkId = 1;
    v.result = 8;
    v.name = "pump speed";
    v.addrText = "16";
    // Pass values unlike the fixed ones: with count 4, a swap with station would not show.
    v.type = type;
    v.addr = addr;
    v.station = 4;
    v.count = count;
    v.relayTarget = 6;
    v.relayParam = -1;
    v.data = data;
    return v;
}

void expectFrameRecord(const Protocol& p, const RW_VAR& request, int replyLength, int dataOffset,
                       int dataLength)
{
    EXPECT_EQ(p.sendLength, p.frame.size());
    EXPECT_EQ(p.replyLength, replyLength);
    EXPECT_EQ(p.dataOffset, dataOffset);
    EXPECT_EQ(p.dataLength, dataLength);
    expectSameRequest(p.var, request);
    EXPECT_EQ(p.reserved1, 0);
    EXPECT_EQ(p.reserved2, 0);
    EXPECT_EQ(p.reserved3, 0);
    // A null comInfo ends this function here, before the reads below; the calling test runs on.
    ASSERT_NE(PLC_driver.comInfo, nullptr);
    EXPECT_EQ(PLC_driver.comInfo->framesExpected, 1);
    EXPECT_EQ(PLC_driver.comInfo->framesDone, 0);
}
