// The gateway's settings, as the command line gives them.
#ifndef XGT_HOST_GATEWAY_GATEWAY_OPTIONS_H
#define XGT_HOST_GATEWAY_GATEWAY_OPTIONS_H

#include <QtCore/QString>

namespace host {

struct GatewayOptions {
    QString host;
    int port = 0;             // 0: 1883, or 8883 with a CA file
    QString prefix = QStringLiteral("xgt");
    QString clientId;         // empty: xgt-host-HOSTNAME-PID
    QString user;             // empty: no login
    QString passwordFile;
    QString caFile;           // set: TLS, the broker's certificate checked against it
    int qos = 1;
    double intervalS = 0;     // > 0: every variable again this often
    bool writes = false;      // .../set topics taken
    bool everyRead = false;   // a variable after each accepted read, not only on change
    int statsEveryMs = 5000;
};

// "HOST[:PORT]", IPv6 in brackets when a port follows; port 0 when none.
bool parseBrokerAddress(const QString& text, QString* host, int* port);
// A topic prefix: one or more levels of letters, digits, '_', '.', '-'.
bool validTopicPrefix(const QString& prefix);

}  // namespace host

#endif
