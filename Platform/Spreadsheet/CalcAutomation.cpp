// The spreadsheet application on this platform: LibreOffice Calc, driven over its UNO bridge.
#include "Platform/Spreadsheet/SpreadsheetAutomation.h"

#include <sal/config.h>

#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/sheet/XViewFreezable.hpp>
#include <com/sun/star/sheet/XViewSplitable.hpp>
#include <com/sun/star/table/BorderLine2.hpp>
#include <com/sun/star/table/BorderLineStyle.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/TableBorder2.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <set>

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// Both string types hold UTF-16, so the code units are copied without conversion. The explicit
// length keeps embedded null characters.
rtl::OUString ToOU(const QString& s) {
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), sal_Int32(s.size()));
}
QString FromOU(const rtl::OUString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

// Turns "no such sheet at ./x.cxx:12" into "no such sheet". A message that begins with the marker
// is kept whole, and an empty one gets a general text, so the user does not see a blank error.
QString ReasonOf(const css::uno::Exception& e) {
    QString reason = FromOU(e.Message);
    const int at = reason.indexOf(QLatin1String(" at ./"));
    if (at > 0)
        reason.truncate(at); // the office's source position says nothing to a user
    if (reason.isEmpty())
        reason = QStringLiteral("表計算アプリケーションが要求を受け付けませんでした。");
    return reason;
}

// Marked noreturn so that the catch blocks of Guard and TryResolve may end with it without
// returning a value.
[[noreturn]] void Fail(const css::uno::Exception& e) {
    throw ESpreadsheetError(ReasonOf(e));
}

// Every call into the office goes through this: its exceptions become ours.
template <class F> auto Guard(F&& f) -> decltype(f()) {
    // An ESpreadsheetError thrown inside f is no UNO exception and passes through unchanged, which
    // AddSheetAfterLast relies on. A failed UNO_QUERY_THROW is one, and so reaches the caller as
    // ESpreadsheetError.
    try {
        return f();
    } catch (const css::lang::DisposedException& e) {
        // DisposedException derives from the general UNO exception, so it has to be caught first;
        // otherwise a lost office would look like an ordinary refusal.
        throw ESpreadsheetGone(ReasonOf(e)); // the bridge to the office is gone
    } catch (const css::uno::Exception& e) {
        Fail(e);
    }
}

// The process's own UNO runtime, made once: it carries the bridge to the office.
Reference<css::uno::XComponentContext> LocalContext() {
    static std::mutex lock;
    static Reference<css::uno::XComponentContext>* context = nullptr;
    // Held while the runtime is made, so two threads cannot both make one. If making it throws,
    // context stays null and the next call tries again.
    std::lock_guard guard(lock);
    if (!context) {
        // The bridge writes to a pipe the office may close at any moment (it was quit, or it
        // crashed): that must be an error of the call, not a signal that ends this program.
        std::signal(SIGPIPE, SIG_IGN);
        const QString dir = QStringLiteral(ORVANTA_UNO_PROGRAM_DIR);
        // Has to be set before the context is made, because the bootstrap reads it while starting.
        rtl::Bootstrap::set(rtl::OUString("URE_BOOTSTRAP"), ToOU(QStringLiteral("vnd.sun.star.pathname:") +
                                                                 dir + QStringLiteral("/fundamentalrc")));
        Reference<css::uno::XComponentContext> made = Guard([&] {
            return cppu::defaultBootstrap_InitialComponentContext(
                ToOU(QStringLiteral("file://") + dir + QStringLiteral("/unorc")));
        });
        // Kept for the life of the process: tearing the runtime down while bridges may still be
        // in use is not supported by it.
        context = new Reference<css::uno::XComponentContext>(made);
    }
    return *context;
}

// Answers an empty reference when nothing listens on the pipe yet, which Launch takes as "try
// again" and Attach as "start an office". Other failures throw.
Reference<css::uno::XComponentContext> TryResolve(const QString& pipe) {
    Reference<css::bridge::XUnoUrlResolver> resolver =
        Guard([] { return css::bridge::UnoUrlResolver::create(LocalContext()); });
    // Not wrapped in Guard: that would turn NoConnectException into ESpreadsheetError, and the
    // polling in Launch would end at its first attempt.
    try {
        Reference<css::uno::XInterface> remote = resolver->resolve(
            ToOU(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe)));
        return Reference<css::uno::XComponentContext>(remote, UNO_QUERY);
    } catch (const css::connection::NoConnectException&) {
        return {};
    } catch (const css::lang::DisposedException& e) {
        throw ESpreadsheetGone(ReasonOf(e)); // an office that answered, then went away
    } catch (const css::uno::Exception& e) {
        Fail(e);
    }
}

