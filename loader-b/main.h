#pragma once
// OstremB's main window: one panel with the three file names and three check boxes, on the
// components both loaders' windows share.

#include <QString>

#include <cstdint>
#include <memory>

#include "loader-b/core/LoaderBCore.h"
#include "loader-common/LoaderMainWindow.h"

class QCheckBox;

class TfrmMain : public TLoaderMainWindow {
    Q_OBJECT
public:
    // The settings file lies beside programPath (tests give a path of their own).
    explicit TfrmMain(const QString& programPath = QString(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Its own component; the object name is the field name.
    QCheckBox* cbLBLEN;

    // Event handlers.
    void actGenerateStreamExecute() override;
    void actLoadToDeviceExecute() override;

    // Sizes the packet buffer for a build with this page size (the build calls it once).
    void PreparePacketBuffer(int32_t PageSize);

    // Read-only view for tests.
    const TLoaderBCore& Core() const { return FCore; }

private:
    void CreateComponents();
    QFrame* CreatePanel();

    // The stream's steps, done by the core on its state.
    void LoadHexImage(const TStringList& lines, TMemoryStream& image, uint32_t& lowest, uint32_t& highest);
    void BuildCommand(uint8_t Command, int32_t Address, int32_t Count, T_my_array_of_bytes& Data);
    void WritePacket(const T_my_array_of_bytes& Record, TMemoryStream& Stream);
    // Fills a stream of the caller's own, which becomes FStream only once it is whole.
    void BuildProgramStream(TMemoryStream& stream);
    // BuildProgramStream into the spare stream (or a new one), which then becomes FStream.
    void BuildNewStream();

    // The configuration as last read (page size, key, initial vector, signature), the packet
    // buffer and FUncrypted live in the core.
    TLoaderBCore FCore;
    // The stream of the build before, emptied, when no load holds it: the next build fills it.
    std::shared_ptr<TMemoryStream> FSpareStream;
};

extern TfrmMain* frmMain;
