/*
 * Shows a modeless window with the version, a clock, facts about the machine and the clipboard's
 * content, and opens the settings file, the program folder and the web site. ShowAbout reuses the
 * window it made as long as that one lives. A timer calls RefreshInfo, which reads everything
 * again but rebuilds the inspector only when its set of rows changes; otherwise the rows fetch new
 * values from FInfo through their getters. Clicks and links end in the functions held by Opener,
 * so the desktop is reached through replaceable calls.
 */
#include "Project/Main/shell/UnitAbout.h"

#include "Platform/Core/Paths.h"
#include "Platform/Ui/ImageList.h"
#include "Platform/Ui/PropertyInspector.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Turns null by itself when the window is deleted on closing, so ShowAbout then makes a new one.
QPointer<TFormAbout> TheAbout;

// A small file of /proc as text; empty when it cannot be read. /proc files report no size, so
// they are read up to a bound.
QString ReadProcFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(1 << 20));
}

// "key: value" lines (cpuinfo, meminfo) of one file.
QString ProcValue(const QString& text, const QString& key) {
    // The first match wins: cpuinfo repeats its block for each processor, so a key found there
    // gives the first block's value.
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        // Splitting at the first colon keeps later colons in the value, and trimming drops the
        // tabs that pad the keys in cpuinfo.
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed().toString();
    }
    return {};
}

// Units are multiples of 1024 with one decimal: 16710049792 bytes come out as 15.6 GB.
QString Bytes(qint64 bytes) {
    return QLocale(QLocale::Japanese).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// A meminfo value ("16318408 kB") in bytes; -1 when missing.
qint64 MemInfoBytes(const QString& meminfo, const QString& key) {
    const QString v = ProcValue(meminfo, key);
    if (v.isEmpty())
        return -1;
    bool ok = false;
    // Only the first word is the number. A value that does not parse gives -1, just like a missing
    // key.
    const qint64 n = v.section(u' ', 0, 0).toLongLong(&ok);
    if (!ok)
        return -1;
    // "16318408 kB" gives 16318408 * 1024 = 16710049792; a value without the unit is taken as
    // bytes.
    return v.endsWith(QLatin1String("kB")) ? n * 1024 : n;
}

// Describes the clipboard as a list of its formats followed by its text, so content without text,
// such as an image, still shows what kind it is.
QString ClipboardText() {
    const QClipboard* clip = QGuiApplication::clipboard();
    const QMimeData* data = clip ? clip->mimeData() : nullptr;
    if (!data || data->formats().isEmpty())
        return QStringLiteral("（クリップボードは空です）");
    QString text = QStringLiteral("形式:\n");
    for (const QString& format : data->formats())
        text += QStringLiteral("  ") + format + u'\n';
    if (data->hasText()) {
        // The timer builds and compares this text again and again, so a huge clip is cut to 65536
        // UTF-16 units and marked with an ellipsis.
        constexpr qsizetype Shown = 64 * 1024;
        const QString t = data->text();
        text += QStringLiteral("\nテキスト:\n") + t.left(Shown);
        if (t.size() > Shown)
            text += QStringLiteral("\n…");
    }
    return text;
}

} // namespace

// Binds the three functions to the real desktop, process and environment. An unset variable reads
// as an empty string, which OpenSettingFile takes as no editor.
TDesktopOpener TDesktopOpener::System() {
    TDesktopOpener o;
    o.OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    o.StartDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    o.Environment = [](const char* name) { return qEnvironmentVariable(name); };
    return o;
}