// The office is another process with its own working directory, so a relative path is made
// absolute first. Encoding turns a space into %20, for example.
QString FileUrl(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

// An office built without any window system (Debian's "nogui" packages) runs headless only, and
// a document shown in it brings it down.
bool HeadlessOnly() {
    // Looked up once per process. No plug-in file found means headless, which is also the answer
    // when the folder cannot be listed.
    static const bool only = QDir(QStringLiteral(ORVANTA_UNO_PROGRAM_DIR))
                                 .entryList({QStringLiteral("libvclplug_*")}, QDir::Files)
                                 .isEmpty();
    return only;
}

// Shared by Launch, AddBook and SetVisible, so that the start arguments, the hidden flag and the
// window handling agree.
bool RunsHeadless() {
    return SpreadsheetLaunchOptions().Headless || HeadlessOnly();
}

// Starts the office with an argument list (no shell) and waits for it on the pipe.
// A running office holds a lock file in its profile. A lock left by an office that crashed makes
// an instance count as the user's: it is then never quit, which is the safe side.
bool ProfileInUse(const QString& profileDir) {
    const QString dir = !profileDir.isEmpty()
                            ? profileDir
                            : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                  QStringLiteral("/libreoffice/4");
    return QFileInfo::exists(dir + QStringLiteral("/.lock"));
}

// ownOffice: false when an office already running on the profile took the arguments over, so the
// instance is not ours to quit.
Reference<css::uno::XComponentContext> Launch(const QString& pipe, const QString& profileDir,
                                              bool& ownOffice) {
    // Must be asked before the start: the office launched below makes a lock of its own, and would
    // then be taken for one that was already running.
    ownOffice = !ProfileInUse(profileDir);
    const TSpreadsheetLaunchOptions& o = SpreadsheetLaunchOptions();
    const QString program = TSpreadsheetApplication::InstalledProgram();
    if (program.isEmpty())
        throw ESpreadsheetError(
            QStringLiteral("表計算アプリケーション (LibreOffice Calc) がインストールされていません。"));
    QStringList args;
    if (!profileDir.isEmpty())
        args << QStringLiteral("-env:UserInstallation=") + FileUrl(profileDir);
    // The pipe name and protocol must match the URL that TryResolve builds, or the office would
    // start and never be found.
    args << QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe)
         << QStringLiteral("--norestore") << QStringLiteral("--nologo") << QStringLiteral("--nodefault");
    if (RunsHeadless())
        args << QStringLiteral("--headless") << QStringLiteral("--invisible");
    qint64 pid = 0;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the office is not tied to this QProcess object, which goes away when Launch
    // returns.
    if (!process.startDetached(&pid))
        throw ESpreadsheetError(QStringLiteral("%1 を起動できません。").arg(program));
    QDeadlineTimer deadline(o.StartTimeoutMs);
    bool launcherGone = false;
    for (;;) {
        // Tried before the deadline is looked at, so there is at least one attempt even with a
        // timeout of 0.
        if (Reference<css::uno::XComponentContext> c = TryResolve(pipe); c.is())
            return c;
        if (deadline.hasExpired())
            break;
        // The launcher stays while the office it started runs. When an office of the same profile
        // was already running, the launcher hands it the arguments (the pipe among them) and
        // ends at once: that office opens the pipe a moment later.
        if (!launcherGone && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            // Signal 0 merely tests whether the process exists. From here the wait is at most 15
            // seconds: 60 remaining seconds are cut to 15, while 4 stay 4. The flag makes this
            // happen once, so the deadline is not pushed along on each round.
            launcherGone = true;
            deadline = QDeadlineTimer(qMin<qint64>(deadline.remainingTime(), 15000));
        }
        QThread::msleep(100);
    }
    // Reached after the deadline as well, but with the launcher gone the likelier cause is an
    // office that ended, so the message says that instead of naming the timeout.
    if (launcherGone)
        throw ESpreadsheetError(QStringLiteral("%1 が起動直後に終了しました。").arg(program));
    throw ESpreadsheetError(
        QStringLiteral("%1 が %2 秒以内に応答しませんでした。").arg(program).arg(o.StartTimeoutMs / 1000));
}

// The document's own locale: the codes then carry no locale prefix.
css::lang::Locale FormatLocale() {
    return css::lang::Locale();
}

// The spreadsheet format codes name colours in the user's language; the office reads the
// English names in its neutral locale.
QString NeutralFormatCode(QString code) {
    // Replaces the bracketed names as plain text: [赤]-0.00 becomes [RED]-0.00. A code without them
    // comes back unchanged.
    static const std::pair<const char16_t*, const char16_t*> names[] = {
        {u"[赤]", u"[RED]"},   {u"[青]", u"[BLUE]"},   {u"[緑]", u"[GREEN]"},   {u"[黒]", u"[BLACK]"},
        {u"[白]", u"[WHITE]"}, {u"[黄]", u"[YELLOW]"}, {u"[紫]", u"[MAGENTA]"}, {u"[水]", u"[CYAN]"}};
    for (const auto& [ja, en] : names)
        code.replace(QString::fromUtf16(ja), QString::fromUtf16(en));
    return code;
}

// Declared ahead because the two classes use each other. The TCalcSheet members that call the
// application are defined after its class.
class TCalcApplication;

// One sheet of a document. SetRow gathers adjoining rows in FPending, and the other calls that
// reach the office send them first, so the office sees the work in the order it was asked for. A
// new method that talks to the office must call Flush too. Rows and columns are 1-based here and
// 0-based in UNO, hence the many "- 1".
class TCalcSheet final : public TSpreadsheetSheet {
public:
    TCalcSheet(TCalcApplication* app, Reference<css::frame::XModel> model,
               Reference<css::sheet::XSpreadsheet> sheet);
    ~TCalcSheet() override;

