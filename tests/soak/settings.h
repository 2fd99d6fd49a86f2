// What a soak run may be told: the faulty stretch and the simulator's fault
// seed, from the environment or the command line.
#ifndef XGT_SOAK_SETTINGS_H
#define XGT_SOAK_SETTINGS_H

#include <QtCore/QtGlobal>

// A thread-sanitizer build sets a shorter default.
#ifndef XGT_SOAK_DEFAULT_SECONDS
#define XGT_SOAK_DEFAULT_SECONDS 45
#endif

namespace soak {

struct Settings {
    double faultSeconds = XGT_SOAK_DEFAULT_SECONDS;
    double cleanSeconds = 3;         // faults off, screens still writing
    double settleLimitSeconds = 30;  // bound for the last writes and reads
    quint32 seed = 7;
};

// XGT_SOAK_SECONDS and XGT_SOAK_SEED, then --seconds=N and --seed=N among
// the arguments gtest left; a value that is not a positive number is passed
// over. False for any other argument.
bool readSettings(int argc, char** argv, Settings* settings);

}  // namespace soak

#endif
