#pragma once
// TFormAbout: the window "バージョン情報": the program's name and version, live information about
// this computer and the clipboard, a clock, and links to the settings file, the program folder and
// the maker's web site.
//
// Contract:
// - One window for the application (ShowAbout makes it when there is none, else restores and
//   raises it); closing it frees it, so the next ShowAbout makes a new one. It is a plain
//   top-level window with the application font.
// - The computer information (ReadComputerInfo) is read from this machine: the processor's model
//   and count and the load (/proc/cpuinfo, /proc/loadavg), memory and swap (/proc/meminfo), the
//   disk that holds the program folder (total and free), the operating system, its kernel, the
//   host and user, the Qt version; the clipboard tab lists the clipboard's formats and shows its
//   text. Both and the clock are read anew every 500 ms.
// - Opening goes through Opener, never through a shell: the settings file opens in the user's
//   editor ($VISUAL, else $EDITOR, split into a program and its arguments with the file name as
//   one more argument), else with the desktop's handler for the file; the program folder and the
//   maker's web site open with the desktop's handler. What cannot be opened says so.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class TPropertyInspector;

// The maker's web site (the link and the image).
inline constexpr const char* MakerWebSite = "https://orvanta.example.org/";

// How the about box opens things; replaceable so tests start nothing.
struct TDesktopOpener {
    // Opens a URL (a local file or folder, a web address) with the desktop's handler.
    std::function<bool(const QUrl& url)> OpenUrl;
    // Starts a program with arguments, detached; no shell is involved.
    std::function<bool(const QString& program, const QStringList& arguments)> StartDetached;
    // An environment variable ($VISUAL, $EDITOR).
    std::function<QString(const char* name)> Environment;
    static TDesktopOpener System();
};

// One line of the computer information: category, caption, value.
struct TComputerInfoItem {
    QString Category;
    QString Caption;
    QString Value;
};
// procRoot: where /proc is (tests give a folder of their own); storagePath: a path on the disk to
// describe.
std::vector<TComputerInfoItem> ReadComputerInfo(const QString& procRoot = QStringLiteral("/proc"),
                                                const QString& storagePath = QString());

// "バージョン情報 Ver " and the four parts of the version joined with ".".
QString AboutVersionText(const QString& major, const QString& minor, const QString& release,
                         const QString& build);

class TFormAbout : public QWidget {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);
    ~TFormAbout() override;

    static TFormAbout* Existing();
    // Makes (when needed), shows, restores and raises the window.
    static TFormAbout* ShowAbout();
    // The opener every new window takes (tests replace it).
    static TDesktopOpener& DefaultOpener();

    TDesktopOpener Opener;

    // What the links and the title do.
    void OpenSettingFile();
    void OpenProgramFolder();
    void OpenWebSite();
    // Reads the computer, the clipboard and the clock anew (what the timer does).
    void RefreshInfo();

    // Components (form definition).
    QLabel* LbTitle = nullptr;
    QLabel* LbVersion = nullptr;
    QLabel* LbBits = nullptr;
    QTabWidget* PageControl1 = nullptr;
    TPropertyInspector* JvInspector1 = nullptr;
    QPlainTextEdit* ClipboardViewer = nullptr;
    QLabel* LbClock = nullptr;
    QLabel* LinkSetting = nullptr;
    QLabel* LinkWeb = nullptr;
    QLabel* ImgWeb = nullptr;
    QPushButton* BtnClose = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    void ApplyColors();
    bool Open(const QUrl& url, const QString& what);

    std::vector<TComputerInfoItem> FInfo;
    QStringList FInfoKeys; // category + caption of the inspector's rows, to refresh in place
};