    QString Name() override {
        Flush();
        return Guard(
            [&] { return FromOU(Reference<css::container::XNamed>(FSheet, UNO_QUERY_THROW)->getName()); });
    }
    void SetName(const QString& name) override {
        Flush();
        Guard([&] { Reference<css::container::XNamed>(FSheet, UNO_QUERY_THROW)->setName(ToOU(name)); });
    }
    void Activate() override {
        Flush();
        Guard([&] {
            // The controller is the document's view and is fetched on each call. Without a view
            // that can switch sheets, the call quietly does nothing.
            Reference<css::sheet::XSpreadsheetView> view(FModel->getCurrentController(), UNO_QUERY);
            if (view.is())
                view->setActiveSheet(FSheet);
        });
    }
    void SetFontSize(int points) override {
        Flush();
        Guard([&] {
            Reference<css::beans::XPropertySet> p(FSheet, UNO_QUERY_THROW);
            const float h = float(points);
            // The office keeps separate heights for Western, Asian and complex scripts. With the
            // first alone, Japanese text would keep its old size. SetBold sets its three weights
            // for the same reason.
            p->setPropertyValue(rtl::OUString("CharHeight"), Any(h));
            p->setPropertyValue(rtl::OUString("CharHeightAsian"), Any(h));
            p->setPropertyValue(rtl::OUString("CharHeightComplex"), Any(h));
        });
    }
    void Select(const TSheetRect& r) override {
        Flush();
        Guard([&] {
            Reference<css::view::XSelectionSupplier> s(FModel->getCurrentController(), UNO_QUERY);
            if (s.is())
                s->select(Any(Range(r)));
        });
    }
    void SelectAll() override {
        Flush();
        Guard([&] {
            Reference<css::view::XSelectionSupplier> s(FModel->getCurrentController(), UNO_QUERY);
            if (s.is())
                s->select(Any(FSheet));
        });
    }
    void FreezePanes(int col, int row) override;
    // Leaves col and row untouched when it returns false.
    bool FrozenAt(int& col, int& row) override {
        Flush();
        return Guard([&] {
            Reference<css::frame::XController> c = FModel->getCurrentController();
            Reference<css::sheet::XViewFreezable> f(c, UNO_QUERY);
            Reference<css::sheet::XViewSplitable> sp(c, UNO_QUERY);
            if (!f.is() || !sp.is() || !f->hasFrozenPanes())
                return false;
            // The split is the number of frozen columns and rows. One frozen row and no column
            // give col 1, row 2: the first cell that scrolls, the same pair FreezePanes takes.
            col = sp->getSplitColumn() + 1;
            row = sp->getSplitRow() + 1;
            return true;
        });
    }
    void SetRow(int row, int col, const TSheetRow& values) override;
    void Flush() override;
    TSheetRow Row(int row, int col, int count) override;
    TSheetRect UsedRange() override;
    void SetCell(int row, int col, const TSheetValue& value) override {
        Flush();
        CheckText(value);
        Guard([&] {
            Reference<css::table::XCell> cell = FSheet->getCellByPosition(col - 1, row - 1);
            // setString stores the text as it is, so "=1+1" or "007" stays text and is not read as
            // a formula or a number.
            if (value.Kind == TSheetValue::TKind::svNumber)
                cell->setValue(value.Number);
            else
                Reference<css::text::XText>(cell, UNO_QUERY_THROW)->setString(ToOU(value.Text));
        });
    }
    void SetColumnNumberFormat(int col, const QString& code) override;
    void SetBold(const TSheetRect& r, bool bold) override {
        Flush();
        Guard([&] {
            Reference<css::beans::XPropertySet> p(Range(r), UNO_QUERY_THROW);
            const float w = bold ? css::awt::FontWeight::BOLD : css::awt::FontWeight::NORMAL;
            p->setPropertyValue(rtl::OUString("CharWeight"), Any(w));
            p->setPropertyValue(rtl::OUString("CharWeightAsian"), Any(w));
            p->setPropertyValue(rtl::OUString("CharWeightComplex"), Any(w));
        });
    }
    void SetBorder(const TSheetRect& r, TSheetEdge edge, TSheetLineWeight weight, quint32 colour) override;
    void SetInteriorColour(const TSheetRect& r, quint32 colour) override {
        Flush();
        Guard([&] {
            Reference<css::beans::XPropertySet> p(Range(r), UNO_QUERY_THROW);
            p->setPropertyValue(rtl::OUString("IsCellBackgroundTransparent"), Any(false));
            // The mask drops the top byte: 0xFFFFCC00 becomes 0xFFCC00. Left in, it would make the
            // signed value negative, which is no colour.
            p->setPropertyValue(rtl::OUString("CellBackColor"), Any(sal_Int32(colour & 0xFFFFFF)));
        });
    }
    void AutoFitColumns(int col1, int col2) override {
        Flush();
        Guard([&] {
            // The range of one row just names the columns; getColumns answers the whole columns
            // behind it, and those are fitted.
            Reference<css::table::XColumnRowRange> cr(
                FSheet->getCellRangeByPosition(col1 - 1, 0, col2 - 1, 0), UNO_QUERY_THROW);
            Reference<css::beans::XPropertySet>(cr->getColumns(), UNO_QUERY_THROW)
                ->setPropertyValue(rtl::OUString("OptimalWidth"), Any(true));
        });
    }
    void Merge(const TSheetRect& r) override {
        Flush();
        Guard([&] { Reference<css::util::XMergeable>(Range(r), UNO_QUERY_THROW)->merge(true); });
    }

