/*
 * Takes each setting from its environment variable first and then from the command line, so an
 * argument wins over the variable.
 */
#include "settings.h"

#include <QtCore/QByteArray>

namespace soak {

namespace {

bool positiveNumber(const QByteArray& text, double* out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // An unset variable arrives as empty text, which fails here and leaves the default in place.
    if (ok && v > 0)
        *out = v;
    return ok && v > 0;
}

}  // namespace

bool readSettings(int argc, char** argv, Settings* settings)
{
    double v = 0;
    if (positiveNumber(qgetenv("XGT_SOAK_SECONDS"), &v))
        settings->faultSeconds = v;
    // The cast cuts the fraction: 7.9 gives seed 7.
    if (positiveNumber(qgetenv("XGT_SOAK_SEED"), &v))
        settings->seed = quint32(v);
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--seconds=") && positiveNumber(a.mid(10), &v))
            settings->faultSeconds = v;
        else if (a.startsWith("--seed=") && positiveNumber(a.mid(7), &v))
            settings->seed = quint32(v);
        else
            return false;
    }
    return true;
}

}  // namespace soak
