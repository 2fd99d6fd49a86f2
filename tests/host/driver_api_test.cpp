// Loading the driver by file name, as the host does, and what the host says
// when it cannot.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <dlfcn.h>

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

// The path in the message is the one given, with the loader's reason for it,
// never a variant the library loader tried on its own (another prefix or
// suffix, a hwcaps subdirectory).
TEST(DriverApi, FailureNamesThePathGivenAndTheLoadersReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notElf = dir.filePath("lib.so");
    QFile f(notElf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library\n");
    f.close();
    struct Case {
        QString path;
        QString message;
    } cases[] = {
        {"/nope/lib.so", "cannot load the driver /nope/lib.so: no such file"},
        {notElf, "cannot load the driver " + notElf + ": " + notElf + ": "},
    };
    for (const Case& c : cases) {
        QLibrary lib;
        DriverApi api;
        QString error;
        EXPECT_FALSE(loadDriver(c.path, &lib, &api, &error));
        EXPECT_TRUE(error.startsWith(c.message)) << error.toStdString();
        EXPECT_FALSE(error.contains("haswell") || error.contains("liblib")) << error.toStdString();
    }
}

TEST(DriverApi, DriverFoundNowhereListsWhereItLookedAndSuggestsTheOption)
{
    // A name of its own: the build's driver may well be in this test's
    // search path.
    const char* name = "libXGT_E2E_NONE.so.1";
    ASSERT_EQ(dlopen(name, RTLD_NOW | RTLD_LOCAL), nullptr);
    QLibrary lib;
    DriverApi api;
    QString error;
    EXPECT_FALSE(loadDefaultDriver("/nonexistent/bin", &lib, &api, &error, name));
    for (const char* part : {"driver libXGT_E2E_NONE.so.1 not found: not at /nonexistent/libXGT_E2E_NONE.so.1 "
                             "nor at /nonexistent/lib/libXGT_E2E_NONE.so.1, and not in the dynamic linker's "
                             "search path", "give its path with --driver PATH"})
        EXPECT_TRUE(error.contains(QLatin1String(part))) << part << " in: " << error.toStdString();
    // Next to the program, it is found; the candidates are the host's.
    EXPECT_EQ(driverCandidates("/opt/x/bin"),
              QStringList({"/opt/x/libLG_XGT_CPU.so.1", "/opt/x/lib/libLG_XGT_CPU.so.1"}));
}

}  // namespace