    // Called by the application's destructor when the sheet outlives it. The sheet keeps working
    // on its own references, but no longer records freezes or unregisters itself.
    void Detach() { FApp = nullptr; }

private:
    Reference<css::table::XCellRange> Range(const TSheetRect& r) {
        // Both corners are inclusive: columns 2 to 3 and rows 2 to 3, B2:C3, become 1, 1, 2, 2.
        // UNO takes column before row.
        return FSheet->getCellRangeByPosition(r.Col1 - 1, r.Row1 - 1, r.Col2 - 1, r.Row2 - 1);
    }
    static void CheckText(const TSheetValue& v) {
        // The length counts UTF-16 units, so a character outside the basic plane counts as two.
        // Numbers are not checked.
        if (v.Kind == TSheetValue::TKind::svText && v.Text.size() > MaxCellText)
            throw ESpreadsheetError(QStringLiteral("セルの文字列は %1 文字までです。").arg(MaxCellText));
    }

    TCalcApplication* FApp; // Not owned; cleared when the application object goes first.
    // Kept beside the sheet because the view and the number formats belong to the document, not to
    // the sheet.
    Reference<css::frame::XModel> FModel;
    Reference<css::sheet::XSpreadsheet> FSheet;
    // Rows waiting to travel in one block. Each call costs the office a set-up of its own; past a
    // few thousand rows a block no longer saves time (512: 6.2 s, 4096: 4.9 s, 16384: 4.4 s for the
    // rows of 100,000 x 8) but holds more memory.
    static constexpr int BlockRows = 4096;
    // Position (1-based) of the first waiting row, and the width shared by all waiting rows. They
    // have a meaning while FPending holds rows, and Flush still reads them after emptying it.
    int FPendingRow = 0, FPendingCol = 0, FPendingWidth = 0;
    std::vector<Sequence<Any>> FPending;
};

// A handle on one open document. Dropping it does not close the document. It keeps a plain pointer
// to the application and passes it to the sheets it makes, which register themselves there, so the
// application must still exist when a sheet is asked for.
class TCalcBook final : public TSpreadsheetBook {
public:
    TCalcBook(TCalcApplication* app, Reference<css::frame::XModel> model)
        : FApp(app), FModel(std::move(model)) {}
    QString Name() override {
        return Guard([&] {
            Reference<css::frame::XTitle> t(FModel, UNO_QUERY);
            return t.is() ? FromOU(t->getTitle()) : QString();
        });
    }
    int SheetCount() override {
        return Guard([&] { return int(Sheets()->getCount()); });
    }
    std::unique_ptr<TSpreadsheetSheet> Sheet(int index) override {
        Reference<css::sheet::XSpreadsheet> s = Guard([&] {
            // An index outside 1 to SheetCount is refused by the office and arrives as
            // ESpreadsheetError.
            return Reference<css::sheet::XSpreadsheet>(Sheets()->getByIndex(index - 1), UNO_QUERY_THROW);
        });
        return std::make_unique<TCalcSheet>(FApp, FModel, s);
    }
    // A missing name answers nullptr, not an error, so the caller has to test the result.
    std::unique_ptr<TSpreadsheetSheet> SheetByName(const QString& name) override {
        Reference<css::sheet::XSpreadsheet> s = Guard([&] {
            Reference<css::container::XNameAccess> names(Sheets(), UNO_QUERY_THROW);
            const rtl::OUString n = ToOU(name);
            return names->hasByName(n)
                       ? Reference<css::sheet::XSpreadsheet>(names->getByName(n), UNO_QUERY_THROW)
                       : Reference<css::sheet::XSpreadsheet>();
        });
        return s.is() ? std::make_unique<TCalcSheet>(FApp, FModel, s) : nullptr;
    }
    std::unique_ptr<TSpreadsheetSheet> AddSheetAfterLast(const QString& name) override {
        Reference<css::sheet::XSpreadsheet> s = Guard([&] {
            Reference<css::sheet::XSpreadsheets> sheets(Doc()->getSheets());
            Reference<css::container::XIndexAccess> index(sheets, UNO_QUERY_THROW);
            rtl::OUString n = ToOU(name);
            if (n.isEmpty()) {
                // Starts at the number the new sheet would have: with three sheets it tries
                // Sheet4, then Sheet5 if that name is taken, and so on.
                for (int i = int(index->getCount()) + 1;; ++i) {
                    n = ToOU(QStringLiteral("Sheet%1").arg(i));
                    if (!sheets->hasByName(n))
                        break;
                }
            }
            if (sheets->hasByName(n))
                throw ESpreadsheetError(QStringLiteral("シート名 %1 は既に使われています。").arg(FromOU(n)));
            // The count before the insertion is the 0-based position after the last sheet.
            sheets->insertNewByName(n, sal_Int16(index->getCount()));
            return Reference<css::sheet::XSpreadsheet>(sheets->getByName(n), UNO_QUERY_THROW);
        });
        return std::make_unique<TCalcSheet>(FApp, FModel, s);
    }
    void DeleteSheet(const QString& name) override {
        Guard([&] { Doc()->getSheets()->removeByName(ToOU(name)); });
    }
    void SaveCopyAs(const QString& fileName) override {
        // The suffix alone picks the format, in any case: Report.XLSX is written as xlsx. An
        // unknown or missing suffix gives the office's own format, calc8.
        const QString ext = QFileInfo(fileName).suffix().toLower();
        const QString filter = ext == QLatin1String("xlsx")  ? QStringLiteral("Calc MS Excel 2007 XML")
                               : ext == QLatin1String("csv") ? QStringLiteral("Text - txt - csv (StarCalc)")
                               : ext == QLatin1String("pdf") ? QStringLiteral("calc_pdf_Export")
                                                             : QStringLiteral("calc8");
        Guard([&] {
            Sequence<css::beans::PropertyValue> args(1);
            args.getArray()[0].Name = rtl::OUString("FilterName");
            args.getArray()[0].Value <<= ToOU(filter);
            // storeToURL writes a copy and leaves the document's own location as it was. Rows
            // still waiting in a TCalcSheet have not reached the document, so flush the sheet
            // before saving.
            Reference<css::frame::XStorable>(FModel, UNO_QUERY_THROW)
                ->storeToURL(ToOU(FileUrl(fileName)), args);
        });
    }
    void Close(bool save) override {
        Guard([&] {
            if (save) {
                Reference<css::frame::XStorable> st(FModel, UNO_QUERY);
                // A document that was never stored has no location to write to, and a read-only
                // one cannot be written. Both are closed without being stored, even with save set.
                if (st.is() && st->hasLocation() && !st->isReadonly())
                    st->store();
            }
            Reference<css::util::XCloseable> c(FModel, UNO_QUERY);
            // true hands the duty to close over to whoever objects, for example a print job still
            // running. The objection itself arrives as an exception and becomes ESpreadsheetError.
            if (c.is())
                c->close(true);
            else
                Reference<css::lang::XComponent>(FModel, UNO_QUERY_THROW)->dispose();
        });
    }

private:
    Reference<css::sheet::XSpreadsheetDocument> Doc() {
        return Reference<css::sheet::XSpreadsheetDocument>(FModel, UNO_QUERY_THROW);
    }
    Reference<css::container::XIndexAccess> Sheets() {
        return Reference<css::container::XIndexAccess>(Doc()->getSheets(), UNO_QUERY_THROW);
    }
    TCalcApplication* FApp;
    Reference<css::frame::XModel> FModel;
};

