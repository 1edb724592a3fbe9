#pragma once
// The program's message helpers and a few general utilities. Every message goes through the dialog
// service (Platform/Core/DialogService.h), so this unit needs no window system and runs in tests.
//
// Captions: ShowExceptionMessage uses ApplicationTitle(): the title given to SetApplicationTitle(),
// or QCoreApplication::applicationName() while none was given. MyMessageDlg without a caption
// shows the dialog kind's caption (chosen by the service).
//
// Date-time parsers (used when text is pasted into date and time columns; each raises EConvertError):
// - SQLTimeStampStrToDateTime: the SQL time-stamp text "yyyy-mm-dd hh:nn:ss" with an optional
//   fraction of a second after "." (one to nine digits; milliseconds are kept, finer digits dropped),
//   blanks around ignored. Month, day, hour, minute and second may have one or two digits; nothing
//   else is accepted (a date without a time is left to the other parsers).
// - FlexibleStrToDateTime: the trimmed text by the first fitting of "yyyy/m/d hh:nn:ss",
//   "yyyy/m/d hh:nn", "yyyy/m/d", "yyyy-m-d hh:nn:ss", "yyyy-m-d hh:nn", "yyyy-m-d", "yy/m/d",
//   "yy-m-d", each tried through StrToDateTime with a copy of the default locale's settings that has
//   that short date format and "-" or "/" as date separator. Blank or unfitting text raises with the
//   text itself as the message.
// - JapaneseStrToDateTime: "/", "-", "年" and "月" become the default locale's date separator, "日"
//   is removed, and the result is read with the process-wide FormatSettings(); failure raises with
//   the input text as the message.
#include "Platform/Core/DateUtils.h"
#include "Platform/Core/DialogService.h"
#include "Platform/Core/Exception.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>

void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The pressed button's modal result (mrOk = 1 ... mrNo = 7, mrAll ... as in DialogService.h).
int MyMessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0,
                 const QString& Caption = QString());

// A message box with MB_* flags; returns IDOK, IDCANCEL, IDYES, IDNO ...
int MyMessageBox(const QString& Text, const QString& Caption, unsigned Flags);

// One-line input: OK returns true and replaces Value; Cancel returns false and leaves it.
bool MyInputQuery(const QString& Caption, const QString& Prompt, QString& Value);
// Several prompt/value pairs (the same count, else EArgumentException) and an optional callback
// that sees the entered values on OK and may refuse to close.
bool MyInputQuery(const QString& Caption, const QStringList& Prompts, QStringList& Values,
                  const TInputCloseQueryFunc& CloseQuery = nullptr);

// The text ShowExceptionMessage shows: the innermost message of the chain (E's own when that is
// empty), with "." appended when its last character's code is above that of "."; empty when both
// messages are empty.
QString ExceptionMessageText(const Exception& E);
// An error box (error icon, OK) captioned ApplicationTitle() with ExceptionMessageText(E).
void ShowExceptionMessage(const Exception& E);
// Another std::exception shows its what() text by the same rule.
void ShowExceptionMessage(const std::exception& E);

// Index 0..11: "Comments", "CompanyName", "FileDescription", "FileVersion", "InternalName",
// "LegalCopyright", "LegalTrademarks", "OriginalFilename", "PrivateBuild", "ProductName",
// "ProductVersion", "SpecialBuild". The values are built into the program from the project's
// version and names; entries it does not define, and indexes outside 0..11, give "".
QString GetVersionInfoString(int Index);
// FileVersion split at "." into its first four parts ("" for parts it does not have).
void GetExeVersion(QString& Major, QString& Minor, QString& Release, QString& Build);

// Asks "終了してよろしいですか？" (information, Yes/No) captioned with the form's caption; an answer
// other than Yes sets CanClose to false, Yes leaves it unchanged. Form is any object with a
// "windowTitle" property (every QWidget); null gives an empty caption.
void ConfirmClose(const QObject* Form, bool& CanClose);
void ConfirmClose(const QString& FormCaption, bool& CanClose);

TDateTime SQLTimeStampStrToDateTime(const QString& Text);
TDateTime FlexibleStrToDateTime(const QString& Text);
TDateTime JapaneseStrToDateTime(const QString& Text);
