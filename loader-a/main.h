#pragma once
// OstremA's main window: the program-stream and protection-block pages on the components
// both loaders' windows share.

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

#include "loader-common/LoaderMainWindow.h"
#include "loader-common/PortDescription.h"
#include "loader-a/core/HEX_loader.h"
#include "loader-a/core/LoaderACore.h"
#include "loader-common/exchange/LoaderErrors.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;

class TfrmMain : public TLoaderMainWindow {
    Q_OBJECT
public:
    // The settings file lies beside programPath (tests give a path of their own).
    explicit TfrmMain(const QString& programPath = QString(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Its own components, in declaration order; the object names are the field names.
    QFrame* Panel2;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QFrame* Panel3;
    QCheckBox* cbOpenUnprotected;
    QCheckBox* cbProtectionEnable;
    QComboBox* cbBlockSel;
    QLabel* Label3;
    QCheckBox* cbEnableRedir;
    QCheckBox* cbEnableSecurity;
    std::array<QLineEdit*, 8> edKey; // edKey1 .. edKey8
    QCheckBox* cbEnableTempUnsec;
    QLabel* Label4;

    // Event handlers.
    void actGenerateStreamExecute() override;
    void actLoadToDeviceExecute() override;
    void cbProtectionEnableClick();
    void cbEnableTempUnsecClick();
    void cbOpenUnprotectedClick();

    // Read-only views for tests.
    const THEXfile* HexFile() const { return FHexFile.get(); }
    const TLoaderACore& Core() const { return FCore; }

protected:
    void MakeImageReader() override;
    void FreeImageReader() override;

private:
    void CreateComponents();
    QWidget* CreateProgramPage();
    QWidget* CreateProtectionPage();
    QFrame* CreateButtonPanel();
    void ConnectHandlers();

    // Each fills a stream of the caller's own, which becomes FStream only once it is whole.
    void BuildProgramStream(TMemoryStream& stream);
    void BuildProtectionStream(TMemoryStream& stream);
    TProtectionSettings ReadProtectionSettings() const;
    void ReadStreamFile(TMemoryStream& stream);

    // Loading into the device: the other steps are the base class's.
    bool CheckAnswer(uint8_t answer);

    std::unique_ptr<THEXfile> FHexFile;
    // The configuration as last read (page size, key, initial vector, signature) and the
    // packet builder's state live in the core.
    TLoaderACore FCore;
};

extern TfrmMain* frmMain;
