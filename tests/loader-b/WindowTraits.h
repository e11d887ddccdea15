#pragma once
// OstremB as the suites over both main windows see it (ProgramTraits.h lists the points).

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QPoint>
#include <QSize>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader-b/main.h"
// After main.h: its TfrmMain is the window the shared types work on.
#include "ProgramTraits.h"
#include "rtl/Dialogs.h"
#include "rtl/Guard.h"

struct TProgram {
    static constexpr const char* Name = "OstremB";
    static QSize DesignSize() { return {870, 293}; }
    // The form gives no placement: the system places the window at the first run.
    static std::optional<QPoint> DesignPosition() { return std::nullopt; }
    static QStringList StoredProps()
    {
        return {"ComPort1.Baud",   "ComPort1.ComNumber",  "ComPort1.DataBits",     "ComPort1.DTR",
                "ComPort1.Parity", "ComPort1.RTS",        "ComPort1.StopBits",     "cbErase.Checked",
                "cbLBLEN.Checked", "cbUncrypted.Checked", "fedConfiguration.Text", "fedOutput.Text",
                "fedProgramm.Text"};
    }
    static std::vector<windowtest::TOptionBox> OptionBoxes()
    {
        return {{"cbErase", &TfrmMain::cbErase, true},
                {"cbLBLEN", &TfrmMain::cbLBLEN, false},
                {"cbUncrypted", &TfrmMain::cbUncrypted, false}};
    }
    static constexpr bool StoresFileNamesAndBoxes = true;
    static QString ImageFilter() { return QString(); }
    static QStringList MenuTexts() { return {"COM port settings", "Terminal"}; }
    static std::vector<windowtest::TCaption> Captions(const TfrmMain& w)
    {
        return {
            {w.Label1, w.Label1->text(), "Файл конфигурации:"},
            {w.Label2, w.Label2->text(), "HEX файл с загружаемой программой:"},
            {w.cbErase, w.cbErase->text(), "Стирать перед программированием"},
            {w.cbLBLEN, w.cbLBLEN->text(), "Установить защиту от считывания"},
            {w.cbUncrypted, w.cbUncrypted->text(), "Генерировать незашифрованный поток"},
            {w.Label5, w.Label5->text(), "Выходной файл:"},
            {w.bbStart, w.bbStart->text(), "Сгенерировать загрузочный файл"},
            {w.BitBtn1, w.BitBtn1->text(), "Загрузить в устройство"},
            {w.BitBtn2, w.BitBtn2->text(), "&Выход"},
        };
    }
    static constexpr bool MakesAnImageReader = false;
    static const void* ImageReader(const TfrmMain&) { return nullptr; }

    static constexpr bool ReadsSRecords = false;
    static std::vector<uint8_t> BuildStream(const QString& config, const QString& image, const TfrmMain& w)
    {
        TRijndael aes;
        TLoaderBCore core(aes);
        TLoaderBOptions options;
        options.ConfigFile = config.toStdString();
        options.ImageFile = image.toStdString();
        options.cbErase = w.cbErase->isChecked();
        options.cbLBLEN = w.cbLBLEN->isChecked();
        options.cbUncrypted = w.cbUncrypted->isChecked();
        TMemoryStream stream;
        core.BuildProgramStream(options, stream);
        return stream.Bytes();
    }
    // The window builds every stream it loads: any other goes straight to its exchange.
    static void LoadStream(TfrmMain& w, const QString&, const std::vector<uint8_t>& bytes)
    {
        auto stream = std::make_shared<TMemoryStream>();
        stream->Write(bytes.data(), int32_t(bytes.size()));
        rtl::RunGuarded([&] { w.Exchange().StartLoad(stream); });
    }
    static constexpr int AnswerTimeoutMs = 1000;
    static constexpr rtl::MessageKind ErrorCodeBox = rtl::MessageKind::Error;
    static constexpr bool HookedWhileTheCodeBoxIsUp = false;
    // A device that does not answer, or goes away, leaves the count of the bytes sent.
    static constexpr bool FailedLoadShowsError = false;

    static constexpr bool SimulatorSpeaksFormatB = true;
    static bool SetsReadProtection(const TfrmMain& w) { return w.cbLBLEN->isChecked(); }
};
