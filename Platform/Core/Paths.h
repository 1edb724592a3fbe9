#pragma once
// Where the program finds its files.
//
// - ProgramDir(): the folder of the running executable (a build folder when run from source),
//   without a trailing separator. The environment variable ORVANTA_PROGRAM_DIR, when set and not
//   empty, replaces it (tests point it at a temporary folder). Read anew on every call.
// - UserDataDir(): the per-user application-data folder, QStandardPaths::GenericConfigLocation
//   (XDG_CONFIG_HOME, normally ~/.config) followed by "/Orvanta". Not created here.
// - IncludeTrailingPathDelimiter(): the path with one "/" at its end.
#include <QString>

QString ProgramDir();
QString UserDataDir();
QString IncludeTrailingPathDelimiter(const QString& path);
