/*
 * Decides which pipe and which program an office instance uses. Both lookups read one process-wide
 * options object and prefer its explicit setting to a default. Nothing is cached, so a changed
 * option affects the next lookup.
 */
#include "Platform/Spreadsheet/SpreadsheetAutomation.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

TSpreadsheetSheet::~TSpreadsheetSheet() = default;
TSpreadsheetBook::~TSpreadsheetBook() = default;
TSpreadsheetApplication::~TSpreadsheetApplication() = default;

TSpreadsheetLaunchOptions& SpreadsheetLaunchOptions() {
    static TSpreadsheetLaunchOptions options;
    return options;
}

QString SpreadsheetPipeName() {
    const TSpreadsheetLaunchOptions& o = SpreadsheetLaunchOptions();
    if (!o.PipeName.isEmpty())
        return o.PipeName;
    // One pipe per user: another user's instance on the same machine is never attached to.
    QString user;
    if (const passwd* pw = ::getpwuid(::getuid()))
        user = QString::fromLocal8Bit(pw->pw_name);
    // A uid without a passwd entry still gets its own pipe: uid 1000 gives "orvanta-calc-1000".
    if (user.isEmpty())
        user = QString::number(::getuid());
    return QStringLiteral("orvanta-calc-") + user;
}

QString TSpreadsheetApplication::InstalledProgram() {
    const TSpreadsheetLaunchOptions& o = SpreadsheetLaunchOptions();
    if (!o.Program.isEmpty()) {
        const QFileInfo info(o.Program);
        // A configured program that is missing or not executable yields an empty string; the
        // search below is not tried as a fallback.
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // The PATH wins over the fixed folder; empty when neither has it.
    QString found = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (found.isEmpty()) {
        const QFileInfo usual(QStringLiteral("/usr/lib/libreoffice/program/soffice"));
        if (usual.isFile() && usual.isExecutable())
            found = usual.absoluteFilePath();
    }
    return found;
}
