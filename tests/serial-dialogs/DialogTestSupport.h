#pragma once
// A pseudo-terminal in place of a serial device: COM numbers are mapped to its slave
// through a temporary [ComPorts] file; the test talks at the master end.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TPtyLink {
public:
    // COM comNumber names the slave; each extra entry maps a further COM number to a path.
    explicit TPtyLink(uint16_t comNumber, const std::vector<std::pair<uint16_t, std::string>>& extra = {});
    ~TPtyLink();
    TPtyLink(const TPtyLink&) = delete;
    TPtyLink& operator=(const TPtyLink&) = delete;

    bool Ready() const { return master_ >= 0; }
    const std::string& SlavePath() const { return slavePath_; }
    // A file name inside the link's temporary directory.
    QString TempFile(const QString& name) const { return dir_.filePath(name); }

    // The far end sends these bytes to the port.
    void Send(const QByteArray& bytes);
    // What the port has sent, waiting (with the event loop running) until `count` bytes
    // have come or the time is up.
    QByteArray Receive(int count, int timeoutMs = 3000);

private:
    int master_ = -1;
    std::string slavePath_;
    QTemporaryDir dir_;
};

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 3000);

QByteArray ReadWholeFile(const QString& path);

class QWidget;
// Runs the action once, inside the modal loop, as soon as a modal window is active; closes
// any modal window left after timeoutMs so that a failed check cannot hang the test.
void WhenModalShown(const std::function<void(QWidget*)>& action, int timeoutMs = 5000);

// "name: needs N, has M" for every visible label, check box, radio item, button and group
// box of the form that is narrower than its text (with its indicator or its contents)
// needs, so that part of it would be cut off.
std::vector<std::string> SqueezedWidgets(QWidget* form);