// Returns the rows in display order. Rows of one category must stay adjacent, because RefreshInfo
// opens a new category node whenever the name differs from the previous row's.
std::vector<TComputerInfoItem> ReadComputerInfo(const QString& procRoot, const QString& storagePath) {
    std::vector<TComputerInfoItem> items;
    // A value that cannot be read still gets its row, so the list of keys stays the same and a
    // passing read failure does not rebuild the inspector.
    const auto add = [&items](const QString& category, const QString& caption, const QString& value) {
        items.push_back({category, caption, value.isEmpty() ? QStringLiteral("（不明）") : value});
    };
    const QString cpu = QStringLiteral("プロセッサ");
    const QString cpuinfo = ReadProcFile(procRoot + QStringLiteral("/cpuinfo"));
    QString model = ProcValue(cpuinfo, QStringLiteral("model name"));
    // The cpuinfo of many ARM kernels has no "model name" line.
    if (model.isEmpty())
        model = ProcValue(cpuinfo, QStringLiteral("Hardware"));
    add(cpu, QStringLiteral("名前"), model);
    add(cpu, QStringLiteral("アーキテクチャ"), QSysInfo::currentCpuArchitecture());
    // Counts the "processor" lines, one for each logical processor. The pattern accepts the key
    // only at the start of a line and directly before the colon; with no match, Qt's own thread
    // count is used instead.
    const int processors = int(cpuinfo.count(QRegularExpression(QStringLiteral("(^|\\n)processor\\s*:"))));
    add(cpu, QStringLiteral("論理プロセッサ数"),
        QString::number(processors > 0 ? processors : QThread::idealThreadCount()));
    // Of a line like "0.52 0.58 0.59 1/467 12345" only the first three fields are kept, the
    // averages.
    const QString load = ReadProcFile(procRoot + QStringLiteral("/loadavg")).section(u' ', 0, 2);
    add(cpu, QStringLiteral("負荷平均 (1, 5, 15分)"), load);

    const QString memory = QStringLiteral("メモリ");
    const QString meminfo = ReadProcFile(procRoot + QStringLiteral("/meminfo"));
    // Turns the -1 of a missing key into an empty string, which add shows as unknown.
    const auto memValue = [&meminfo](const char* key) {
        const qint64 b = MemInfoBytes(meminfo, QString::fromLatin1(key));
        return b < 0 ? QString() : Bytes(b);
    };
    add(memory, QStringLiteral("物理メモリ"), memValue("MemTotal"));
    // MemAvailable is the kernel's estimate including cache it can reclaim, so it is usually well
    // above MemFree.
    add(memory, QStringLiteral("空き物理メモリ"), memValue("MemAvailable"));
    add(memory, QStringLiteral("スワップ"), memValue("SwapTotal"));
    add(memory, QStringLiteral("空きスワップ"), memValue("SwapFree"));

    const QString disk = QStringLiteral("ディスク");
    // Without a path, the volume that holds the program is described.
    const QStorageInfo storage(storagePath.isEmpty() ? ProgramDir() : storagePath);
    add(disk, QStringLiteral("場所"), storage.isValid() ? storage.rootPath() : QString());
    add(disk, QStringLiteral("ファイルシステム"), QString::fromUtf8(storage.fileSystemType()));
    add(disk, QStringLiteral("容量"), storage.isValid() ? Bytes(storage.bytesTotal()) : QString());
    // Counts what the current user may still write, which can be less than the free space when
    // blocks are reserved for root.
    add(disk, QStringLiteral("空き容量"), storage.isValid() ? Bytes(storage.bytesAvailable()) : QString());

    const QString os = QStringLiteral("オペレーティングシステム");
    add(os, QStringLiteral("名前"), QSysInfo::prettyProductName());
    add(os, QStringLiteral("カーネル"), QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion());
    add(os, QStringLiteral("コンピュータ名"), QSysInfo::machineHostName());
    add(os, QStringLiteral("ユーザー名"), qEnvironmentVariable("USER"));
    add(os, QStringLiteral("Qt バージョン"), QString::fromLatin1(qVersion()));
    // The one row that can be absent: without a screen it is left out, and its coming or going
    // changes the keys and rebuilds the inspector. The size is in device-independent pixels, so
    // scaling makes it smaller than the panel's.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        add(os, QStringLiteral("画面"),
            QStringLiteral("%1 x %2").arg(screen->size().width()).arg(screen->size().height()));
    return items;
}

QString AboutVersionText(const QString& major, const QString& minor, const QString& release,
                         const QString& build) {
    return QStringLiteral("バージョン情報 Ver ") + QStringList{major, minor, release, build}.join(u'.');
}

// CreateForm has to run before RefreshInfo, which writes into the widgets. The direct call to
// RefreshInfo fills them at once instead of leaving them empty until the first tick. Closing
// deletes the window, and the timer goes with it as its child.
TFormAbout::TFormAbout(QWidget* parent) : QWidget(parent, Qt::Window), Opener(DefaultOpener()) {
    setAttribute(Qt::WA_DeleteOnClose);
    CreateForm();
    Timer1 = new QTimer(this);
    // Half a second keeps the clock, which shows seconds, from lagging by nearly a whole one.
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { RefreshInfo(); });
    RefreshInfo();
    Timer1->start();
}

TFormAbout::~TFormAbout() = default;

// Null when ShowAbout has not made a window yet or its window has been deleted; never creates one.
TFormAbout* TFormAbout::Existing() {
    return TheAbout.data();
}

TFormAbout* TFormAbout::ShowAbout() {
    // Only a new window is centred; one that is already open stays where the user moved it.
    if (!TheAbout) {
        TheAbout = new TFormAbout();
        // Centred on the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r = TheAbout->frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            TheAbout->move(r.topLeft());
        }
    }
    TFormAbout* w = TheAbout.data();
    // Clears just the minimized flag, so a window that was maximized before comes back maximized.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

