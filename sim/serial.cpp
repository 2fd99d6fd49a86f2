// The serial port transport, on Qt's serial port with blocking waits.
#include <QtSerialPort/QSerialPort>

#include "sim/loop_util.h"
#include "sim/transport.h"

namespace xgtsim {

namespace {

QSerialPort::Parity parityOf(char p)
{
    // Any letter other than E and O, not just N, gives no parity.
    switch (p) {
    case 'E': return QSerialPort::EvenParity;
    case 'O': return QSerialPort::OddParity;
    default: return QSerialPort::NoParity;
    }
}

}  // namespace

std::unique_ptr<QSerialPort> openSerial(const SerialSettings& s, QString* error)
{
    std::unique_ptr<QSerialPort> port(new QSerialPort(s.device));
    // The chain stops at the first step that fails, so errorString below describes that step. The
    // port is opened first and the settings are then applied to the open device. Data bits 5 to 8
    // equal the enum's own values, so the cast is enough; a stopBits other than 20 means one stop
    // bit.
    bool ok = port->open(QIODevice::ReadWrite) && port->setBaudRate(s.baud) &&
              port->setParity(parityOf(s.parity)) &&
              port->setDataBits(QSerialPort::DataBits(s.dataBits)) &&
              port->setStopBits(s.stopBits == 20 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
              port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        if (error)
            *error = QString("cannot open serial port %1: %2").arg(s.device, port->errorString());
        return nullptr;
    }
    return port;
}

bool serveSerial(QSerialPort& port, Session& session, LiveWords* live, const LoopControl& control,
                 QString* error)
{
    while (!(control.stop && control.stop())) {
        qint64 now = monotonicUs();
        QByteArray out;
        step(session, live, now, out);
        // The whole reply goes into the port's own write buffer, so out can start empty on each
        // pass; nothing has to be carried over as in the descriptor loops.
        if (!out.isEmpty()) {
            port.write(out);
            port.waitForBytesWritten(kMaxWaitMs);
        }
        // waitForReadyRead reports only new data, so bytes already buffered are checked for first;
        // they would otherwise sit there until more came in or the wait ran out.
        if (port.bytesAvailable() > 0 || port.waitForReadyRead(waitMs(session, live, now)))
            session.receive(port.readAll(), monotonicUs());
        if (port.error() == QSerialPort::ResourceError) {
            if (error)
                *error = QString("serial port %1 failed: %2")
                             .arg(port.portName(), port.errorString());
            return false;
        }
        // A wait that merely times out also sets an error on the port. It is cleared here, after
        // the check for a lost device, so that it does not linger into the next pass.
        port.clearError();
        if (control.watchStdin && stdinEnded())
            break;
    }
    return true;
}

}  // namespace xgtsim
