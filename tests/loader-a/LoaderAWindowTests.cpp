// OstremA's own window: its protection page, the protection stream, and the failures of the
// image kinds it reads. What both windows do alike is in tests/loader-common/window.

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "rtl/Random.h"

using namespace windowtest;

namespace {

std::vector<uint8_t> ProtectionStream(const QString& config, const TProtectionSettings& settings, bool uncrypted)
{
    TRijndael aes;
    TLoaderACore core(aes);
    TMemoryStream stream;
    rtl::ResetRandom();
    core.BuildProtectionStream(config.toStdString(), uncrypted, settings, stream);
    return stream.Bytes();
}

} // namespace

TEST_F(WindowTest, RussianTextsHaveGlyphs)
{
    auto window = NewWindow();
    // One text each from a label, a check box, a button, a tab and a list, so the different kinds
    // of control are covered.
    const QString texts[] = {window->Label5->text(), window->cbOpenUnprotected->text(), window->BitBtn2->text(),
                             window->PageControl1->tabText(1), window->cbBlockSel->itemText(0)};
    for (const QString& text : texts) {
        const QFontMetrics metrics(window->font());
        for (QChar c : text)
            EXPECT_TRUE(metrics.inFont(c)) << text.toStdString() << " U+" << std::hex << c.unicode();
    }
}

// ---------------------------------------------------------------------------------------
// The protection page's controls

TEST_F(WindowTest, ProtectionPageStartsInItsDesignState)
{
    // Not shown, so neither the settings file nor the start-up step has a part in these values.
    auto window = NewWindow();
    EXPECT_TRUE(window->cbOpenUnprotected->isChecked());
    EXPECT_FALSE(window->cbProtectionEnable->isChecked());
    EXPECT_TRUE(window->cbEnableRedir->isChecked());
    EXPECT_FALSE(window->cbEnableSecurity->isChecked());
    EXPECT_FALSE(window->cbEnableTempUnsec->isChecked());
    EXPECT_FALSE(window->cbBlockSel->isEnabled());
    // Stops the test before item 7 is read from a list that is too short.
    ASSERT_EQ(window->cbBlockSel->count(), 8);
    EXPECT_EQ(window->cbBlockSel->currentIndex(), 4);
    EXPECT_EQ(window->cbBlockSel->itemText(0), QString::fromUtf8("0xFE00\u20130xFFFF 512 байт"));
    // The sizes follow from the start address: 0x10000 - 0xFE00 = 512 for the first entry, and
    // 0x10000 - 0x182C = 65536 - 6188 = 59348 for this one.
    EXPECT_EQ(window->cbBlockSel->itemText(7), QString::fromUtf8("0x182C\u20130xFFFF 59348 байта"));
    for (QLineEdit* key : window->edKey) {
        EXPECT_EQ(key->text(), "FF");
        EXPECT_FALSE(key->isEnabled());
    }
    // The mask takes up to two hexadecimal digits and nothing else.
    QLineEdit* key = window->edKey[0];
    // The edits start disabled and would ignore typed keys.
    key->setEnabled(true);
    key->clear();
    // The mask refuses "z", takes "A" and "7", and has no room left for "b".
    QTest::keyClicks(key, "zA7b");
    EXPECT_EQ(key->text(), "A7");
}

TEST_F(WindowTest, ProtectionPageHandlersKeepTheControlsConsistent)
{
    auto window = ShownWindow();
    window->PageControl1->setCurrentIndex(1);

    window->cbProtectionEnable->click();
    EXPECT_TRUE(window->cbBlockSel->isEnabled());
    window->cbProtectionEnable->click();
    EXPECT_FALSE(window->cbBlockSel->isEnabled());

    window->cbEnableTempUnsec->click();
    for (QLineEdit* key : window->edKey)
        EXPECT_TRUE(key->isEnabled());
    window->cbEnableTempUnsec->click();
    for (QLineEdit* key : window->edKey)
        EXPECT_FALSE(key->isEnabled());
    EXPECT_TRUE(dialogs.Messages.empty());

    window->cbOpenUnprotected->click();
    EXPECT_FALSE(window->cbOpenUnprotected->isChecked());
    const Messages warning = {{Kind::Plain, "Отключение этой опции приведет к неработоспособности загрузчика!", {}}};
    EXPECT_EQ(dialogs.Messages, warning);
    window->cbOpenUnprotected->click();
    EXPECT_TRUE(window->cbOpenUnprotected->isChecked());
    EXPECT_EQ(dialogs.Messages, warning);
}

