/*
 * Finds the driver library, loads it and fills the table of entry points the host calls through.
 * The default route picks the first existing candidate near the program, or else the bare name,
 * and hands it to the same loader an explicit path uses. Failures are reported in the dynamic
 * loader's own words where it gives any, and the library must stay loaded as long as the table is
 * in use.
 */
#include "host/driver_api.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <dlfcn.h>

namespace host {
namespace {

template <class Fn>
void resolve(QLibrary* lib, const char* name, Fn* slot, QStringList* missing)
{
    *slot = reinterpret_cast<Fn>(lib->resolve(name));
    // Collected rather than returned at once, so that one message can name every absent entry
    // point.
    if (!*slot)
        missing->append(QString::fromLatin1(name));
}

// Why the dynamic loader refuses path itself. QLibrary tries variants of
// the name (prefixes, suffixes, hwcaps directories) and reports the last
// one, a path the user never gave.
QString loaderReason(const QString& path, const QString& fallback)
{
    const QByteArray name = QFile::encodeName(path);
    // Clears an error left by an earlier call, so that the text read below belongs to this
    // attempt.
    dlerror();
    // RTLD_NOW binds all functions at once, so an undefined symbol shows up here and not at the
    // first call.
    void* handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    // The loader takes the path after all, so it has no reason to give; the reference is released
    // and the caller's text stands.
    if (handle) {
        dlclose(handle);
        return fallback;
    }
    const char* reason = dlerror();
    return reason ? QString::fromLocal8Bit(reason) : fallback;
}

}  // namespace

const char kDriverName[] = "libLG_XGT_CPU.so.1";

bool loadDriver(const QString& path, QLibrary* lib, DriverApi* api, QString* error)
{
    // Only a path with a slash can be checked as a file. A bare name is searched for by the
    // dynamic linker and may well not exist in the working directory.
    if (path.contains(QLatin1Char('/')) && !QFileInfo::exists(path)) {
        *error = QStringLiteral("cannot load the driver %1: no such file").arg(path);
        return false;
    }
    lib->setFileName(path);
    if (!lib->load()) {
        *error = QStringLiteral("cannot load the driver %1: %2")
                     .arg(path, loaderReason(path, lib->errorString()));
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
        // The slots that did resolve point into the library, so they are cleared along with
        // unloading it.
        lib->unload();
        *api = DriverApi();
        return false;
    }
    return true;
}

namespace {

QStringList candidatesFor(const QString& programDir, const QString& name)
{
    const QDir dir(programDir);
    QStringList out;
    // For a program in /opt/x/build this gives /opt/x/NAME, then /opt/x/lib/NAME.
    for (const QString& rel : {QStringLiteral("../"), QStringLiteral("../lib/")})
        out << QDir::cleanPath(dir.filePath(rel + name));
    return out;
}

QString pathFor(const QString& programDir, const QString& name)
{
    for (const QString& candidate : candidatesFor(programDir, name))
        if (QFileInfo::exists(candidate))
            return candidate;
    return name;
}

}  // namespace

QStringList driverCandidates(const QString& programDir)
{
    return candidatesFor(programDir, QString::fromLatin1(kDriverName));
}

QString defaultDriverPath(const QString& programDir)
{
    return pathFor(programDir, QString::fromLatin1(kDriverName));
}

bool loadDefaultDriver(const QString& programDir, QLibrary* lib, DriverApi* api, QString* error,
                       const QString& name)
{
    const QString path = pathFor(programDir, name);
    if (loadDriver(path, lib, api, error))
        return true;
    // The error already holds the message from loading and is replaced only if the bare name was
    // tried and the loader complains about that very name. A missing dependency is reported under
    // its own name and so keeps the first message.
    const QString reason = loaderReason(path, lib->errorString());
    // Found but refused (no entry points, a missing dependency): that
    // message says why. Only the name itself unknown to the linker is
    // "not found".
    if (path != name || !reason.startsWith(name + QLatin1Char(':')))
        return false;
    *error = QStringLiteral("driver %1 not found: not at %2, and not in the dynamic linker's search "
                            "path (LD_LIBRARY_PATH, /etc/ld.so.cache, the system's library "
                            "directories); give its path with --driver PATH")
                 .arg(name, candidatesFor(programDir, name).join(QStringLiteral(" nor at ")));
    return false;
}

}  // namespace host
