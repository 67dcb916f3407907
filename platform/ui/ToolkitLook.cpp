/*
 * Gives Qt's own widgets the program's colours and language. Colours are written role by role into
 * a palette that is then set for the whole application. The language is a single QTranslator, kept
 * alive here while it is installed.
 */
#include "platform/ui/ToolkitLook.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>
#include <memory>

namespace Platform::Ui {

namespace {

std::unique_ptr<QTranslator>& installedTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void setRole(QPalette& palette, QPalette::ColorRole role, const std::optional<Rgb>& colour) {
    if (colour)
        palette.setColor(role, QColor(colour->red, colour->green, colour->blue));
}

void setDisabledRole(QPalette& palette, QPalette::ColorRole role, const std::optional<Rgb>& colour) {
    if (colour)
        palette.setColor(QPalette::Disabled, role, QColor(colour->red, colour->green, colour->blue));
}

// QLocale turns a name it does not know into the C locale, which is taken here as the sign to use
// the system's.
QLocale localeOf(const std::u16string& language) {
    const QLocale named(QString::fromStdU16String(language));
    return named.language() == QLocale::C ? QLocale::system() : named;
}

} // namespace

void setToolkitColours(const ToolkitColours& colours) {
    // The starting point for colours left out. With both button and window given, it is replaced
    // by a palette Qt derives from those two, so this must come before any role is set.
    QPalette palette = QApplication::palette();
    // The bevels of buttons and frames follow the button and window colours.
    if (colours.button && colours.window)
        palette = QPalette(QColor(colours.button->red, colours.button->green, colours.button->blue),
                           QColor(colours.window->red, colours.window->green, colours.window->blue));
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::ToolTipBase})
        setRole(palette, role, colours.window);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        setRole(palette, role, colours.text);
    setRole(palette, QPalette::Base, colours.base);
    setRole(palette, QPalette::AlternateBase, colours.button);
    setRole(palette, QPalette::Button, colours.button);
    setRole(palette, QPalette::Highlight, colours.highlight);
    setRole(palette, QPalette::HighlightedText, colours.highlightedText);
    setRole(palette, QPalette::PlaceholderText, colours.disabledText);
    // Must follow the loops above: setRole writes a colour to the active, inactive and disabled
    // groups alike and would overwrite these.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        setDisabledRole(palette, role, colours.disabledText);
    QApplication::setPalette(palette);
}

bool setToolkitLanguage(const std::u16string& language) {
    std::unique_ptr<QTranslator>& installed = installedTranslator();
    // The old translator goes before the new one is tried, so a failed load does not leave the
    // previous language showing.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    // Tries file names from the most specific on, for French of France qt_fr_FR.qm before
    // qt_fr.qm.
    if (!translator->load(localeOf(language), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // Qt does not own an installed translator, so without this the local pointer would delete it
    // on return. The move keeps the object at its address.
    installed = std::move(translator);
    return true;
}

} // namespace Platform::Ui