// ---------------------------------------------------------------------------------------
// Generating the protection stream

TEST_F(GenerateTest, ProtectionPageWritesExactlyTheStreamTheCoreBuilds)
{
    window->PageControl1->setCurrentIndex(1);
    TProtectionSettings initial;
    initial.KeyTexts.fill("FF");
    Generate();
    EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(ProtectionStream(Path("device.cfg"), initial, false)));

    window->cbProtectionEnable->setChecked(true);
    window->cbBlockSel->setCurrentIndex(6);
    window->cbOpenUnprotected->setChecked(false);
    window->cbEnableRedir->setChecked(false);
    window->cbEnableSecurity->setChecked(true);
    window->cbEnableTempUnsec->setChecked(true);
    const char* keys[] = {"01", "a2", "B3", "7", "FF", "00", "5c", "E"};
    TProtectionSettings changed;
    changed.OpenUnprotected = false;
    changed.ProtectionEnable = true;
    changed.BlockIndex = 6;
    changed.EnableRedir = false;
    changed.EnableSecurity = true;
    changed.EnableTempUnsec = true;
    for (int k = 0; k < 8; ++k) {
        window->edKey[k]->setText(keys[k]);
        changed.KeyTexts[k] = keys[k];
    }
    Generate();
    EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(ProtectionStream(Path("device.cfg"), changed, false)));
    // The one warning comes from unchecking cbOpenUnprotected.
    EXPECT_EQ(dialogs.Messages.size(), 1u);
}

// OstremA checks the image's extension and reads S-records, and its protection page has
// failures of its own; each case on a window of its own.
TEST_F(GenerateTest, FailuresShowTheirTextAndLeaveTheOutputFileUntouched)
{
    const QByteArray image = Text(coretest::IntelRecords(0x8000, coretest::Pattern(32)) + coretest::IntelEnd);
    const struct {
        TFailedBuild build;
        int page;
        std::function<void(TfrmMain&)> prepare;
    } cases[] = {
        {{"image extension", KeyedConfig, image, {{Kind::Error, "Invalid file extension!", {}}}, "image.txt"},
         0,
         nullptr},
        {{"S-records cut off",
          KeyedConfig,
          Text(coretest::SRecords(0x8000, coretest::Pattern(32))),
          {{Kind::Error,
            "The image file \"" + Path("cut.s19").toStdString() +
                "\" ends without a termination record (S7, S8 or S9); the file may be cut off",
            {}}},
          "cut.s19"},
         0,
         nullptr},
        {{"protection without configuration", "", image, {{Kind::Plain, "Configuration file?", {}}}}, 1, nullptr},
        {{"protection page size zero",
          "PAGE_SIZE=0\nMEM_SIZE=1\nSIGNATURE=01020304\n",
          image,
          {{Kind::Error, "Division by zero", {}}}},
         1,
         nullptr},
        {{"protection empty key edit", KeyedConfig, image, {{Kind::Error, "'$' is not a valid integer value", {}}}},
         1,
         [](TfrmMain& w) {
             w.cbEnableTempUnsec->setChecked(true);
             w.edKey[2]->setText("");
         }},
        {{"protection typed block", KeyedConfig, image, {{Kind::Error, "Range check error", {}}}},
         1,
         [](TfrmMain& w) {
             w.cbProtectionEnable->setChecked(true);
             w.cbBlockSel->setEditText("typed");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.build.Name);
        auto w = ShownWindow();
        w->PageControl1->setCurrentIndex(c.page);
        if (c.prepare)
            c.prepare(*w);
        ExpectTheBuildToFail(*w, c.build);
    }
}

// The protection page's stream, as the program stream on either window.
TEST_F(GenerateTest, AProtectionStreamDependsOnlyOnItsOwnFilesNotOnTheBuildBefore)
{
    ExpectAStreamOfItsOwnFilesOnly([](TfrmMain& w) { w.PageControl1->setCurrentIndex(1); });
}