// The connection to one office. It keeps the live sheets, the documents it has locked and the
// freezes to repeat, because switching screen updating concerns all three: waiting rows are sent,
// locks released and freezes made again, in that order. Destroying it leaves the office running;
// Quit is what ends it.
class TCalcApplication final : public TSpreadsheetApplication {
public:
    // A non-empty profileDir is a folder that Quit deletes, so pass one just for a profile made
    // for this instance.
    TCalcApplication(Reference<css::uno::XComponentContext> context, bool startedByUs, QString profileDir)
        : FContext(std::move(context)), FStartedByUs(startedByUs), FOwnProfile(std::move(profileDir)) {
        FDesktop = Guard([&] { return css::frame::Desktop::create(FContext); });
    }
    ~TCalcApplication() override {
        // The sheets are detached first, because they may live longer and would otherwise call
        // into a destroyed object.
        for (TCalcSheet* s : FSheets)
            s->Detach();
        try {
            // The documents live on in the office. A lock left behind would keep their windows
            // from being redrawn after this program is done.
            UnlockAll();
        } catch (...) {
        }
    }
    bool StartedByUs() const override { return FStartedByUs; }
    int BookCount() override { return int(Books().size()); }
    std::unique_ptr<TSpreadsheetBook> Book(int index) override {
        // The list is taken once, so the range check and the access agree even if the user closes
        // a document meanwhile. An index may name another book in a later call.
        const std::vector<Reference<css::frame::XModel>> books = Books();
        if (index < 1 || index > int(books.size()))
            throw ESpreadsheetError(QStringLiteral("ブック %1 はありません。").arg(index));
        return std::make_unique<TCalcBook>(this, books[size_t(index - 1)]);
    }
    std::unique_ptr<TSpreadsheetBook> AddBook() override {
        Reference<css::frame::XModel> model = Guard([&] {
            Sequence<css::beans::PropertyValue> args(1);
            args.getArray()[0].Name = rtl::OUString("Hidden");
            // A headless office cannot show a document window.
            args.getArray()[0].Value <<= RunsHeadless();
            Reference<css::frame::XComponentLoader> loader(FDesktop, UNO_QUERY_THROW);
            return Reference<css::frame::XModel>(
                loader->loadComponentFromURL(rtl::OUString("private:factory/scalc"), rtl::OUString("_blank"),
                                             0, args),
                UNO_QUERY_THROW);
        });
        // A book added while updating is off joins the locked ones, and UnlockAll releases it with
        // them.
        if (!FScreenUpdating)
            Lock(model);
        return std::make_unique<TCalcBook>(this, model);
    }
    void SetScreenUpdating(bool on) override {
        // Repeating the current state does nothing. Locks are counted, so locking a document twice
        // would need two releases.
        if (on == FScreenUpdating)
            return;
        FScreenUpdating = on;
        if (on) {
            // Waiting rows go out while the views are still locked, so the user does not see them
            // being filled in.
            for (TCalcSheet* s : FSheets)
                s->Flush();
            UnlockAll();
        } else {
            // Covers every spreadsheet open in the office, including those the user opened.
            for (const Reference<css::frame::XModel>& m : Books())
                Lock(m);
        }
    }
    void SetVisible(bool on) override {
        // An office without a window system must not be asked to show a window, so the call ends
        // here.
        if (RunsHeadless())
            return;
        Guard([&] {
            for (const Reference<css::frame::XModel>& m : Books()) {
                Reference<css::frame::XController> c = m->getCurrentController();
                Reference<css::frame::XFrame> f = c.is() ? c->getFrame() : Reference<css::frame::XFrame>();
                if (f.is() && f->getContainerWindow().is())
                    f->getContainerWindow()->setVisible(on);
            }
        });
    }
    void SetDisplayAlerts(bool) override {
        // Calls over the bridge never ask the user anything.
    }
    void Quit() override {
        // An office that this object did not start is left running, and a second call does
        // nothing.
        if (!FStartedByUs || FQuit)
            return;
        // Set before the attempt, so a failed terminate is not repeated by a later call.
        FQuit = true;
        try {
            UnlockAll();
        } catch (...) {
        }
        try {
            FDesktop->terminate();
        } catch (const css::uno::Exception&) {
            // The bridge goes down with the office; that is the expected end of terminate.
        }
        // Empty for Attach, whose profile belongs to the user and must stay. StartNew passes the
        // temporary folder it made.
        if (!FOwnProfile.isEmpty()) {
            // The office needs a moment to let go of its profile.
            QThread::msleep(200);
            QDir(FOwnProfile).removeRecursively();
        }
    }

