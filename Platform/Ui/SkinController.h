#pragma once
// TSkinController: switches the skin of the whole application and of each open form.
//
// Contract:
// - The controller holds the chosen skin name and whether the native style is used. Changes
//   made between BeginUpdate and the matching EndUpdate (nested) are applied once, at the
//   outermost EndUpdate; outside an update each change applies at once.
// - Applying: the application style becomes the skin's TSkinStyle (or, with the native style or
//   the "Native" skin, the platform style) and the application palette the skin's palette. A
//   name no skin is registered under is applied as "Native". Then every open form
//   (TFormRegistry) is visited: OnSkinForm (when set) says which skin name that form takes; an
//   empty answer leaves the form in the platform style; an answer that differs from the chosen
//   skin gives the form and every widget inside it that skin's style and palette (a widget added
//   to such a form later takes its style when it is shown); otherwise the form follows the
//   application. A window shown later gets the same treatment when it is first shown.
// - Styles made for single forms are owned by the application object, so widgets never keep a
//   style that was freed.
// - RootLookAndFeel() holds the application-wide settings made before any form exists;
//   ApplyRootLookAndFeel() applies its skin to the application (no forms are visited).
#include "Platform/Ui/Skin.h"

#include <QObject>
#include <QPointer>
#include <QStyle>
#include <functional>
#include <map>

enum class TLookAndFeelKind { lfFlat, lfStandard, lfUltraFlat, lfOffice11 };

struct TRootLookAndFeel {
    TLookAndFeelKind Kind = TLookAndFeelKind::lfFlat;
    bool NativeStyle = false;
    QString SkinName;
    bool TouchMode = false;
    QString SkinPaletteName = QStringLiteral("Default");
    bool UseSkins = true;
    bool UseSkinsInPopupMenus = true;
    bool UseSkinForAllForms = true;
};

TRootLookAndFeel& RootLookAndFeel();
void ApplyRootLookAndFeel();

class TSkinController : public QObject {
    Q_OBJECT
public:
    explicit TSkinController(QObject* parent = nullptr);
    ~TSkinController() override;

    void BeginUpdate();
    void EndUpdate();

    QString SkinName() const { return FSkinName; }
    void SetSkinName(const QString& name);
    bool NativeStyle() const { return FNativeStyle; }
    void SetNativeStyle(bool native);
    TLookAndFeelKind Kind() const { return FKind; }
    void SetKind(TLookAndFeelKind kind) { FKind = kind; }

    // The skin the application draws with now: "Native" with the native style or an unknown name.
    const TSkin& CurrentSkin() const;
    // The skin name a form was last given ("" for the platform style).
    static QString FormSkinName(const QWidget* form);

    // Which skin a form takes: receives the form and the chosen skin name.
    std::function<QString(QWidget* form, const QString& chosenSkin)> OnSkinForm;

    // Applies the current choice to one form now.
    void ApplyToForm(QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Changed();
    void Apply();
    QStyle* StyleFor(const QString& skinName);

    QString FSkinName;
    bool FNativeStyle = false;
    TLookAndFeelKind FKind = TLookAndFeelKind::lfFlat;
    int FUpdateCount = 0;
    bool FPending = false;
};
