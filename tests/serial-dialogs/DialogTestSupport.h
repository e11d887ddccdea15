#pragma once
// Shared by the dialog tests: a pseudo-terminal in place of a serial device, waiting with the
// event loop running, and checks on modal windows and on cut-off texts.

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "PtyLink.h"

using testsupport::TPtyLink;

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
