/*
 * Lights lamps from a port's events and modem lines. Starting replaces three port handlers with
 * lambdas that update the lamps and then call the handler found there; stopping puts the found
 * ones back. Modem lamps follow the lines as read at each status or timer event, while errors and
 * breaks are held in flags and traffic is found by comparing byte counts from tick to tick. The
 * lambdas hold a raw this, so monitoring must end before the controller does.
 */
#include "comm/terminal/StatusLightController.h"

namespace {

void Show(const QPointer<TStatusLight>& light, bool lit)
{
    if (light)
        light->SetLit(lit);
}

} // namespace

EPortNotAssigned::EPortNotAssigned() : Exception("The lamp controller has no port assigned") {}

TStatusLightController::TStatusLightController(QObject* parent) : QObject(parent) {}

TStatusLightController::~TStatusLightController()
{
    StopMonitoring();
}

void TStatusLightController::SetComPort(TComPort* port)
{
    if (port == port_)
        return;
    // Runs while port_ still names the old port, since the handlers go back through port_.
    // Monitoring then stays off until it is switched on again.
    StopMonitoring();
    port_ = port;
}

void TStatusLightController::SetLightsMonitoring(bool on)
{
    if (on)
        StartMonitoring();
    else
        StopMonitoring();
}

void TStatusLightController::StartMonitoring()
{
    if (!port_)
        throw EPortNotAssigned();
    // A second start would save our own lambdas as the found handlers, and each would then call
    // itself without end.
    if (monitoring_ || !port_->Open())
        return;
    foundAvail_ = port_->OnTriggerAvail;
    foundStatus_ = port_->OnTriggerStatus;
    foundTimer_ = port_->OnTriggerTimer;
    // Traffic from before the start is in this baseline and lights nothing at the first tick.
    lastTx_ = port_->TxCount();
    lastRx_ = port_->RxCount();
    errorPending_ = breakPending_ = rxPending_ = false;
    port_->OnTriggerAvail = [this](TComPort* port, uint16_t count) {
        OnAvail();
        if (foundAvail_)
            foundAvail_(port, count);
    };
    port_->OnTriggerStatus = [this](TComPort* port) {
        OnStatus();
        if (foundStatus_)
            foundStatus_(port);
    };
    port_->OnTriggerTimer = [this](TComPort* port) {
        OnTimer();
        if (foundTimer_)
            foundTimer_(port);
    };
    monitoring_ = true;
    ShowModemLines();
}

void TStatusLightController::StopMonitoring()
{
    if (!monitoring_)
        return;
    monitoring_ = false;
    // The handlers found at the start go back, whatever was attached meanwhile.
    if (port_) {
        port_->OnTriggerAvail = std::move(foundAvail_);
        port_->OnTriggerStatus = std::move(foundStatus_);
        port_->OnTriggerTimer = std::move(foundTimer_);
    }
    // A moved-from handler need not be empty, and with the port gone nothing was moved.
    foundAvail_ = nullptr;
    foundStatus_ = nullptr;
    foundTimer_ = nullptr;
    AllOff();
}

void TStatusLightController::OnAvail()
{
    rxPending_ = true;
    Show(lights_.RXDLight, true);
}

void TStatusLightController::OnStatus()
{
    ShowModemLines();
    if (port_->TakeLineError())
        errorPending_ = true;
    if (port_->TakeBreak())
        breakPending_ = true;
    Show(lights_.ERRORLight, errorPending_);
    Show(lights_.BREAKLight, breakPending_);
}

// Traffic, errors and breaks are events: their lamps stay lit until a tick that saw none.
void TStatusLightController::OnTimer()
{
    ShowModemLines();
    const uint64_t tx = port_->TxCount();
    const uint64_t rx = port_->RxCount();
    // With lastTx_ at 100, a count of 140 lights the lamp and 140 again at the next tick puts it
    // out.
    Show(lights_.TXDLight, tx != lastTx_);
    Show(lights_.RXDLight, rx != lastRx_ || rxPending_);
    lastTx_ = tx;
    lastRx_ = rx;
    rxPending_ = false;
    // The port is asked first: with the flag on the left, a set flag would skip the call.
    Show(lights_.ERRORLight, port_->TakeLineError() || errorPending_);
    Show(lights_.BREAKLight, port_->TakeBreak() || breakPending_);
    errorPending_ = breakPending_ = false;
}

// Lines the device cannot report read as false, so their lamps stay out.
void TStatusLightController::ShowModemLines()
{
    Show(lights_.CTSLight, port_->CTS());
    Show(lights_.DSRLight, port_->DSR());
    Show(lights_.DCDLight, port_->DCD());
    Show(lights_.RINGLight, port_->RING());
}

void TStatusLightController::AllOff()
{
    for (const QPointer<TStatusLight>* light :
         {&lights_.CTSLight, &lights_.DSRLight, &lights_.DCDLight, &lights_.RINGLight,
          &lights_.TXDLight, &lights_.RXDLight, &lights_.ERRORLight, &lights_.BREAKLight})
        Show(*light, false);
}
