/*
 * Finds the COM ports that are present by trying to open each mapped device, and keeps the
 * process-wide record of devices already held here, which the probe consults first.
 */
#include "comm/PortSelection.h"

#include <QCoreApplication>
#include <QSerialPort>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <set>

#include "comm/PortMap.h"
#include "comm/PortRegistry.h"

namespace {

std::multiset<std::string>& HeldDevices()
{
    // A multiset counts repeated registrations, so a device registered twice stays held until it
    // has been unregistered twice.
    static std::multiset<std::string> devices;
    return devices;
}

} // namespace

void RegisterOpenDevice(const std::string& device) { HeldDevices().insert(device); }

void UnregisterOpenDevice(const std::string& device)
{
    auto it = HeldDevices().find(device);
    // Erasing through the iterator removes one registration; erasing by key would drop them all.
    if (it != HeldDevices().end())
        HeldDevices().erase(it);
}

bool IsDeviceHeldHere(const std::string& device) { return HeldDevices().count(device) > 0; }

bool ProbeComPort(uint16_t n)
{
    const std::string device = DeviceForComNumber(n);
    if (device.empty())
        return false;
    // Answered before any open, so a port in use by this process is not opened a second time.
    if (IsDeviceHeldHere(device))
        return true;
#ifndef _WIN32
    // Most default names do not exist on a given machine: skip them without an open.
    if (::access(device.c_str(), F_OK) != 0)
        return false;
#endif
    QSerialPort port;
    port.setPortName(QString::fromStdString(device));
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        return true;
    }
    // Refused because another program holds it: present, but in use.
    return port.error() == QSerialPort::PermissionError;
}

void TPortSelection::ListDirectPorts()
{
    Items.clear();
    for (uint16_t n = 1; n <= MaxComNumber; ++n) {
        if (ProbeComPort(n))
            Items.push_back("Direct to COM" + std::to_string(n));
        // Runs between probes so that the GUI stays responsive during the scan.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}
