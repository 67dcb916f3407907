/*
 * Checks that the application's style file and interface language reach dialogs that Qt itself
 * draws. Each test writes its data files first, then builds the service that works with them, then
 * applies the result to the toolkit, and only then creates the dialogs it inspects. That order
 * matters, because a dialog made before the apply step would not show that new widgets pick the
 * settings up.
 */
#include "shell/ToolkitLook.h"

#include "ShellFolders.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "support/UiApplication.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <gtest/gtest.h>
#include <string>

using namespace Window;

namespace {

// Builds a fresh box on each call, so the text comes from the translation installed at that moment
// and not from a button made under an earlier language.
QString cancelText() {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

TEST(ToolkitLook, QtsDialogsTakeTheStyleColours) {
    TestSupport::ensureUiApplication();
    ShellTest::DataFolders folders;
    // Every key has its own value, so a palette role fed from the wrong key fails. Values are
    // RRGGBB in hex: 203040 must arrive as QColor(0x20, 0x30, 0x40).
    folders.install.writeFile("style.conf", "[Color]\n"
                                            "Background=203040\n"
                                            "Text=E0E1E2\n"
                                            "TextDisable=7A7B7C\n"
                                            "Grouping=2A2B2C\n"
                                            "ButtonBody=333435\n"
                                            "ButtonBodySelect=3A5A80\n"
                                            "TextSelect=FFFEFD\n");
    Setting::SettingService settings;
    applyStyleToToolkit();

    QFileDialog files;
    // A native dialog would be drawn by the platform and ignore the Qt palette.
    files.setOption(QFileDialog::DontUseNativeDialog);
    QMessageBox box;
    for (const QWidget* dialog : {static_cast<const QWidget*>(&files), static_cast<const QWidget*>(&box)}) {
        const QPalette& palette = dialog->palette();
        EXPECT_EQ(palette.color(QPalette::Window), QColor(0x20, 0x30, 0x40));
        EXPECT_EQ(palette.color(QPalette::WindowText), QColor(0xE0, 0xE1, 0xE2));
        EXPECT_EQ(palette.color(QPalette::ButtonText), QColor(0xE0, 0xE1, 0xE2));
        EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor(0x7A, 0x7B, 0x7C));
        EXPECT_EQ(palette.color(QPalette::Base), QColor(0x2A, 0x2B, 0x2C));
        EXPECT_EQ(palette.color(QPalette::Button), QColor(0x33, 0x34, 0x35));
        EXPECT_EQ(palette.color(QPalette::Highlight), QColor(0x3A, 0x5A, 0x80));
        EXPECT_EQ(palette.color(QPalette::HighlightedText), QColor(0xFF, 0xFE, 0xFD));
    }
}

TEST(ToolkitLook, QtsTextsFollowTheInterfaceLanguage) {
    TestSupport::ensureUiApplication();
    ShellTest::DataFolders folders;
    // The language files hold a menu entry only, so "Annuler" cannot come from them.
    folders.writeData("Language/fr.zel2", "[Menu]\nファイル=Fichier\n");
    folders.writeData("Language/en.zel2", "[Menu]\nファイル=File\n");
    // Qt's own text, whatever language an earlier test of the program left.
    const QString english = QStringLiteral("Cancel");
    Translate::TranslateService translate;
    struct Case {
        const char16_t* language;
        QString cancel;
    };
    // The built-in texts are Japanese; a language file brings the language it is named after, never
    // keeping the one before.
    for (const Case& each : {Case{u"", QStringLiteral("キャンセル")}, Case{u"fr", QStringLiteral("Annuler")},
                             Case{u"en", english}, Case{u"", QStringLiteral("キャンセル")}}) {
        // Selecting, loading and applying must run in this order, since each step builds on the
        // one before.
        translate.setLanguage(each.language);
        translate.loadLanguage();
        applyLanguageToToolkit();
        EXPECT_EQ(cancelText(), each.cancel) << QString::fromStdU16String(each.language).toStdString();
    }
    QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
}

} // namespace
