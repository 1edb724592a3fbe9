#pragma once
// The Japanese texts of the standard widgets: dialog and message-box buttons, the context menus of
// text fields, the colour, font and file dialogs, the names of keys in shortcuts.
//
// Qt ships its own translations (qtbase_ja.qm under QLibraryInfo::TranslationsPath, package
// qt6-translations-l10n); a few texts are missing there ("Close without Saving", "Close Tab") and
// one is misspelt (the Backspace key). Our own table answers for exactly those, and since Qt asks
// the translator installed last first, ours wins where both answer.
//
// TLocalizer is the switch: SetLocale takes a Windows locale id (1041 Japanese; 1033 and 0 mean
// the built-in English texts, any other id raises EArgumentException); SetActive(true) installs
// the translators into the application, SetActive(false) and destruction remove them. Widgets
// made afterwards show the texts; live widgets get a LanguageChange event from Qt.
// QtTranslationsLoaded() says whether Qt's own file was found (without it only our table's texts
// are Japanese).
#include <QObject>
#include <QTranslator>
#include <memory>
#include <vector>

// The texts this program adds to Qt's own: context, source text, Japanese text.
struct TLocalizedText {
    const char* Context;
    const char* Source;
    const char* Japanese;
};
const std::vector<TLocalizedText>& OwnJapaneseTexts();

// Answers for OwnJapaneseTexts() alone.
class TOwnJapaneseTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

class TLocalizer : public QObject {
    Q_OBJECT
public:
    explicit TLocalizer(QObject* parent = nullptr);
    ~TLocalizer() override;

    int Locale() const { return FLocale; }
    void SetLocale(int locale);
    bool Active() const { return FActive; }
    void SetActive(bool active);
    bool QtTranslationsLoaded() const { return FQtLoaded; }

private:
    void install();
    void uninstall();

    int FLocale = 1041;
    bool FActive = false;
    bool FQtLoaded = false;
    std::unique_ptr<QTranslator> FQt;
    std::unique_ptr<TOwnJapaneseTranslator> FOwn;
};
