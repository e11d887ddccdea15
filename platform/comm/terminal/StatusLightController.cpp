/*
 * Lights lamps from a port's events and counters. Starting saves the port's three handlers and
 * puts wrappers in their place, which update the lamps and then call the saved ones. Data, error
 * and break events set pending flags that the next timer tick uses up, so a short event stays
 * visible until then. Stopping restores the handlers and puts the lamps out.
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

// The wrappers capture this, so the port must lose them before the object goes.
TStatusLightController::~TStatusLightController() { StopMonitoring(); }

void TStatusLightController::SetComPort(TComPort* port)
{
    if (port == FPort)
        return;
    // This must come before the assignment, because the old handlers are given back through FPort.
    // Monitoring does not resume on the new port by itself.
    StopMonitoring();
    FPort = port;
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
    if (!FPort)
        throw EPortNotAssigned();
    // A second start would save the wrappers as the found handlers, and they would then call
    // themselves without end.
    if (FMonitoring || !FPort->Open())
        return;
    FFoundAvail = FPort->OnTriggerAvail;
    FFoundStatus = FPort->OnTriggerStatus;
    FFoundTimer = FPort->OnTriggerTimer;
    // Counting starts from here, so earlier traffic does not light a lamp at the first tick.
    FLastTx = FPort->TxCount();
    FLastRx = FPort->RxCount();
    FErrorPending = FBreakPending = FRxPending = false;
    FPort->OnTriggerAvail = [this](TComPort* port, uint16_t count) {
        OnAvail();
        if (FFoundAvail)
            FFoundAvail(port, count);
    };
    FPort->OnTriggerStatus = [this](TComPort* port) {
        OnStatus();
        if (FFoundStatus)
            FFoundStatus(port);
    };
    FPort->OnTriggerTimer = [this](TComPort* port) {
        OnTimer();
        if (FFoundTimer)
            FFoundTimer(port);
    };
    FMonitoring = true;
    ShowModemLines();
}

void TStatusLightController::StopMonitoring()
{
    if (!FMonitoring)
        return;
    FMonitoring = false;
    // The handlers found at the start go back, whatever was attached meanwhile.
    if (FPort) {
        FPort->OnTriggerAvail = std::move(FFoundAvail);
        FPort->OnTriggerStatus = std::move(FFoundStatus);
        FPort->OnTriggerTimer = std::move(FFoundTimer);
    }
    // A moved-from std::function has an unspecified value, and nothing was moved if the port is
    // gone; clearing covers both.
    FFoundAvail = nullptr;
    FFoundStatus = nullptr;
    FFoundTimer = nullptr;
    AllOff();
}

void TStatusLightController::OnAvail()
{
    FRxPending = true;
    Show(FLights.RXDLight, true);
}

void TStatusLightController::OnStatus()
{
    ShowModemLines();
    // The result is kept in a flag, so the next tick still lights the lamp when its own take
    // returns false.
    if (FPort->TakeLineError())
        FErrorPending = true;
    if (FPort->TakeBreak())
        FBreakPending = true;
    Show(FLights.ERRORLight, FErrorPending);
    Show(FLights.BREAKLight, FBreakPending);
}

// Traffic, errors and breaks are events: their lamps stay lit until a tick that saw none.
void TStatusLightController::OnTimer()
{
    ShowModemLines();
    const uint64_t tx = FPort->TxCount();
    const uint64_t rx = FPort->RxCount();
    Show(FLights.TXDLight, tx != FLastTx);
    Show(FLights.RXDLight, rx != FLastRx || FRxPending);
    FLastTx = tx;
    FLastRx = rx;
    FRxPending = false;
    // The take stands first in the expression so that it runs at every tick, even when the flag is
    // already set.
    Show(FLights.ERRORLight, FPort->TakeLineError() || FErrorPending);
    Show(FLights.BREAKLight, FPort->TakeBreak() || FBreakPending);
    FErrorPending = FBreakPending = false;
}

// Lines the device cannot report read as false, so their lamps stay out.
void TStatusLightController::ShowModemLines()
{
    Show(FLights.CTSLight, FPort->CTS());
    Show(FLights.DSRLight, FPort->DSR());
    Show(FLights.DCDLight, FPort->DCD());
    Show(FLights.RINGLight, FPort->RING());
}

void TStatusLightController::AllOff()
{
    for (const QPointer<TStatusLight>* light :
         {&FLights.CTSLight, &FLights.DSRLight, &FLights.DCDLight, &FLights.RINGLight, &FLights.TXDLight,
          &FLights.RXDLight, &FLights.ERRORLight, &FLights.BREAKLight})
        Show(*light, false);
}
