// A host linked against the installed driver.
#include <lg_xgt_cpu.h>

#include <cstdio>

// A failed check does not stop the later ones; the exit code is 1 if at least one failed.
int main()
{
    int failures = 0;
    if (QueryFinishFlag() != 1) {
        std::fprintf(stderr, "FAILED: QueryFinishFlag() is not 1\n");
        ++failures;
    }
    // The last character is a hex bit digit: word 10, bit A gives 10 * 16 + 10 = 170.
    if (StringAddressToInt(0, QStringLiteral("0010A")) != 170) {
        std::fprintf(stderr, "FAILED: type 0 \"0010A\" is not 170\n");
        ++failures;
    }
    if (StringAddressToInt(8, QStringLiteral("100")) != 100) {
        std::fprintf(stderr, "FAILED: type 8 \"100\" is not 100\n");
        ++failures;
    }
    if (failures == 0)
        std::printf("installed driver: ok\n");
    return failures == 0 ? 0 : 1;
}