    // The sheet's constructor calls this and its destructor calls Unregister, so the pointers in
    // FSheets stay valid.
    void Register(TCalcSheet* s) { FSheets.insert(s); }
    void FreezeLater(const Reference<css::frame::XModel>& m, const Reference<css::sheet::XSpreadsheet>& s,
                     int col, int row) {
        // With updating on, the freeze made by FreezePanes has already taken hold and there is
        // nothing to repeat.
        if (!FScreenUpdating)
            FFreezes.push_back({m, s, col, row});
    }
    void Unregister(TCalcSheet* s) { FSheets.erase(s); }

private:
    std::vector<Reference<css::frame::XModel>> Books() {
        return Guard([&] {
            std::vector<Reference<css::frame::XModel>> out;
            Reference<css::container::XEnumeration> e = FDesktop->getComponents()->createEnumeration();
            while (e->hasMoreElements()) {
                // The desktop also lists text documents and other components. The query gives an
                // empty reference for those, and they are left out.
                Reference<css::sheet::XSpreadsheetDocument> doc(e->nextElement(), UNO_QUERY);
                if (doc.is())
                    out.emplace_back(doc, UNO_QUERY);
            }
            return out;
        });
    }
    void Lock(const Reference<css::frame::XModel>& m) {
        Guard([&] {
            // Two locks are taken, one on the views and one on the document's own updating.
            // UnlockAll releases them in reverse order.
            m->lockControllers();
            if (Reference<css::document::XActionLockable> a{m, UNO_QUERY}; a.is())
                a->addActionLock();
        });
        // Recorded after both locks succeeded, so UnlockAll does not release a lock that was not
        // obtained.
        FLocked.push_back(m);
    }
    void UnlockAll() {
        std::vector<Reference<css::frame::XModel>> locked;
        // Emptying the list first makes a second call harmless: Quit and the destructor may both
        // come here, and each lock is released once.
        locked.swap(FLocked);
        for (const Reference<css::frame::XModel>& m : locked) {
            try {
                if (Reference<css::document::XActionLockable> a{m, UNO_QUERY}; a.is())
                    a->removeActionLock();
                m->unlockControllers();
            } catch (const css::uno::Exception&) {
                // A document the user closed meanwhile has nothing left to unlock.
            }
        }
        // Done after the unlocking above, since a locked view would lose the split again.
        std::vector<TFreeze> freezes;
        freezes.swap(FFreezes);
        for (const TFreeze& f : freezes) {
            try {
                Reference<css::frame::XController> c = f.Model->getCurrentController();
                // The freeze applies to the sheet the view is showing, so the sheet is activated
                // first. With several freezes, the sheet of the last one stays in front.
                if (Reference<css::sheet::XSpreadsheetView> view{c, UNO_QUERY}; view.is())
                    view->setActiveSheet(f.Sheet);
                if (Reference<css::sheet::XViewFreezable> fr{c, UNO_QUERY}; fr.is())
                    fr->freezeAtPosition(f.Col - 1, f.Row - 1);
            } catch (const css::uno::Exception&) {
            }
        }
    }

    Reference<css::uno::XComponentContext> FContext;
    Reference<css::frame::XDesktop2> FDesktop;
    bool FStartedByUs;
    QString FOwnProfile;
    bool FQuit = false;
    bool FScreenUpdating = true;
    // Documents holding one pair of locks from this object each.
    std::vector<Reference<css::frame::XModel>> FLocked;
    std::set<TCalcSheet*> FSheets; // Not owned; each removes itself when destroyed.
    // A FreezePanes call to repeat, with its 1-based column and row. It holds references, not a
    // TCalcSheet pointer, so it stays usable after the sheet object is destroyed.
    struct TFreeze {
        Reference<css::frame::XModel> Model;
        Reference<css::sheet::XSpreadsheet> Sheet;
        int Col, Row;
    };
    std::vector<TFreeze> FFreezes;
};

TCalcSheet::TCalcSheet(TCalcApplication* app, Reference<css::frame::XModel> model,
                       Reference<css::sheet::XSpreadsheet> sheet)
    : FApp(app), FModel(std::move(model)), FSheet(std::move(sheet)) {
    if (FApp)
        FApp->Register(this);
}

