/*
 * Tests the compression options dialog TCompressDlg through its own widgets. prepararcomprimir
 * fills the widgets from one ZipArchive, QTest clicks and key presses change them, and
 * aplicarcomprimir writes them into another ZipArchive, so each test reads what went in against
 * what comes out. The fixture's ui answers file choosers and message boxes with answers queued
 * before the click that opens them, and records what was shown so it can be checked afterwards.
 */
#include "backup/compress.h"

#include "backup/ziparchive.h"
#include "backupfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

using CompressDlgTest = BackupWindowTest;

// Options set on antes come back unchanged on despues. The file list and the dispose flag exist
// only in the widgets, so those two are set through the dialog.
TEST_F(CompressDlgTest, OptionsGoBothWays)
{
    ZipArchive antes;
    antes.setZipName(path(QStringLiteral("a.zip")));
    antes.rootDir = QStringLiteral("/datos");
    antes.recurse = true;
    antes.storePaths = true;
    antes.relativePaths = true;
    antes.storeVolumes = true;
    antes.packLevel = 3;
    antes.password = QStringLiteral("x");
    antes.action = ZipArchive::Action::Freshen;
    antes.saveZipInfoOnFirstDisk = false;

    TCompressDlg d;
    d.prepararcomprimir(antes);
    EXPECT_EQ(d.ZipFilename->text(), antes.zipName());
    EXPECT_EQ(d.RootDir->text(), QStringLiteral("/datos"));
    EXPECT_TRUE(d.RelativeDir->isEnabled());
    EXPECT_TRUE(d.RelativeDir->isChecked());
    EXPECT_TRUE(d.SaveVolumesChk->isEnabled());
    EXPECT_TRUE(d.SaveVolumesChk->isChecked());
    EXPECT_EQ(d.CompLevel->text(), QStringLiteral("3"));
    EXPECT_TRUE(d.zaFreshen->isChecked());
    d.SelectedFiles->addItem(QStringLiteral("/datos/*.db"));
    // despues.disposeFiles is true after one click, so the box was unchecked after
    // prepararcomprimir.
    QTest::mouseClick(d.DisposeChk, Qt::LeftButton);

    ZipArchive despues;
    d.aplicarcomprimir(despues);
    EXPECT_EQ(despues.filesList, QStringList{QStringLiteral("/datos/*.db")});
    EXPECT_EQ(despues.zipName(), antes.zipName());
    EXPECT_EQ(despues.rootDir, antes.rootDir);
    EXPECT_EQ(despues.recurse, true);
    EXPECT_EQ(despues.storePaths, true);
    EXPECT_EQ(despues.relativePaths, true);
    EXPECT_EQ(despues.storeVolumes, true);
    EXPECT_EQ(despues.packLevel, 3);
    EXPECT_EQ(despues.password, QStringLiteral("x"));
    EXPECT_EQ(despues.action, ZipArchive::Action::Freshen);
    EXPECT_EQ(despues.disposeFiles, true);
    EXPECT_EQ(despues.multiMode, ZipArchive::MultiMode::None);

    // Without stored paths the volume and relative options go off.
    QTest::mouseClick(d.SaveDirInfoChk, Qt::LeftButton);
    EXPECT_FALSE(d.SaveVolumesChk->isEnabled());
    EXPECT_FALSE(d.SaveVolumesChk->isChecked());
    EXPECT_FALSE(d.RelativeDir->isEnabled());
}

