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
// with a message naming the file and what is missing; api is then unusable.
bool loadDriver(const QString& path, QLibrary* lib, DriverApi* api, QString* error);

// Where the driver is looked for when no path is given: next to the
// program's build directory, then in ../lib, then by the dynamic linker.
QString defaultDriverPath(const QString& programDir);

}  // namespace host

#endif
