// Loading the driver by file name, as the host does.
#include <gtest/gtest.h>

#include "host/driver_api.h"

using namespace host;

namespace {

TEST(DriverApi, BuiltLibraryResolvesEveryEntryPoint)
{
    QLibrary lib;
    DriverApi api;
    QString error;
    ASSERT_TRUE(loadDriver(XGT_DRIVER_FILE, &lib, &api, &error)) << error.toStdString();
    EXPECT_EQ(api.QueryFinishFlag(), 1);
    EXPECT_NE(api.ComCommunication, nullptr);
    EXPECT_NE(api.SetRegisterData, nullptr);
}

TEST(DriverApi, LibraryWithoutTheEntryPointsNamesThemAll)
{
    QLibrary lib;
    DriverApi api;
    QString error;
    EXPECT_FALSE(loadDriver(XGT_QTCORE_FILE, &lib, &api, &error));
    for (const char* name : {"SetComInfo", "RegistCallBackFuncIntf", "ComCommunication", "DataCom",
                             "ReCreatReadVarList", "GetRegisterData", "SetRegisterData"})
        EXPECT_TRUE(error.contains(QLatin1String(name))) << name << ": " << error.toStdString();
    EXPECT_EQ(api.DataCom, nullptr);
}

TEST(DriverApi, MissingFileIsNamed)
{
    QLibrary lib;
    DriverApi api;
    QString error;
    EXPECT_FALSE(loadDriver("/nonexistent/libLG_XGT_CPU.so.1", &lib, &api, &error));
    EXPECT_TRUE(error.startsWith("cannot load the driver /nonexistent/libLG_XGT_CPU.so.1"))
        << error.toStdString();
}

}  // namespace
