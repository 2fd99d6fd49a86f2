#include "host/driver_api.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

namespace host {
namespace {

template <class Fn>
void resolve(QLibrary* lib, const char* name, Fn* slot, QStringList* missing)
{
    *slot = reinterpret_cast<Fn>(lib->resolve(name));
    if (!*slot)
        missing->append(QString::fromLatin1(name));
}

}  // namespace

bool loadDriver(const QString& path, QLibrary* lib, DriverApi* api, QString* error)
{
    lib->setFileName(path);
    if (!lib->load()) {
        *error = QStringLiteral("cannot load the driver %1: %2").arg(path, lib->errorString());
        return false;
    }
    QStringList missing;
    resolve(lib, "SetComInfo", &api->SetComInfo, &missing);
    resolve(lib, "RegistCallBackFuncIntf", &api->RegistCallBackFuncIntf, &missing);
    resolve(lib, "QueryFinishFlag", &api->QueryFinishFlag, &missing);
    resolve(lib, "ComCommunication", &api->ComCommunication, &missing);
    resolve(lib, "DataCom", &api->DataCom, &missing);
    resolve(lib, "ReCreatReadVarList", &api->ReCreatReadVarList, &missing);
    resolve(lib, "GetRegisterData", &api->GetRegisterData, &missing);
    resolve(lib, "SetRegisterData", &api->SetRegisterData, &missing);
    if (!missing.isEmpty()) {
        *error = QStringLiteral("the driver %1 lacks the entry point%2 %3")
                     .arg(lib->fileName(), missing.size() > 1 ? "s" : "", missing.join(", "));
        lib->unload();
        *api = DriverApi();
        return false;
    }
    return true;
}

QString defaultDriverPath(const QString& programDir)
{
    const QString name = QStringLiteral("libLG_XGT_CPU.so.1");
    const QDir dir(programDir);
    for (const QString& rel : {QStringLiteral("../"), QStringLiteral("../lib/")}) {
        const QString candidate = QDir::cleanPath(dir.filePath(rel + name));
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return name;
}

}  // namespace host
