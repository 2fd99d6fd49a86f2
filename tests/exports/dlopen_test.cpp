// A host's view: built on lg_xgt_cpu.h and Qt 5 Core only, it loads the
// driver with dlopen() and reaches it by plain names, as HMI runtimes do.
#include <dlfcn.h>

#include <cstdio>

#include "lg_xgt_cpu.h"

namespace {

// main runs on after a failed check, so one run reports them all; a nonzero count here becomes
// exit status 1.
int failures = 0;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

// T is the pointer type that dlsym()'s void* is cast to. A missing name is printed and comes back
// as null without raising the failure count, so the caller must test the pointer.
template <class T>
T resolve(void* library, const char* name)
{
    void* p = dlsym(library, name);
    if (!p)
        std::fprintf(stderr, "FAILED: %s not found: %s\n", name, dlerror());
    return reinterpret_cast<T>(p);
}

}  // namespace

int main()
{
    // RTLD_NOW binds every undefined symbol here, so a missing dependency fails the load and not
    // some later call. RTLD_LOCAL keeps the library's names out of the global scope; they are
    // reached through this handle.
    void* lib = dlopen(XGT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "FAILED: dlopen %s: %s\n", XGT_LIBRARY, dlerror());
        return 1;
    }

    // decltype does not evaluate its operand: it takes the signature from the header and leaves no
    // reference to the function, so this program needs no link to the library.
    auto queryFinishFlag = resolve<decltype(&QueryFinishFlag)>(lib, "QueryFinishFlag");
    auto stringAddressToInt = resolve<decltype(&StringAddressToInt)>(lib, "StringAddressToInt");
    auto addressChange = resolve<decltype(&PLCAddressChangeIntef)>(lib, "PLCAddressChangeIntef");
    auto flashLocalRegister = resolve<decltype(&FlashLocalRegister)>(lib, "FlashLocalRegister");
    auto setRegisterData = resolve<decltype(&SetRegisterData)>(lib, "SetRegisterData");
    auto getRegisterData = resolve<decltype(&GetRegisterData)>(lib, "GetRegisterData");
    // For data, dlsym() gives the address of the object itself. LB is a void*, so it is reached
    // through a void**.
    auto* driver = resolve<LG_XGT_CPU*>(lib, "PLC_driver");
    auto* lb = resolve<void**>(lib, "LB");
    auto* lw = resolve<int*>(lib, "LW");
    auto* rwi = resolve<int*>(lib, "RWI");
    // Tested after all the lookups, so that each missing name has been printed before the program
    // ends.
    if (!queryFinishFlag || !stringAddressToInt || !addressChange || !flashLocalRegister ||
        !setRegisterData || !getRegisterData || !driver || !lb || !lw || !rwi)
        return 1;

    check(queryFinishFlag() == 1, "QueryFinishFlag() is 1");
    // The digits before the last are a decimal word, the last is a hex bit: 10 * 16 + 10 = 170.
    // Read as hex throughout it would be 266.
    check(stringAddressToInt(0, QStringLiteral("0010A")) == 170, "type 0 \"0010A\" is 170");
    check(stringAddressToInt(8, QStringLiteral("100")) == 100, "type 8 \"100\" is 100");
    check(stringAddressToInt(0, QString()) == -1, "type 0 \"\" is -1");
    check(addressChange(5, QStringLiteral("1F")) == 31, "PLCAddressChangeIntef type 5 \"1F\" is 31");

    // The object as loading leaves it, read through the header's layout.
    check(driver->comInfo == nullptr, "no ComInfo before SetComInfo");
    check(driver->currentList == 100, "currentList 100 after loading");
    check(driver->writeList.isEmpty() && driver->readList.isEmpty(), "lists empty after loading");

    int hostWords[2] = {};
    flashLocalRegister(hostWords, 5, 6);
    check(*lb == hostWords && *lw == 5 && *rwi == 6, "FlashLocalRegister fills LB, LW, RWI");

    // A screen value across the boundary, seen in the header's areaH too.
    QByteArray in = QByteArray::fromHex("3412");
    check(setRegisterData(QStringLiteral("v"), 8, QStringLiteral("5"), 0, &in, 1, 0, 0) == 1,
          "SetRegisterData accepted");
    QByteArray out;
    check(getRegisterData(QStringLiteral("v"), 8, QStringLiteral("5"), 0, &out, 1) == 1 &&
              out == in,
          "GetRegisterData returns the value written");
    // The bytes 34 12 are the little-endian form of 0x1234. A header whose layout differs from the
    // library's would look for areaH in the wrong place.
    check(driver->areaH[5] == 0x1234, "areaH[5] holds the value at the header's offset");

    // The driver's own helpers stay inside the library.
    check(dlsym(lib, "_ZN3xgt8settingsEv") == nullptr, "private helpers are not exported");

    // Comes last: the function pointers, driver, lb, lw and rwi all point into the library and
    // must not be used once it is closed.
    check(dlclose(lib) == 0, "dlclose");
    if (failures == 0)
        std::printf("dlopen host: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
