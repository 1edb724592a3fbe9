/*
 * Sends message boxes and input prompts through the object returned by DialogService(), and adds
 * helpers for exception texts, version fields, the question before closing and date parsing. An
 * exception passes through ExceptionMessageText to MyMessageDlg, captioned with the application
 * title, which is the only state kept here. Input prompts change the caller's values only when the
 * dialog is accepted. The date parsers throw EConvertError when they cannot read the text.
 */
#include "Project/Main/foundation/MessageDialogs.h"

#include "OrvantaVersion.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVariant>

namespace {

// A function-local static is built on first use, so the title can be set or read even during
// static initialization.
QString& applicationTitle() {
    static QString title;
    return title;
}

} // namespace

void SetApplicationTitle(const QString& title) {
    applicationTitle() = title;
}

// An empty title counts as not set, so setting an empty one brings back the application name.
QString ApplicationTitle() {
    return applicationTitle().isEmpty() ? QCoreApplication::applicationName() : applicationTitle();
}

int MyMessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                 const QString& Caption) {
    return DialogService().MessageDlg(Msg, DlgType, Buttons, HelpCtx, Caption, nullptr);
}

int MyMessageBox(const QString& Text, const QString& Caption, unsigned Flags) {
    return DialogService().MessageBox(Text, Caption, Flags);
}

bool MyInputQuery(const QString& Caption, const QString& Prompt, QString& Value) {
    QStringList values{Value};
    if (!MyInputQuery(Caption, QStringList{Prompt}, values, nullptr))
        return false;
    Value = values.value(0);
    return true;
}

bool MyInputQuery(const QString& Caption, const QStringList& Prompts, QStringList& Values,
                  const TInputCloseQueryFunc& CloseQuery) {
    // Checked before the dialog opens, since each prompt is paired with the value at the same
    // position.
    if (Prompts.isEmpty() || Prompts.size() != Values.size())
        throw EArgumentException(QStringLiteral("入力欄と値の数が一致しません"));
    // The dialog edits a copy, so cancelling leaves the caller's list as it was.
    QStringList entered = Values;
    if (!DialogService().InputQuery(Caption, Prompts, entered, CloseQuery))
        return false;
    Values = entered;
    return true;
}

// Prefers the message of the base exception and falls back to the outer one when that is empty. A
// period is added only if the last character's code is above that of '.': "Failed" becomes
// "Failed.", while texts ending in '.', '!' or ')' stay unchanged.
QString ExceptionMessageText(const Exception& E) {
    QString text = E.BaseException().Message();
    if (text.isEmpty())
        text = E.Message();
    // An empty message stays empty: there is no last character to look at.
    if (!text.isEmpty() && text.back().unicode() > QLatin1Char('.').unicode())
        text += QLatin1Char('.');
    return text;
}

void ShowExceptionMessage(const Exception& E) {
    MyMessageDlg(ExceptionMessageText(E), TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0,
                 ApplicationTitle());
}

// An Exception caught as std::exception is sent to the other overload, so its base message is
// still found; for other types what() is read as UTF-8.
void ShowExceptionMessage(const std::exception& E) {
    if (const auto* ours = dynamic_cast<const Exception*>(&E)) {
        ShowExceptionMessage(*ours);
        return;
    }
    ShowExceptionMessage(Exception(QString::fromUtf8(E.what())));
}

// Index is the position in this table. GetExeVersion relies on 3 being the file version, so the
// order must not change.
QString GetVersionInfoString(int Index) {
    static const char* const values[] = {
        ORVANTA_VI_COMMENTS,         ORVANTA_VI_COMPANY_NAME,      ORVANTA_VI_FILE_DESCRIPTION,
        ORVANTA_VI_FILE_VERSION,     ORVANTA_VI_INTERNAL_NAME,     ORVANTA_VI_LEGAL_COPYRIGHT,
        ORVANTA_VI_LEGAL_TRADEMARKS, ORVANTA_VI_ORIGINAL_FILENAME, ORVANTA_VI_PRIVATE_BUILD,
        ORVANTA_VI_PRODUCT_NAME,     ORVANTA_VI_PRODUCT_VERSION,   ORVANTA_VI_SPECIAL_BUILD,
    };
    if (Index < 0 || Index >= int(std::size(values)))
        return QString();
    return QString::fromUtf8(values[Index]);
}

