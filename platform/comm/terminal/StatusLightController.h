#pragma once
// Drives the line-state lamps from a port: while monitoring it hooks the port's three
// events, keeping the handlers it found and calling them on, and gives them back when
// monitoring stops or the controller is freed.

#include <QObject>
#include <QPointer>

#include <cstdint>

#include "comm/ComPort.h"
#include "forms/StatusLight.h"
#include "rtl/SysUtils.h"

class EPortNotAssigned : public Exception {
public:
    EPortNotAssigned();
};

struct TStatusLights {
    QPointer<TStatusLight> CTSLight;
    QPointer<TStatusLight> DSRLight;
    QPointer<TStatusLight> DCDLight;
    QPointer<TStatusLight> RINGLight;
    QPointer<TStatusLight> TXDLight;
    QPointer<TStatusLight> RXDLight;
    QPointer<TStatusLight> ERRORLight;
    QPointer<TStatusLight> BREAKLight;
};

class TStatusLightController : public QObject {
    Q_OBJECT

public:
    explicit TStatusLightController(QObject* parent = nullptr);
    ~TStatusLightController() override;

    // Not owned. A change while monitoring stops monitoring the old port first.
    TComPort* ComPort() const { return FPort; }
    void SetComPort(TComPort* port);

    // Lamps left empty are simply not driven.
    TStatusLights& Lights() { return FLights; }
    const TStatusLights& Lights() const { return FLights; }

    bool LightsMonitoring() const { return FMonitoring; }
    // True raises EPortNotAssigned without a port, and does not start on a closed port.
    // False gives the port back its handlers and puts every lamp out.
    void SetLightsMonitoring(bool on);

private:
    void StartMonitoring();
    void StopMonitoring();
    void OnAvail();
    void OnStatus();
    void OnTimer();
    void ShowModemLines();
    void AllOff();

    QPointer<TComPort> FPort;
    TStatusLights FLights;
    bool FMonitoring = false;
    TTriggerAvailEvent FFoundAvail;
    TTriggerEvent FFoundStatus;
    TTriggerEvent FFoundTimer;
    uint64_t FLastTx = 0;
    uint64_t FLastRx = 0;
    bool FErrorPending = false;
    bool FBreakPending = false;
    bool FRxPending = false;
};
