// One reading of the host's settings.
#include "driver/driver_private.h"

namespace xgt {

// Constant-initialised, so it is ready before any other static initialiser.
ComInfo builtInSettings = builtInDefaults();

int maxWords()
{
    const int m = settings().maxWords;
    return m < 1 ? 1 : (m > kMaxFrameWords ? kMaxFrameWords : m);
}

int maxWriteWords()
{
    const int m = maxWords();
    return settings().remoteMode && m > kMaxRelayWriteWords ? kMaxRelayWriteWords : m;
}

}  // namespace xgt