// Parts missing from the version text come back empty.
void GetExeVersion(QString& Major, QString& Minor, QString& Release, QString& Build) {
    const QStringList parts = GetVersionInfoString(3).split(QLatin1Char('.'));
    Major = parts.value(0);
    Minor = parts.value(1);
    Release = parts.value(2);
    Build = parts.value(3);
}

void ConfirmClose(const QObject* Form, bool& CanClose) {
    ConfirmClose(Form ? Form->property("windowTitle").toString() : QString(), CanClose);
}

void ConfirmClose(const QString& FormCaption, bool& CanClose) {
    const int answer = MyMessageDlg(QStringLiteral("終了してよろしいですか？"), TMsgDlgType::mtInformation,
                                    mbYesNo, 0, FormCaption);
    // CanClose is only ever cleared, so a refusal already made by the caller stands even after
    // Yes.
    if (answer != mrYes)
        CanClose = false;
}

TDateTime SQLTimeStampStrToDateTime(const QString& Text) {
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{1,2})-(\\d{1,2}) +(\\d{1,2}):(\\d{1,2}):(\\d{1,2})(?:\\.(\\d{1,9}))?$"));
    const QRegularExpressionMatch m = re.match(Text.trimmed());
    TDateTime date, time;
    if (m.hasMatch()) {
        const QString fraction = m.captured(7);
        // Pads or truncates the fraction to three digits: "5" gives 500, "05" gives 50 and
        // "123456" gives 123.
        const int msec = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
        // The pattern checks digit counts only, so a month of 13 is rejected here. In a TDateTime
        // before day zero the time fraction still counts away from zero, hence the subtraction:
        // day -2 at 06:00 is -2.25.
        if (TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), date) &&
            TryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec, time))
            return date >= 0 ? date + time : date - time;
    }
    throw EConvertError(QStringLiteral("'%1' は正しいタイムスタンプではありません").arg(Text));
}

TDateTime FlexibleStrToDateTime(const QString& Text) {
    static const char* const formats[] = {
        "yyyy/m/d hh:nn:ss", "yyyy/m/d hh:nn", "yyyy/m/d", "yyyy-m-d hh:nn:ss",
        "yyyy-m-d hh:nn",    "yyyy-m-d",       "yy/m/d",   "yy-m-d"};
    const QString text = Text.trimmed();
    if (!text.isEmpty()) {
        // The first format that parses wins, so the order of the table decides how an ambiguous
        // text is read.
        for (const char* format : formats) {
            TFormatSettings settings = DefaultFormatSettings();
            settings.ShortDateFormat = QString::fromLatin1(format);
            settings.DateSeparator =
                settings.ShortDateFormat.contains(QLatin1Char('-')) ? QLatin1Char('-') : QLatin1Char('/');
            TDateTime value;
            if (TryStrToDateTime(text, value, settings))
                return value;
        }
    }
    throw EConvertError(Text);
}

TDateTime JapaneseStrToDateTime(const QString& Text) {
    const QChar separator = DefaultFormatSettings().DateSeparator;
    QString text = Text;
    // With '/' as separator, "2024年3月5日" becomes "2024/3/5". Text itself stays untouched for the
    // error message.
    for (QChar c : {QChar(u'/'), QChar(u'-'), QChar(u'年'), QChar(u'月')})
        text.replace(c, separator);
    text.remove(QChar(u'日'));
    TDateTime value;
    if (!TryStrToDateTime(text, value, FormatSettings()))
        throw EConvertError(Text);
    return value;
}
