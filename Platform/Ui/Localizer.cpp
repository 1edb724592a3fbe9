/*
 * Supplies Japanese texts for standard widgets by installing two translators: Qt's own table and a
 * small one answered from OwnJapaneseTexts(). TLocalizer holds a locale and an active flag, and
 * install() and uninstall() bring the application in line with them. The translators exist only
 * between those two calls.
 */
#include "Platform/Ui/Localizer.h"

#include "Platform/Core/Exception.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <cstring>

const std::vector<TLocalizedText>& OwnJapaneseTexts() {
    static const std::vector<TLocalizedText> texts = {
        // The Discard button under desktops whose theme asks for this text.
        {"QPlatformTheme", "Close without Saving", "保存せずに閉じる"},
        // The close button of closable tabs.
        {"QTabBar", "Close Tab", "タブを閉じる"},
        // Qt's Japanese table spells this key "Backspae" in every shortcut text.
        {"QShortcut", "Backspace", "Backspace"},
    };
    return texts;
}

// A null string tells Qt to ask the next translator. The Backspace entry equals its source text,
// yet being non-null it ends the search.
QString TOwnJapaneseTranslator::translate(const char* context, const char* sourceText, const char*,
                                          int) const {
    if (!context || !sourceText)
        return {};
    for (const TLocalizedText& t : OwnJapaneseTexts())
        if (std::strcmp(t.Context, context) == 0 && std::strcmp(t.Source, sourceText) == 0)
            return QString::fromUtf8(t.Japanese);
    return {};
}

TLocalizer::TLocalizer(QObject* parent) : QObject(parent) {}

TLocalizer::~TLocalizer() {
    uninstall();
}

void TLocalizer::SetLocale(int locale) {
    if (locale != 1041 && locale != 1033 && locale != 0)
        throw EArgumentException(QStringLiteral("no translation for locale %1").arg(locale));
    if (locale == FLocale)
        return;
    FLocale = locale;
    if (FActive) {
        // Removal goes by the translators held, not by the locale, so FLocale may already have its
        // new value here.
        uninstall();
        install();
    }
}

void TLocalizer::SetActive(bool active) {
    if (active == FActive)
        return;
    FActive = active;
    if (active)
        install();
    else
        uninstall();
}

void TLocalizer::install() {
    // For the English locales nothing is installed, though the localizer still counts as active.
    if (FLocale != 1041)
        return;
    FQt = std::make_unique<QTranslator>();
    FQtLoaded = FQt->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (FQtLoaded)
        QCoreApplication::installTranslator(FQt.get());
    // Must follow Qt's table: installed earlier, our Backspace entry would lose to it.
    FOwn = std::make_unique<TOwnJapaneseTranslator>();
    QCoreApplication::installTranslator(FOwn.get());
}

void TLocalizer::uninstall() {
    // Each translator is removed from the application before it is destroyed. Calling this with
    // nothing installed does nothing.
    if (FOwn)
        QCoreApplication::removeTranslator(FOwn.get());
    if (FQt && FQtLoaded)
        QCoreApplication::removeTranslator(FQt.get());
    FOwn.reset();
    FQt.reset();
    FQtLoaded = false;
}