TEST_F(CompressDlgTest, MultiModeRemembersTheBlockSize)
{
    ZipArchive zip;
    // With Blocks on the source, the mmNone checked below shows that prepararcomprimir does not
    // take this field.
    zip.multiMode = ZipArchive::MultiMode::Blocks;
    TCompressDlg d;
    d.prepararcomprimir(zip);
    d.show();
    // Every run starts without multi-disk mode.
    EXPECT_EQ(d.MultiMode->currentText(), QStringLiteral("mmNone"));
    EXPECT_FALSE(d.FirstBlockSize->isEnabled());
    EXPECT_FALSE(d.BlockSize->isEnabled());

    // Index 2 turns block sizes on and disk labels off. Index 1 does the reverse, and each index
    // keeps its own first-size text: 1440 typed here shows as "0" under index 1 and comes back on
    // return to 2.
    d.MultiMode->setCurrentIndex(2);
    EXPECT_TRUE(d.BlockSize->isEnabled());
    EXPECT_FALSE(d.WriteDiskLabelsChk->isEnabled());
    EXPECT_EQ(d.FirstDiskLabel->text(), QStringLiteral("Tamaño del primer bloque"));
    d.FirstBlockSize->clear();
    QTest::keyClicks(d.FirstBlockSize, QStringLiteral("1440"));

    d.MultiMode->setCurrentIndex(1);
    EXPECT_EQ(d.FirstBlockSize->text(), QStringLiteral("0"));
    EXPECT_FALSE(d.BlockSize->isEnabled());
    EXPECT_TRUE(d.WriteDiskLabelsChk->isEnabled());
    EXPECT_EQ(d.FirstDiskLabel->text(), QStringLiteral("Ahorar espacio en el primer disquete"));

    d.MultiMode->setCurrentIndex(2);
    EXPECT_EQ(d.FirstBlockSize->text(), QStringLiteral("1440"));

    // A first block size that is not a number ends the run with a conversion error.
    d.FirstBlockSize->setText(QStringLiteral("mil"));
    ZipArchive destino;
    // The text "mil" reaches a number conversion that throws NuvraError instead of yielding a
    // default.
    EXPECT_THROW(d.aplicarcomprimir(destino), NuvraError);
}

TEST_F(CompressDlgTest, LevelStaysWithinZeroAndNine)
{
    TCompressDlg d;
    d.show();
    // Eight clicks down from the starting level give 0. Twelve clicks up from 0 would reach 12
    // without a cap, so reading "9" shows the upper bound holds.
    for (int i = 0; i < 8; ++i)
        QTest::mouseClick(d.SpinButton1Down, Qt::LeftButton);
    EXPECT_EQ(d.CompLevel->text(), QStringLiteral("0"));
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(d.SpinButton1Up, Qt::LeftButton);
    EXPECT_EQ(d.CompLevel->text(), QStringLiteral("9"));
}

TEST_F(CompressDlgTest, FileListEditing)
{
    TCompressDlg d;
    d.carpetaorigen = path(QStringLiteral("origen"));
    d.show();
    EXPECT_FALSE(d.AddWildCardBtn->isEnabled());
    // The add button follows the pattern field: on while it has text, off again once the pattern
    // is added and the field is cleared.
    QTest::keyClicks(d.Wildcards, QStringLiteral("*.db"));
    EXPECT_TRUE(d.AddWildCardBtn->isEnabled());
    QTest::mouseClick(d.AddWildCardBtn, Qt::LeftButton);
    EXPECT_TRUE(d.Wildcards->text().isEmpty());
    EXPECT_FALSE(d.AddWildCardBtn->isEnabled());

    // Chosen files already in the list are not added twice.
    ui->answerOpenFiles({QStringLiteral("/x/uno.db"), QStringLiteral("*.db"), QStringLiteral("/x/dos.db")});
    QTest::mouseClick(d.SelectFilesBtn, Qt::LeftButton);
    // The file chooser opens at carpetaorigen.
    EXPECT_EQ(ui->shown().last().value, d.carpetaorigen);
    QStringList items;
    for (int i = 0; i < d.SelectedFiles->count(); ++i)
        items << d.SelectedFiles->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("*.db"), QStringLiteral("/x/uno.db"), QStringLiteral("/x/dos.db")}));

    // Index 1 holds "/x/uno.db", so deleting it leaves two entries.
    d.SelectedFiles->setCurrentIndex(1);
    QTest::mouseClick(d.DeleteBtn, Qt::LeftButton);
    EXPECT_EQ(d.SelectedFiles->count(), 2);
    QTest::mouseClick(d.ClearBtn, Qt::LeftButton);
    EXPECT_EQ(d.SelectedFiles->count(), 0);

    // OK with an empty list keeps the dialog open.
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    // The section after the first ": " drops the part of the recorded message that comes before
    // it.
    EXPECT_EQ(ui->messages().last().section(QStringLiteral(": "), 1), QStringLiteral("No hay archivos seleccionados"));
}

} // namespace
