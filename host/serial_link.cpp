/*
 * Drives a serial port through QSerialPort as a link with deadlines on its writes and reads.
 * open() starts from a closed port, applies the settings and then the line tuning, and closes the
 * port again if either is refused. A null port_ means closed, so write(), read() and
 * discardInput() test it first. write() and read() clear the old port error before they start,
 * since lost() judges the port by its last error.
 */
#include <QtSerialPort/QSerialPort>

#include "host/links.h"

namespace host {
namespace {

QSerialPort::Parity parityOf(char p)
{
    switch (p) {
    case 'E': return QSerialPort::EvenParity;
    case 'O': return QSerialPort::OddParity;
    case 'S': return QSerialPort::SpaceParity;
    case 'M': return QSerialPort::MarkParity;
    default: return QSerialPort::NoParity;
    }
}

// Stop bits come in tenths: 20 is two, 15 is one and a half, and other values fall back to one.
QSerialPort::StopBits stopBitsOf(int tenths)
{
    return tenths == 20 ? QSerialPort::TwoStop
                        : tenths == 15 ? QSerialPort::OneAndHalfStop : QSerialPort::OneStop;
}

QSerialPort::FlowControl flowOf(char f)
{
    return f == 'H' ? QSerialPort::HardwareControl
                    : f == 'S' ? QSerialPort::SoftwareControl : QSerialPort::NoFlowControl;
}

// A device that went away (a USB adapter unplugged) shows as a resource,
// read or write error; only a plain timeout leaves the port usable.
bool lost(QSerialPort* port)
{
    return !port->isOpen() ||
           (port->error() != QSerialPort::NoError && port->error() != QSerialPort::TimeoutError);
}

}  // namespace

SerialLink::SerialLink(SerialSettings s) : s_(std::move(s)) {}

SerialLink::~SerialLink() { close(); }

QString SerialLink::describe() const
{
    // Gives a form such as "9600 8E1" after the device name. Dividing 15 by 10 would give 1, so
    // one and a half stop bits are spelled out.
    return QStringLiteral("serial %1 %2 %3%4%5")
        .arg(s_.device)
        .arg(s_.baud)
        .arg(s_.dataBits)
        .arg(QLatin1Char(s_.parity))
        .arg(s_.stopBits == 15 ? QStringLiteral("1.5") : QString::number(s_.stopBits / 10))
        + (s_.rs485.enabled ? QStringLiteral(" rs485") : QString());
}

bool SerialLink::open(QString* error)
{
    close();
    notes_.clear();
    port_.reset(new QSerialPort);
    port_->setPortName(s_.device);
    if (!port_->open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("cannot open serial port %1: %2").arg(s_.device, port_->errorString());
        port_.reset();
        return false;
    }
    const bool ok = port_->setBaudRate(s_.baud) &&
                    port_->setDataBits(QSerialPort::DataBits(s_.dataBits)) &&
                    port_->setParity(parityOf(s_.parity)) &&
                    port_->setStopBits(stopBitsOf(s_.stopBits)) &&
                    port_->setFlowControl(flowOf(s_.flow));
    // The message is built before close(), which destroys the port that holds the error text.
    if (!ok) {
        *error = QStringLiteral("serial port %1 refuses the settings %2: %3")
                     .arg(s_.device, describe(), port_->errorString());
        close();
        return false;
    }
    // After the settings: a custom baud rate rewrites the same serial flags.
    if (!tuneLine(int(port_->handle()), s_.rs485, s_.device, error, &notes_)) {
        close();
        return false;
    }
    // Drops bytes buffered before the settings and the tuning were in place, in both directions.
    port_->clear();
    return true;
}

void SerialLink::close()
{
    if (port_ && port_->isOpen())
        port_->close();
    port_.reset();
}

bool SerialLink::write(const QByteArray& bytes, QString* error)
{
    if (!port_) {
        *error = QStringLiteral("serial port %1 is not open").arg(s_.device);
        return false;
    }
    port_->clearError();
    // QSerialPort only buffers the bytes here; the loop below waits until they are handed on.
    if (port_->write(bytes) != bytes.size()) {
        *error = QStringLiteral("write to %1: %2").arg(s_.device, port_->errorString());
        return false;
    }
    SteadyClock clock;
    const qint64 deadline = clock.nowUs() + 2000 * 1000;
    while (port_->bytesToWrite() > 0) {
        // The whole write has 2 seconds. A wait that fails on a port still usable goes round again
        // until then.
        const int ms = msUntil(deadline);
        if (ms == 0 || (!port_->waitForBytesWritten(ms) && lost(port_.get()))) {
            *error = QStringLiteral("write to %1: %2").arg(s_.device, port_->errorString());
            return false;
        }
    }
    return true;
}

int SerialLink::read(char* buf, int max, qint64 deadlineUs, QString* error)
{
    if (!port_) {
        *error = QStringLiteral("serial port %1 is not open").arg(s_.device);
        return -1;
    }
    port_->clearError();
    // The callback reports a lost port as text; an empty string means the port is still usable.
    return readDevice(*port_, buf, max, deadlineUs, error, [this] {
        return lost(port_.get()) ? QStringLiteral("serial port %1: %2").arg(s_.device, port_->errorString())
                                 : QString();
    });
}

void SerialLink::discardInput()
{
    if (!port_)
        return;
    // clear() empties the receive buffers; readAll() then drops whatever can still be read.
    port_->clear(QSerialPort::Input);
    port_->readAll();
}

}  // namespace host
