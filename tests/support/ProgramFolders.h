#pragma once
// Test fixtures that point the program at folders of their own: the program folder and the
// per-user configuration folder are read from the environment, so a test sets both and puts the
// old values back (unset ones stay unset) when it ends.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// One environment variable set for the life of the object.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const QByteArray& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        qputenv(name, value);
    }
    ~TScopedEnv() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// A fresh program folder (ORVANTA_PROGRAM_DIR) and configuration folder (XDG_CONFIG_HOME); a
// fixture derives from it so its tests see FProgram and FConfig.
class TTestProgramFolders {
protected:
    QTemporaryDir FProgram, FConfig;

private:
    TScopedEnv FProgramEnv{"ORVANTA_PROGRAM_DIR", QFile::encodeName(FProgram.path())};
    TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", QFile::encodeName(FConfig.path())};
};
