#pragma once
// The program's help: compiled help files (.chm) shown in a window of our own, since the desktop
// has no HTML Help and a viewer of another program can neither be owned nor closed by us.
//
// TChmFile reads one .chm file through chmlib (which also unpacks the compressed section):
// - Open(fileName) is false for a file chmlib cannot read (missing, unreadable, not a .chm) and
//   for one whose directory lies outside it or whose directory chunks or compressed blocks claim
//   sizes no help compiler writes (chmlib would allocate them as stated).
// - Read(path) gives one stored object by its path inside the file ("/page.htm"; the file's own
//   lookup ignores case); empty for an object that is not there, cannot be read whole, or is
//   larger than MaxObjectSize (the file is outside input: its sizes are not trusted).
// - The file's #SYSTEM object names the contents file (.hhc), the default topic, the title and
//   the language; without a contents file named there, the first .hhc at the root is taken.
// - Decode(bytes) turns a page or the contents file into text: the charset its <meta> names, else
//   UTF-8 when the bytes are well-formed UTF-8, else the code page of the file's language
//   (Japanese: windows-932), else windows-1252.
//
// THelpContentsEntry / ParseHelpContents: the contents file is a loose HTML list (<UL> nesting,
// <OBJECT type="text/sitemap"> with <param name="Name"> and <param name="Local">); the parser
// takes what it can, never fails, and bounds the nesting it follows.
//
// THelpWindow: a top-level window for one help file: the table of contents as a tree on the left
// ("目次"), the pages in a browser on the right. Pages, pictures and style sheets come from the
// help file (links between pages stay inside it, "ms-its:" and "mk:@MSITStore:" addresses
// included); a link to a web or mail address goes to the desktop. Choosing an entry of the
// contents shows its page; the entry of the page shown is selected. It closes with
// WA_DeleteOnClose.
//
// THelpViewer: what the program calls in place of HTML Help.
// - DisplayContents(fileName, owner) opens the file at its contents page (the default topic, else
//   the first entry of the contents that has a page) in a new window that owner owns (through
//   the form registry: the window stays top-level and goes when its owner does). A file already
//   open in one of its windows is not opened again: that window comes to the front (restored
//   when minimised). A missing file, or one that cannot be read or has nothing to show, gives an
//   error message through the dialog service naming the file, and no window; null is returned.
// - Windows() lists the windows it opened that are still there, in the order they opened.
// - CloseAll() closes and frees every window it opened; its destructor does the same.
// - Must be used from the main thread.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <vector>

class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
struct chmFile;

class TChmFile {
public:
    static constexpr qint64 MaxObjectSize = 64 * 1024 * 1024;

    TChmFile() = default;
    ~TChmFile();
    TChmFile(const TChmFile&) = delete;
    TChmFile& operator=(const TChmFile&) = delete;

    bool Open(const QString& fileName);
    void Close();
    bool IsOpen() const { return FHandle != nullptr; }
    // Whether the last Open refused a help file whose directory is damaged (chunks that loop or
    // point outside it), as against a file that is no help file at all.
    bool IsDamaged() const { return FDamaged; }

    bool Contains(const QString& path) const;
    QByteArray Read(const QString& path) const;
    // The paths of the objects in the root folder, in the file's order.
    QStringList RootFiles() const;

    QString ContentsFile() const { return FContentsFile; } // "/toc.hhc", empty when none
    QString DefaultTopic() const { return FDefaultTopic; } // "/index.htm", empty when none
    QString Title() const { return FTitle; }
    unsigned Lcid() const { return FLcid; }
    QString Decode(const QByteArray& bytes) const;

private:
    void readSystem();

    chmFile* FHandle = nullptr; // Owned.
    QString FContentsFile;
    QString FDefaultTopic;
    QString FTitle;
    unsigned FLcid = 0;
    bool FDamaged = false;
};

struct THelpContentsEntry {
    QString Name;
    QString Local; // as the contents file gives it, relative to the contents file's folder
    std::vector<THelpContentsEntry> Children;
};
std::vector<THelpContentsEntry> ParseHelpContents(const QString& text);

// The page of a help file behind an address a page, the contents or the program may use: a
// "chm:" address, a path, or an "ms-its:" / "mk:@MSITStore:" one ("...::/page.htm"). base is the
// folder relative paths start from ("/" for the root). The result is an absolute path inside the
// file ("/sub/page.htm"), empty when the address is not one of these.
QString HelpObjectPath(const QUrl& address, const QString& base = QStringLiteral("/"));
// The browser's address of a path inside the help file, with an optional fragment.
QUrl HelpPageUrl(const QString& path, const QString& fragment = QString());

class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    THelpBrowser(const TChmFile& file, QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    const TChmFile& FFile; // Not owned; the window holds both.
};

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // Takes the opened file. Shows nothing yet: ShowContentsPage does.
    THelpWindow(const QString& fileName, std::unique_ptr<TChmFile> file);
    ~THelpWindow() override;

    QString FileName() const { return FFileName; }
    // The page opening shows; empty when the file has none.
    QString ContentsPage() const;
    void ShowContentsPage();
    // Shows a page of the file (an absolute path inside it, optionally with "#fragment").
    void ShowTopic(const QString& path, const QString& fragment = QString());
    // The path inside the file of the page shown.
    QString CurrentTopic() const;

    QTreeWidget* ContentsTree() const { return FContents; }
    THelpBrowser* Browser() const { return FBrowser; }

private:
    void CreateForm();
    void fillContents(const std::vector<THelpContentsEntry>& entries, QTreeWidgetItem* parent);
    void contentsChosen(QTreeWidgetItem* item);
    void linkActivated(const QUrl& url);
    void selectContentsOf(const QUrl& source);

    QString FFileName;
    std::unique_ptr<TChmFile> FFile;
    QString FContentsBase = QStringLiteral("/"); // the folder of the contents file
    QSplitter* FSplitter = nullptr;
    QTreeWidget* FContents = nullptr;
    THelpBrowser* FBrowser = nullptr;
    bool FSelecting = false;
};

class THelpViewer {
public:
    THelpViewer() = default;
    ~THelpViewer();
    THelpViewer(const THelpViewer&) = delete;
    THelpViewer& operator=(const THelpViewer&) = delete;

    THelpWindow* DisplayContents(const QString& fileName, QWidget* owner);
    QList<THelpWindow*> Windows() const;
    void CloseAll();

private:
    mutable QList<QPointer<THelpWindow>> FWindows;
};
