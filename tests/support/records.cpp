#include "support/records.h"

#include <gtest/gtest.h>

std::string fieldsOf(const RW_VAR& v)
{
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
