/*
 * Works out the program and user-data folders as strings, asking the environment or Qt on each
 * call.
 */
#include "Platform/Core/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ProgramDir() {
    const QString overridden = qEnvironmentVariable("ORVANTA_PROGRAM_DIR");
    // A relative override is resolved against the current directory, and "." and ".." parts are
    // folded away.
    if (!overridden.isEmpty())
        return QDir::cleanPath(QDir(overridden).absolutePath());
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (static initialisation) the kernel still knows.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

QString UserDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orvanta");
}

// An empty path becomes "/", which is the root folder.
QString IncludeTrailingPathDelimiter(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