void TCalcSheet::FreezePanes(int col, int row) {
    Flush();
    Guard([&] {
        // Works on the sheet the view is showing, so Activate this sheet before calling.
        Reference<css::sheet::XViewFreezable> f(FModel->getCurrentController(), UNO_QUERY);
        if (f.is())
            f->freezeAtPosition(col - 1, row - 1);
    });
    // A view with locked controllers forgets the split: it is made again when they unlock.
    if (FApp)
        FApp->FreezeLater(FModel, FSheet, col, row);
}

TCalcSheet::~TCalcSheet() {
    try {
        // Sends rows nobody flushed. An error is lost here, so a writer that must know about it
        // calls Flush itself.
        Flush();
    } catch (...) {
        // Nothing may leave a destructor; the export that wrote the rows flushed them itself.
    }
    if (FApp)
        FApp->Unregister(this);
}

void TCalcSheet::SetRow(int row, int col, const TSheetRow& values) {
    // An empty row is ignored and does not end the waiting block; a range of no width could not be
    // written.
    if (values.empty())
        return;
    // All texts are checked before the buffer is touched, so a row that is refused leaves the
    // waiting ones as they were.
    for (const TSheetValue& v : values)
        CheckText(v);
    // A block must be one rectangle. With rows 5 to 7 waiting at column 1, width 8, row 8 of the
    // same column and width joins them; row 9, or another width, sends them first. With 4096 rows
    // waiting, the next row sends those and starts a new block.
    if (!FPending.empty() && (row != FPendingRow + int(FPending.size()) || col != FPendingCol ||
                              int(values.size()) != FPendingWidth || int(FPending.size()) >= BlockRows))
        Flush();
    if (FPending.empty()) {
        FPendingRow = row;
        FPendingCol = col;
        FPendingWidth = int(values.size());
    }
    Sequence<Any> line(sal_Int32(values.size()));
    Any* out = line.getArray();
    for (size_t i = 0; i < values.size(); ++i) {
        const TSheetValue& v = values[i];
        if (v.Kind == TSheetValue::TKind::svNumber)
            out[i] <<= v.Number;
        else
            out[i] <<= ToOU(v.Text); // empty text: an empty cell
    }
    FPending.push_back(std::move(line));
}

void TCalcSheet::Flush() {
    if (FPending.empty())
        return;
    std::vector<Sequence<Any>> rows;
    // Emptied before the call, so a block the office refuses is not sent again by the next method
    // or by the destructor.
    rows.swap(FPending);
    Guard([&] {
        Sequence<Sequence<Any>> block(sal_Int32(rows.size()));
        Sequence<Any>* out = block.getArray();
        for (size_t i = 0; i < rows.size(); ++i)
            out[i] = std::move(rows[i]);
        // The end needs "- 2": one for the 0-based count and one because it is inclusive. Column 2
        // with width 3 gives 1 to 3, and row 5 with 10 rows gives 4 to 13. setDataArray requires
        // the block to have exactly the size of the range.
        Reference<css::sheet::XCellRangeData> range(
            FSheet->getCellRangeByPosition(FPendingCol - 1, FPendingRow - 1, FPendingCol + FPendingWidth - 2,
                                           FPendingRow + int(rows.size()) - 2),
            UNO_QUERY_THROW);
        range->setDataArray(block);
    });
}

TSheetRow TCalcSheet::Row(int row, int col, int count) {
    Flush();
    return Guard([&] {
        // count must be at least 1, since 0 would put the end column before the start.
        Reference<css::sheet::XCellRangeData> range(
            FSheet->getCellRangeByPosition(col - 1, row - 1, col + count - 2, row - 1), UNO_QUERY_THROW);
        const Sequence<Sequence<Any>> data = range->getDataArray();
        TSheetRow out;
        for (const Any& a : data[0]) {
            double d = 0;
            rtl::OUString s;
            // A cell arrives as a number or a text, and >>= succeeds just for the matching type.
            // Anything else, an empty text included, becomes a default value, so the result keeps
            // one entry per column.
            if (a >>= d)
                out.push_back(TSheetValue::FromNumber(d));
            else if ((a >>= s) && !s.isEmpty())
                out.push_back(TSheetValue::FromText(FromOU(s)));
            else
                out.emplace_back();
        }
        return out;
    });
}

TSheetRect TCalcSheet::UsedRange() {
    Flush();
    return Guard([&] {
        Reference<css::sheet::XSheetCellCursor> cursor = FSheet->createCursor();
        Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
        // false moves the cursor to the start; true in the next call stretches it to the end, so
        // that it covers the whole used area.
        used->gotoStartOfUsedArea(false);
        used->gotoEndOfUsedArea(true);
        const css::table::CellRangeAddress a =
            Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
        TSheetRect r{a.StartColumn + 1, a.StartRow + 1, a.EndColumn + 1, a.EndRow + 1};
        // An empty sheet also reports a single cell. If that cell has no content, the result is
        // made empty by a last row before the first, as in {1, 1, 1, 0}, and a loop over its rows
        // runs zero times. A single filled cell keeps {1, 1, 1, 1}.
        if (r.Col1 == r.Col2 && r.Row1 == r.Row2 &&
            FSheet->getCellByPosition(a.StartColumn, a.StartRow)->getType() ==
                css::table::CellContentType_EMPTY)
            r.Row2 = r.Row1 - 1;
        return r;
    });
}

