// The host's only way to the driver: the entry points it uses, resolved by
// their plain names from the library loaded at run time.
#ifndef XGT_HOST_DRIVER_API_H
#define XGT_HOST_DRIVER_API_H

#include <QtCore/QLibrary>
#include <QtCore/QString>

#include "driver/lg_xgt_cpu.h"

namespace host {

// decltype names the declared types without referring to the functions, so
// nothing here links against the driver.
struct DriverApi {
    decltype(&::SetComInfo) SetComInfo = nullptr;
    decltype(&::RegistCallBackFuncIntf) RegistCallBackFuncIntf = nullptr;
    decltype(&::QueryFinishFlag) QueryFinishFlag = nullptr;
    decltype(&::ComCommunication) ComCommunication = nullptr;
    decltype(&::DataCom) DataCom = nullptr;
    decltype(&::ReCreatReadVarList) ReCreatReadVarList = nullptr;
    decltype(&::GetRegisterData) GetRegisterData = nullptr;
    decltype(&::SetRegisterData) SetRegisterData = nullptr;
};

// Loads the library at path into lib and fills api. On failure returns false
// with a message naming the path as given and the loader's reason, or what
// is missing; api is then unusable.
bool loadDriver(const QString& path, QLibrary* lib, DriverApi* api, QString* error);

// The file name of the driver.
extern const char kDriverName[];

// Where the driver is looked for when no path is given: next to the
// program's build directory, then in ../lib, then by the dynamic linker.
// The files looked at, in that order.
QStringList driverCandidates(const QString& programDir);
// The first candidate that exists, else the bare name for the linker.
QString defaultDriverPath(const QString& programDir);

// Loads the driver from defaultDriverPath(). When it is nowhere, the
// message lists where it was looked for and suggests --driver. name: the
// file looked for, kDriverName but in tests.
bool loadDefaultDriver(const QString& programDir, QLibrary* lib, DriverApi* api, QString* error,
                       const QString& name = QString::fromLatin1(kDriverName));

}  // namespace host

#endif
