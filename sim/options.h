// The command line of xgt-sim.
#ifndef XGT_SIM_OPTIONS_H
#define XGT_SIM_OPTIONS_H

#include <QtCore/QStringList>
#include <QtCore/QVector>

#include "sim/session.h"
#include "sim/transport.h"

namespace xgtsim {

// --set [STATION/]AREA:ADDR=VALUE[,VALUE...]: words from ADDR on.
struct Preset {
    int station = -1;  // -1: the default station
    char letter = 0;
    int addr = 0;
    QVector<quint16> values;
};

struct Options {
    enum Transport { Pty, Serial, Tcp };
    Transport transport = Pty;
    SerialSettings serial;
    int tcpPort = 0;
    SessionConfig session;
    QVector<Preset> presets;
    int defaultStation = 0;
    bool live = true;
    bool exitOnStdinEof = false;
    bool help = false;
};

// Parses the arguments after the program name; false with a message naming
// the bad option.
bool parseOptions(const QStringList& args, Options* options, QString* error);

// Writes the presets into the PLC's memory; false when one lies outside its
// area, with a message.
bool applyPresets(const QVector<Preset>& presets, Plc& plc, QString* error);

extern const char kUsage[];

}  // namespace xgtsim

#endif