void TCalcSheet::SetColumnNumberFormat(int col, const QString& code) {
    Flush();
    Guard([&] {
        Reference<css::util::XNumberFormats> formats =
            Reference<css::util::XNumberFormatsSupplier>(FModel, UNO_QUERY_THROW)->getNumberFormats();
        const css::lang::Locale locale = FormatLocale();
        const rtl::OUString neutral = ToOU(NeutralFormatCode(code));
        // A negative key means the document does not know the code yet, and it is added. A code
        // the office cannot parse makes addNew throw, which arrives as ESpreadsheetError. The key
        // belongs to this document's own formats and means nothing in another.
        sal_Int32 key = formats->queryKey(neutral, locale, false);
        if (key < 0)
            key = formats->addNew(neutral, locale);
        Reference<css::table::XColumnRowRange> cr(FSheet, UNO_QUERY_THROW);
        Reference<css::beans::XPropertySet> column(cr->getColumns()->getByIndex(col - 1), UNO_QUERY_THROW);
        column->setPropertyValue(rtl::OUString("NumberFormat"), Any(key));
    });
}

void TCalcSheet::SetBorder(const TSheetRect& r, TSheetEdge edge, TSheetLineWeight weight, quint32 colour) {
    Flush();
    Guard([&] {
        css::table::BorderLine2 line;
        line.Color = sal_Int32(colour & 0xFFFFFF);
        line.LineStyle = css::table::BorderLineStyle::SOLID;
        // Widths in 1/100 mm, chosen so that the workbook formats read them back as the weight.
        switch (weight) {
        case TSheetLineWeight::lwHairline:
            line.LineWidth = 1;
            break;
        // 26 is 0.26 mm, about 0.74 point; 53 below is about 1.5 points and 88 about 2.5.
        case TSheetLineWeight::lwThin:
            line.LineWidth = 26;
            break;
        case TSheetLineWeight::lwMedium:
            line.LineWidth = 53;
            break;
        case TSheetLineWeight::lwThick:
            line.LineWidth = 88;
            break;
        }
        // The inner width and the distance stay 0, which makes this a single line, not a double
        // one.
        line.OuterLineWidth = sal_Int16(line.LineWidth);
        css::table::TableBorder2 b;
        // The office changes just the lines marked valid. With the others off, a call for one edge
        // leaves borders set by earlier calls in place.
        b.IsTopLineValid = b.IsBottomLineValid = b.IsLeftLineValid = b.IsRightLineValid = false;
        b.IsHorizontalLineValid = b.IsVerticalLineValid = b.IsDistanceValid = false;
        switch (edge) {
        case TSheetEdge::seLeft:
            b.LeftLine = line;
            b.IsLeftLineValid = true;
            break;
        case TSheetEdge::seTop:
            b.TopLine = line;
            b.IsTopLineValid = true;
            break;
        case TSheetEdge::seBottom:
            b.BottomLine = line;
            b.IsBottomLineValid = true;
            break;
        case TSheetEdge::seRight:
            b.RightLine = line;
            b.IsRightLineValid = true;
            break;
        // The inside edges are the lines between the columns or rows of the range, so they show
        // nothing in a range one column wide or one row high.
        case TSheetEdge::seInsideVertical:
            b.VerticalLine = line;
            b.IsVerticalLineValid = true;
            break;
        case TSheetEdge::seInsideHorizontal:
            b.HorizontalLine = line;
            b.IsHorizontalLineValid = true;
            break;
        }
        Reference<css::beans::XPropertySet>(Range(r), UNO_QUERY_THROW)
            ->setPropertyValue(rtl::OUString("TableBorder2"), Any(b));
    });
}

} // namespace

bool TSpreadsheetApplication::Supported() {
    return true;
}

// Joins an office already listening on the shared pipe, which Quit then leaves alone, or launches
// one on the configured profile.
std::unique_ptr<TSpreadsheetApplication> TSpreadsheetApplication::Attach() {
    const QString pipe = SpreadsheetPipeName();
    if (Reference<css::uno::XComponentContext> c = TryResolve(pipe); c.is())
        return std::make_unique<TCalcApplication>(c, false, QString());
    bool own = true;
    Reference<css::uno::XComponentContext> c = Launch(pipe, SpreadsheetLaunchOptions().ProfileDir, own);
    // own comes from Launch: it is false when an office running on that profile took the request
    // over. The profile is passed as empty so that Quit does not delete the user's folder.
    return std::make_unique<TCalcApplication>(c, own, QString());
}

std::unique_ptr<TSpreadsheetApplication> TSpreadsheetApplication::StartNew() {
    // A second office on the same profile would hand the request to the first one: a new
    // instance needs a profile of its own.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    // Profile and pipe share one random id, so instances started side by side do not meet in the
    // same folder or on the same pipe.
    const QString profile = QDir::temp().filePath(QStringLiteral("orvanta-calc-") + id);
    const QString pipe = SpreadsheetPipeName() + u'-' + id;
    try {
        bool own = true;
        Reference<css::uno::XComponentContext> c = Launch(pipe, profile, own);
        // From here on, Quit removes the profile folder.
        return std::make_unique<TCalcApplication>(c, own, profile);
    } catch (...) {
        // Without an application object nobody else would remove the folder, so it is cleared here
        // before the error goes on to the caller.
        QDir(profile).removeRecursively();
        throw;
    }
}
