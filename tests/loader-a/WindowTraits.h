#pragma once
// OstremA as the suites over both main windows see it (ProgramTraits.h lists the points).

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

#include "loader-a/main.h"
// After main.h: its TfrmMain is the window the shared types work on.
#include "ProgramTraits.h"
#include "WindowTestSupport.h"
#include "rtl/Dialogs.h"

struct TProgram {
    static constexpr const char* Name = "OstremA";
    static QSize DesignSize() { return {653, 345}; }
    static std::optional<QPoint> DesignPosition() { return QPoint(431, 262); }
    static QStringList StoredProps()
    {
        return {"ComPort1.Baud",   "ComPort1.ComNumber", "ComPort1.DataBits", "ComPort1.DTR",
                "ComPort1.Parity", "ComPort1.RTS",       "ComPort1.StopBits"};
    }
    static std::vector<windowtest::TOptionBox> OptionBoxes()
    {
        return {{"cbErase", &TfrmMain::cbErase, false}, {"cbUncrypted", &TfrmMain::cbUncrypted, false}};
    }
    // The file names start empty and the boxes unchecked in every run.
    static constexpr bool StoresFileNamesAndBoxes = false;
    static QString ImageFilter() { return "HEX files (*.hex)|*.HEX|S-record files (*.s19)|*.s19"; }
    static QStringList MenuTexts()
    {
        return {QString::fromUtf8("Установка параметров COM порта"), QString::fromUtf8("Тестовый терминал")};
    }
    // The program page's controls and the buttons.
    static std::vector<windowtest::TCaption> Captions(const TfrmMain& w)
    {
        return {
            {w.Label1, w.Label1->text(), "Файл конфигурации:"},
            {w.Label2, w.Label2->text(), "Файл загружаемой программы:"},
            {w.cbErase, w.cbErase->text(), "Стирать страницы перед программированием"},
            {w.Label5, w.Label5->text(), "Файл програмирующего потока:"},
            {w.cbUncrypted, w.cbUncrypted->text(), "Не шифровать выходной поток"},
            {w.bbStart, w.bbStart->text(), "Генерировать поток"},
            // The form makes it 153 wide: the caption shows whole, in less than the style's
            // margins.
            {w.BitBtn1, w.BitBtn1->text(), "Загрузка в устройство", false},
            {w.BitBtn2, w.BitBtn2->text(), "&Выход"},
        };
    }
    static constexpr bool MakesAnImageReader = true;
    static const void* ImageReader(const TfrmMain& w) { return w.HexFile(); }

    static constexpr bool ReadsSRecords = true;
    // From the pseudo-random generator's state as it stands: the padding draws from it.
    static std::vector<uint8_t> BuildStream(const QString& config, const QString& image, const TfrmMain& w)
    {
        TRijndael aes;
        TLoaderACore core(aes);
        THEXfile reader;
        TProgramStreamOptions options;
        options.ConfigFile = config.toStdString();
        options.ImageFile = image.toStdString();
        options.Erase = w.cbErase->isChecked();
        options.Uncrypted = w.cbUncrypted->isChecked();
        TMemoryStream stream;
        core.BuildProgramStream(reader, options, stream);
        return stream.Bytes();
    }
    // As a saved stream file, which the program page sends when no image is named.
    static void LoadStream(TfrmMain& w, const QString& file, const std::vector<uint8_t>& bytes)
    {
        windowtest::WriteFile(file, bytes);
        w.fedProgramm->SetText(QString());
        w.fedOutput->SetText(file);
        w.actLoadToDevice->trigger();
    }
    static constexpr int AnswerTimeoutMs = 100000;
    static constexpr rtl::MessageKind ErrorCodeBox = rtl::MessageKind::Plain;
    static constexpr bool HookedWhileTheCodeBoxIsUp = true;
    // A device that does not answer, or goes away, leaves "Error!" in place of the count.
    static constexpr bool FailedLoadShowsError = true;

    static constexpr bool SimulatorSpeaksFormatB = false;
    static bool SetsReadProtection(const TfrmMain&) { return false; }
};