// Built at the first call and handed out by reference, so a function replaced here is seen by
// windows constructed afterwards.
TDesktopOpener& TFormAbout::DefaultOpener() {
    static TDesktopOpener opener = TDesktopOpener::System();
    return opener;
}

void TFormAbout::CreateForm() {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    // Set before the labels are made, because the title and clock fonts below are derived from
    // font().
    setFont(FontOfValues(ApplicationSettei.Font));
    auto* root = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    ImgWeb = new QLabel(this);
    ImgWeb->setObjectName(QStringLiteral("ImgWeb"));
    ImgWeb->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    // The window icon gives a null pixmap when the application has none; then the first image of
    // the application list is used, provided the shared module and its lists exist.
    if (ImgWeb->pixmap().isNull() && ComMod && ComMod->ImageLists && ComMod->ImageLists->ImgApp)
        ImgWeb->setPixmap(ComMod->ImageLists->ImgApp->Icon(0).pixmap(48, 48));
    ImgWeb->setCursor(Qt::PointingHandCursor);
    ImgWeb->setToolTip(QString::fromLatin1(MakerWebSite));
    // A QLabel has no clicked signal, so the clicks on the image and the title are caught in
    // eventFilter.
    ImgWeb->installEventFilter(this);
    head->addWidget(ImgWeb, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    LbTitle = new QLabel(QStringLiteral("オルヴァンタ Linux版"), this);
    LbTitle->setObjectName(QStringLiteral("LbTitle"));
    LbTitle->setToolTip(QStringLiteral("実行フォルダを開く"));
    LbTitle->setCursor(Qt::PointingHandCursor);
    QFont big = font();
    // pointSize is -1 for a font sized in pixels, so 9 is the floor: such a font gives 15 points,
    // a 10 point font gives 16.
    big.setPointSize(std::max(big.pointSize(), 9) + 6);
    big.setBold(true);
    LbTitle->setFont(big);
    LbTitle->installEventFilter(this);
    names->addWidget(LbTitle);
    QString major, minor, release, build;
    GetExeVersion(major, minor, release, build);
    LbVersion = new QLabel(AboutVersionText(major, minor, release, build), this);
    LbVersion->setObjectName(QStringLiteral("LbVersion"));
    names->addWidget(LbVersion);
    // The build's own word size: a 64-bit program says so.
    LbBits = new QLabel(QString::number(QSysInfo::WordSize) + QStringLiteral("bit"), this);
    LbBits->setObjectName(QStringLiteral("LbBits"));
    names->addWidget(LbBits);
    head->addLayout(names, 1);
    LbClock = new QLabel(this);
    LbClock->setObjectName(QStringLiteral("LbClock"));
    QFont clockFont = font();
    clockFont.setPointSize(std::max(clockFont.pointSize(), 9) + 8);
    LbClock->setFont(clockFont);
    head->addWidget(LbClock, 0, Qt::AlignTop | Qt::AlignRight);
    root->addLayout(head);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    JvInspector1 = new TPropertyInspector(PageControl1);
    JvInspector1->setObjectName(QStringLiteral("JvInspector1"));
    PageControl1->addTab(JvInspector1, QStringLiteral("システム情報"));
    ClipboardViewer = new QPlainTextEdit(PageControl1);
    ClipboardViewer->setObjectName(QStringLiteral("ClipboardViewer"));
    ClipboardViewer->setReadOnly(true);
    PageControl1->addTab(ClipboardViewer, QStringLiteral("クリップボード"));
    root->addWidget(PageControl1, 1);

    auto* foot = new QHBoxLayout;
    const auto link = [this](const QString& text, const char* name) {
        // The "#" target is only a placeholder that makes the label emit linkActivated; the
        // connected handlers decide what is opened. The text is escaped because the label parses
        // it as HTML.
        auto* l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        return l;
    };
    LinkSetting = link(QStringLiteral("設定ファイルを開く"), "LinkSetting");
    LinkWeb = link(QString::fromLatin1(MakerWebSite), "LinkWeb");
    connect(LinkSetting, &QLabel::linkActivated, this, [this] { OpenSettingFile(); });
    connect(LinkWeb, &QLabel::linkActivated, this, [this] { OpenWebSite(); });
    foot->addWidget(LinkSetting);
    foot->addSpacing(16);
    foot->addWidget(LinkWeb);
    foot->addStretch(1);
    BtnClose = new QPushButton(QStringLiteral("閉じる"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
    foot->addWidget(BtnClose);
    root->addLayout(foot);
    resize(560, 480);
}

// The skin colours are taken at each show event, before the base class handles it, rather than
// once in CreateForm.
void TFormAbout::showEvent(QShowEvent* event) {
    ApplyColors();
    QWidget::showEvent(event);
}

void TFormAbout::ApplyColors() {
    QPalette clock = LbClock->palette();
    clock.setColor(QPalette::WindowText, SkinColors.ContentTextColor);
    LbClock->setPalette(clock);
    QPalette viewer = ClipboardViewer->palette();
    viewer.setColor(QPalette::Base, SkinColors.ContentColor);
    viewer.setColor(QPalette::Text, SkinColors.ContentTextColor);
    ClipboardViewer->setPalette(viewer);
    // The inspector's item view is looked up among its children, and its colouring is skipped when
    // the shared module or the view does not exist.
    if (ComMod)
        if (auto* view = JvInspector1->findChild<QAbstractItemView*>())
            ComMod->SetJvInspectorColor(view);
}

// Receives the events of the two labels it was installed on. A handled release returns true and
// goes no further; everything else takes the normal path.
bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == LbTitle) {
            OpenProgramFolder();
            return true;
        }
        if (watched == ImgWeb) {
            OpenWebSite();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs on each timer tick and once from the constructor. New data is stored in FInfo before the
// inspector is touched, since the row getters read from there.
void TFormAbout::RefreshInfo() {
    LbClock->setText(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")));
    std::vector<TComputerInfoItem> info = ReadComputerInfo();
    QStringList keys;
    // The line break between the parts keeps pairs apart that would otherwise join to the same
    // text, such as "ab" + "c" and "a" + "bc".
    for (const TComputerInfoItem& i : info)
        keys << i.Category + u'\n' + i.Caption;
    FInfo = std::move(info);
    // Usually only values change, and then the existing rows are kept. Rebuilding on each tick
    // would throw away the rows the user is looking at twice a second.
    if (keys != FInfoKeys) {
        FInfoKeys = keys;
        JvInspector1->Clear();
        QString category;
        int parent = -1;
        for (size_t n = 0; n < FInfo.size(); ++n) {
            if (FInfo[n].Category != category) {
                category = FInfo[n].Category;
                parent = JvInspector1->AddCategory(category);
            }
            // The getter holds the row's index, not its value, so it reads whatever FInfo contains
            // at that moment; the bounds check covers a list that has become shorter. The empty
            // setter discards edits.
            JvInspector1->AddText(
                parent, FInfo[n].Caption, [this, n] { return n < FInfo.size() ? FInfo[n].Value : QString(); },
                [](const QString&) {});
        }
    }
    JvInspector1->Refresh();
    const QString clip = ClipboardText();
    // setPlainText resets the cursor, selection and scroll position, so an equal text is left
    // alone.
    if (ClipboardViewer->toPlainText() != clip)
        ClipboardViewer->setPlainText(clip);
}

// An unset function counts as a failure. The caller's what is put directly before "を開けません", so it
// has to be a noun that reads on into that phrase.
bool TFormAbout::Open(const QUrl& url, const QString& what) {
    if (Opener.OpenUrl && Opener.OpenUrl(url))
        return true;
    MyMessageDlg(what + QStringLiteral("を開けません。\r\n\r\n") + url.toDisplayString(),
                 TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
    return false;
}

// Tries VISUAL, then EDITOR, then the desktop's handler for the file. A missing settings object
// gives an empty path and so the same message as a missing file.
void TFormAbout::OpenSettingFile() {
    // Made absolute so that neither the editor nor the file URL depends on the current directory.
    const QString file = SettingInfo ? QFileInfo(SettingInfo->SettingPath()).absoluteFilePath() : QString();
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        MyMessageDlg(QStringLiteral("設定ファイルが見つかりません。"), TMsgDlgType::mtError,
                     TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
        return;
    }
    // The user's own editor first; its command is split into words, never run by a shell, and
    // the file is one more argument, so no character of the path can become a command.
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const QString command = Opener.Environment ? Opener.Environment(variable).trimmed() : QString();
        if (command.isEmpty())
            continue;
        // "code --wait" becomes the program code with the arguments --wait and the file's path.
        QStringList words = QProcess::splitCommand(command);
        if (words.isEmpty())
            continue;
        const QString program = words.takeFirst();
        // Success means only that the process was started. If it was not, the next variable is
        // tried, and after both the desktop handler below.
        if (Opener.StartDetached && Opener.StartDetached(program, words << file))
            return;
    }
    Open(QUrl::fromLocalFile(file), QStringLiteral("設定ファイル"));
}

void TFormAbout::OpenProgramFolder() {
    // A file URL needs an absolute path, whatever form ProgramDir returns.
    Open(QUrl::fromLocalFile(QDir(ProgramDir()).absolutePath()), QStringLiteral("実行フォルダ"));
}

void TFormAbout::OpenWebSite() {
    Open(QUrl(QString::fromLatin1(MakerWebSite)), QStringLiteral("Webサイト"));
}
