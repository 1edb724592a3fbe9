// The help viewer over help files the test writes: the contents tree, the page opening shows,
// contents entries and links, the pictures and style sheets inside the file, one window per file,
// closing them all, owners, and the files it refuses.
#include "Platform/Ui/HelpViewer.h"

#include "Platform/Ui/FormRegistry.h"
#include "tests/Platform/Ui/ChmWriter.h"
#include "tests/Platform/Ui/ShellSkin.h"
#include "tests/support/Growth.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/Stress.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Opening a window or clicking posts further events, so several passes are made before a test
// looks at the result.
void processEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Counts the help windows that exist, hidden ones included, because topLevelWidgets lists those
// too. Zero therefore means they are destroyed, not just out of sight.
int helpWindowsOnScreen() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<THelpWindow*>(w))
            ++n;
    return n;
}

QString pageText(THelpWindow& w) {
    return w.Browser()->toPlainText();
}

// Clicks the contents entry with this caption, as the user does.
void clickEntry(THelpWindow& w, const QString& caption) {
    QTreeWidget* tree = w.ContentsTree();
    // The search goes through nested entries too. The caption has to be unique in the tree, or it
    // wouldn't be clear which entry to click.
    const QList<QTreeWidgetItem*> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << caption.toStdString();
    // Brings the entry into view first, since the click is sent to a point of the viewport and
    // would miss an entry scrolled out of it.
    tree->scrollToItem(found.front());
    processEvents();
    const QRect r = tree->visualItemRect(found.front());
    // The rectangle is empty when the entry isn't laid out, for instance under a collapsed parent.
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    processEvents();
}

// Clicks the link with this text on the page shown.
void clickLink(THelpWindow& w, const QString& text) {
    THelpBrowser* b = w.Browser();
    QTextCursor at = b->document()->find(text);
    ASSERT_FALSE(at.isNull()) << text.toStdString();
    QTextCursor inside(b->document());
    // Places the cursor between the first and the second character of the link. Its rectangle is a
    // thin bar there, so two pixels to the right of it is a point inside the second character.
    inside.setPosition(at.selectionStart() + 1);
    const QRect r = b->cursorRect(inside);
    const QPoint p(r.right() + 2, r.center().y());
    // Makes sure the point really hits a link, so that a failure shows up here and not later as a
    // page that didn't change.
    ASSERT_FALSE(b->anchorAt(p).isEmpty()) << "no link under the point";
    QTest::mouseClick(b->viewport(), Qt::LeftButton, {}, p);
    processEvents();
}

// Pixels of the page of exactly this colour.
int pixelsOf(THelpWindow& w, const QColor& colour) {
    // Takes in just the part of the page scrolled into view. The comparison is exact, so pixels
    // blended at smoothed edges don't count.
    const QImage shot = w.Browser()->viewport()->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == colour)
                ++n;
    return n;
}

// Returns the text colour of the first fragment in the block whose whole text is the heading.
// Without such a block the colour is invalid, which equals none of the colours the tests expect.
QColor headingColour(THelpWindow& w, const QString& heading) {
    for (QTextBlock block = w.Browser()->document()->begin(); block.isValid(); block = block.next())
        if (block.text() == heading)
            for (auto it = block.begin(); !it.atEnd(); ++it)
                return it.fragment().charFormat().foreground().color();
    return QColor();
}

// FViewer is declared after FDir and so is destroyed first, while the directory with the help
// files still exists.
class HelpViewerTest : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("Orvanta.chm")) {
        const QString path = FDir.filePath(name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
    QString WriteSample(const QString& name = QStringLiteral("Orvanta.chm")) {
        return Write(ChmImage(SampleHelpObjects()), name);
    }

    QTemporaryDir FDir;
    THelpViewer FViewer;
};

// One way a file can name its first page. WithSystem and DefaultTopic shape the image written;
// FirstTopic and TitledByTheFile say what the window must then show.
struct TOpeningCase {
    const char* Name;
    bool WithSystem;
    const char* DefaultTopic;
    const char* FirstTopic;
    bool TitledByTheFile;
};

class HelpViewerOpening : public HelpViewerTest, public ::testing::WithParamInterface<TOpeningCase> {};

TEST_P(HelpViewerOpening, ShowsTheContentsAndTheContentsPage) {
    const TOpeningCase& c = GetParam();
    const QString path = Write(ChmImage(SampleHelpObjects(c.WithSystem, c.DefaultTopic)));
    THelpWindow* w = FViewer.DisplayContents(path, nullptr);
    ASSERT_TRUE(w);
    processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isWindow());
    // Without a title from the file, the window falls back to a caption made from the file name.
    EXPECT_EQ(w->windowTitle(),
              c.TitledByTheFile ? TSampleHelp::Title() : QStringLiteral("ヘルプ - Orvanta.chm"));
    EXPECT_EQ(w->ContentsTree()->headerItem()->text(0), QStringLiteral("目次"));

    QTreeWidget* tree = w->ContentsTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* first = tree->topLevelItem(0);
    EXPECT_EQ(first->text(0), TSampleHelp::FirstEntry());
    ASSERT_EQ(first->childCount(), 1);
    EXPECT_EQ(first->child(0)->text(0), TSampleHelp::SecondEntry());
    EXPECT_TRUE(first->isExpanded());

    EXPECT_EQ(w->CurrentTopic(), QString::fromLatin1(c.FirstTopic));
    // The expected text and contents entry both follow from the page shown, so one body serves the
    // case that opens on the second page and those that open on the first.
    const bool second = w->CurrentTopic() == QLatin1String("/sub/page2.htm");
    EXPECT_TRUE(pageText(*w).contains(second ? TSampleHelp::SecondText() : TSampleHelp::FirstText()))
        << pageText(*w).toStdString();
    // The contents must mark the page shown even though no entry was clicked.
    ASSERT_TRUE(tree->currentItem());
    EXPECT_EQ(tree->currentItem()->text(0), second ? TSampleHelp::SecondEntry() : TSampleHelp::FirstEntry());
}

// A default topic written as sub/page2.htm is reported as /sub/page2.htm, with a leading slash.
// With an empty default the first contents entry decides, and without the system object the
// contents are still found at the root, but the title is not.
INSTANTIATE_TEST_SUITE_P(
    Help, HelpViewerOpening,
    ::testing::Values(TOpeningCase{"DefaultTopicOfTheFile", true, "sub/page2.htm", "/sub/page2.htm", true},
                      TOpeningCase{"FirstEntryWithoutADefaultTopic", true, "", "/page1.htm", true},
                      TOpeningCase{"ContentsFoundAtTheRootWithoutSystem", false, "", "/page1.htm", false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HelpViewerTest, ContentsEntriesAndLinksShowTheOtherPage) {
    THelpWindow* w = FViewer.DisplayContents(WriteSample(), nullptr);
    ASSERT_TRUE(w);
    processEvents();
    // The starting page has to be known, or the first click below might lead to the page already
    // shown and prove nothing.
    ASSERT_EQ(w->CurrentTopic(), QStringLiteral("/page1.htm"));

    clickEntry(*w, TSampleHelp::SecondEntry());
    EXPECT_EQ(w->CurrentTopic(), QStringLiteral("/sub/page2.htm"));
    EXPECT_TRUE(pageText(*w).contains(TSampleHelp::SecondText())) << pageText(*w).toStdString();

    clickEntry(*w, TSampleHelp::FirstEntry());
    EXPECT_EQ(w->CurrentTopic(), QStringLiteral("/page1.htm"));
    EXPECT_TRUE(pageText(*w).contains(TSampleHelp::FirstText()));

    // A link from the root into the sub-folder and one back up; the contents follow the page.
    clickLink(*w, TSampleHelp::SecondEntry());
    EXPECT_EQ(w->CurrentTopic(), QStringLiteral("/sub/page2.htm"));
    EXPECT_TRUE(pageText(*w).contains(TSampleHelp::SecondText()));
    ASSERT_TRUE(w->ContentsTree()->currentItem());
    EXPECT_EQ(w->ContentsTree()->currentItem()->text(0), TSampleHelp::SecondEntry());

    clickLink(*w, TSampleHelp::FirstEntry());
    EXPECT_EQ(w->CurrentTopic(), QStringLiteral("/page1.htm"));
    EXPECT_TRUE(pageText(*w).contains(TSampleHelp::FirstText()));
    // Following a link back moves the mark in the contents as well, not just the page.
    EXPECT_EQ(w->ContentsTree()->currentItem()->text(0), TSampleHelp::FirstEntry());
}

TEST_F(HelpViewerTest, PicturesAndStyleSheetsComeFromTheHelpFile) {
    THelpWindow* w = FViewer.DisplayContents(WriteSample(), nullptr);
    ASSERT_TRUE(w);
    processEvents();
    // The 48 x 48 red picture, drawn whole, and the heading in the style sheet's blue.
    EXPECT_GE(pixelsOf(*w, QColor(255, 0, 0)), 48 * 48);
    EXPECT_EQ(headingColour(*w, TSampleHelp::FirstEntry()), QColor(0, 0, 255));

    // The same from a page in a sub-folder, whose addresses climb to the root.
    w->ShowTopic(QStringLiteral("/sub/page2.htm"));
    processEvents();
    EXPECT_GE(pixelsOf(*w, QColor(255, 0, 0)), 48 * 48);
    EXPECT_EQ(headingColour(*w, TSampleHelp::SecondEntry()), QColor(0, 0, 255));
}

TEST_F(HelpViewerTest, Screenshot) {
    auto skin = ShellSkin();
    THelpWindow* w = FViewer.DisplayContents(WriteSample(), nullptr);
    ASSERT_TRUE(w);
    w->resize(820, 520);
    processEvents();
    const QString file = SaveScreenshot(w, QStringLiteral("HelpViewer"));
    // A missing file has size 0 here, so this covers both a failed save and an empty one.
    EXPECT_TRUE(QFileInfo(file).size() > 0);
}

TEST_F(HelpViewerTest, AFileAlreadyOpenComesToTheFrontAndCloseAllClosesEveryWindow) {
    const QString path = WriteSample();
    THelpWindow* first = FViewer.DisplayContents(path, nullptr);
    ASSERT_TRUE(first);
    // Minimised, so coming to the front has to include restoring the window.
    first->showMinimized();
    processEvents();
    // The same file by another spelling of its path.
    THelpWindow* again = FViewer.DisplayContents(FDir.path() + QStringLiteral("/./Orvanta.chm"), nullptr);
    EXPECT_EQ(again, first);
    EXPECT_FALSE(first->isMinimized());
    // Opening the file again added no second window to the list.
    EXPECT_EQ(FViewer.Windows().size(), 1);

    THelpWindow* other = FViewer.DisplayContents(WriteSample(QStringLiteral("Other.chm")), nullptr);
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    // The windows are listed in the order in which they were opened.
    EXPECT_EQ(FViewer.Windows(), (QList<THelpWindow*>{first, other}));

    QPointer<THelpWindow> a(first), b(other);
    FViewer.CloseAll();
    // No events are processed after CloseAll, so the windows must be destroyed by the time it
    // returns, not merely closed and left for later deletion.
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(FViewer.Windows().isEmpty());
    EXPECT_EQ(helpWindowsOnScreen(), 0);

    // A window the user closed is simply gone from the list.
    THelpWindow* reopened = FViewer.DisplayContents(path, nullptr);
    ASSERT_TRUE(reopened);
    QPointer<THelpWindow> r(reopened);
    reopened->close();
    // Delivers pending deferred deletes now. An ordinary processEvents call made outside an event
    // loop leaves them waiting, and the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(r.isNull());
    EXPECT_TRUE(FViewer.Windows().isEmpty());
}

// The owner is recorded in the form registry and not as a Qt parent, so the help window remains a
// separate top-level window and is still freed with its owner.
TEST_F(HelpViewerTest, TheOwnerOwnsTheWindowWhichStaysTopLevel) {
    auto owner = std::make_unique<QWidget>();
    THelpWindow* w = FViewer.DisplayContents(WriteSample(), owner.get());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(TFormRegistry::Instance().FormOwner(w), owner.get());
    QPointer<THelpWindow> guard(w);
    // Freeing the owner must destroy the window and also take it off the viewer's list, or the
    // list would keep a dangling pointer.
    owner.reset();
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(FViewer.Windows().isEmpty());
}

// ---- directories that loop ----

constexpr qsizetype kItsp = 0x78, kChunk0 = kItsp + 0x54, kChunkLen = 0x1000;

// The image with one more directory chunk after the first (the objects move behind it).
QByteArray withSecondChunk(const QByteArray& image, const QByteArray& chunk) {
    // The first chunk starts at 0x78 + 0x54 = 0xCC and ends at 0x10CC. The new chunk goes in
    // there, and the objects move on to 0x20CC.
    QByteArray out = image.left(kChunk0 + kChunkLen) + chunk + image.mid(kChunk0 + kChunkLen);
    // The header's figures have to agree with the longer image, or the file would be refused for
    // its sizes and not for the loop under test. The directory length becomes 0x54 + 0x2000 =
    // 0x2054.
    out = Patched(out, ChmDirectoryLengthAt, 0x54 + 2 * kChunkLen, 8);
    out = Patched(out, 0x58, quint64(kChunk0 + 2 * kChunkLen), 8); // where the objects begin
    out = Patched(out, 0x68, quint64(out.size()), 8);              // the file size
    return Patched(out, kItsp + 0x28, 2, 4);                       // the chunk count
}

// An index chunk whose entries name the given chunks.
QByteArray indexChunk(const std::vector<std::pair<QByteArray, quint32>>& entries) {
    QByteArray list;
    // An entry is the name's length, the name and the number of the chunk it leads to, with both
    // numbers in the format's variable-length form.
    for (const auto& [name, page] : entries) {
        chm_writer::putEncInt(list, quint64(name.size()));
        list.append(name);
        chm_writer::putEncInt(list, page);
    }
    QByteArray c("PMGI");
    // The free space after the entries, not counting the 8 header bytes. One entry {"/", 1} takes
    // 3 bytes, so 4096 - 8 - 3 = 4085.
    chm_writer::put32(c, quint32(kChunkLen - 8 - list.size()));
    c.append(list);
    // Padded to the full chunk length, because chunks are found by multiplying their number by
    // that length.
    c.append(QByteArray(kChunkLen - c.size(), '\0'));
    return c;
}

// The listing chunk's next pointer set.
QByteArray nextChunk(const QByteArray& image, quint32 next) {
    // The pointer lies 0x10 bytes into the chunk, after the magic, the free space, an unused field
    // and the previous chunk's number.
    return Patched(image, kChunk0 + 0x10, next, 4);
}

// The shapes of a directory that loops, and of pointers that leave it.
QByteArray LoopingDirectory(const QByteArray& sample, const char* shape) {
    // Made a std::string so that the comparisons below look at the text and not at the addresses
    // of two literals.
    const std::string s = shape;
    // The sample's one listing chunk has number 0, so a next pointer of 0 leads back to it.
    if (s == "next to itself")
        return nextChunk(sample, 0);
    // The sample's directory has one chunk, so number 7 lies outside it.
    if (s == "next past the directory")
        return nextChunk(sample, 7);
    if (s == "two chunks at each other") {
        // The second chunk is a copy of the first with its next pointer set to 0, while the first
        // points to 1: the walk would go 0, 1, 0 and so on.
        QByteArray second = sample.mid(kChunk0, kChunkLen);
        second = Patched(second, 0x10, 0, 4); // the second's next: the first
        return nextChunk(withSecondChunk(sample, second), 1);
    }
    // The index becomes chunk 1, the field at 0x1C of the directory header names it as the root,
    // and its single entry leads back to chunk 1.
    if (s == "index to itself")
        return Patched(withSecondChunk(sample, indexChunk({{"/", 1}})), kItsp + 0x1C, 1, 4);
    if (s == "index past the directory")
        return Patched(withSecondChunk(sample, indexChunk({{"/", 9}})), kItsp + 0x1C, 1, 4);
    // No index chunk is added here; the root number 5 itself points outside the one-chunk
    // directory.
    if (s == "index root past the directory")
        return Patched(sample, kItsp + 0x1C, 5, 4);
    return {};
}

const char* const kLoopShapes[] = {"next to itself",           "next past the directory",
                                   "two chunks at each other", "index to itself",
                                   "index past the directory", "index root past the directory"};

// The reader would run for ever on these (or gather paths until memory ran out): they are
// refused before it sees them, as damaged files.
TEST(ChmFileDirectory, ADirectoryThatLoopsOrLeavesItselfIsDamaged) {
    QTemporaryDir dir;
    const QByteArray sample = ChmImage(SampleHelpObjects());
    for (const char* shape : kLoopShapes) {
        // Names the shape in a failure message, since the loop runs the same checks for each of
        // them.
        SCOPED_TRACE(shape);
        const QString path = dir.filePath(QStringLiteral("loop.chm"));
        ASSERT_TRUE(WriteFileBytes(path, LoopingDirectory(sample, shape)));
        TChmFile file;
        EXPECT_FALSE(file.Open(path));
        // Refusing to open isn't enough: IsDamaged is what separates a broken directory from other
        // reasons for failing.
        EXPECT_TRUE(file.IsDamaged());
        EXPECT_FALSE(file.IsOpen());
    }
    // A sound index over the listing chunk still opens, and finds what it lists.
    const QString path = dir.filePath(QStringLiteral("index.chm"));
    // The same layout as "index to itself", but the entry leads to chunk 0, the listing. This
    // shows that the refusals above come from the loops and not from having an index at all.
    ASSERT_TRUE(
        WriteFileBytes(path, Patched(withSecondChunk(sample, indexChunk({{"/", 0}})), kItsp + 0x1C, 1, 4)));
    TChmFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_FALSE(file.IsDamaged());
    EXPECT_FALSE(file.Read(QStringLiteral("/page1.htm")).isEmpty());
    EXPECT_FALSE(file.RootFiles().isEmpty());
}

// A directory chunk of the given kind filled with entries of 100-byte names up to a last entry
// near its end. With overrun, that entry's name is longer than the room left in the chunk, and
// the free space ends the entries just after the entry's start.
QByteArray crowdedChunk(const char* magic, bool overrun) {
    const bool listing = std::string(magic) == "PMGL";
    // A listing entry carries three numbers after its name, an index entry just the number of a
    // chunk.
    const int numbers = listing ? 3 : 1;
    QByteArray c(magic);
    chm_writer::put32(c, 0); // the free space, set below
    if (listing) {
        chm_writer::put32(c, 0);
        chm_writer::put32(c, 0xFFFFFFFF); // no chunk before
        chm_writer::put32(c, 0xFFFFFFFF); // none after
    }
    // nameBytes is the length the entry claims, written the bytes really put down; they differ
    // only for the overrunning entry. The numbers stop at the chunk's end, so that entry gets
    // none.
    auto entry = [&](int nameBytes, int written) {
        chm_writer::putEncInt(c, quint64(nameBytes));
        c.append(QByteArray(written, 'a'));
        for (int k = 0; k < numbers && c.size() < kChunkLen; ++k)
            chm_writer::putEncInt(c, 0);
    };
    // With its length byte and its numbers, an entry here takes at most 104 bytes. In a listing
    // the entries start at 20, and 38 of them reach 20 + 38 * 104 = 3972, which leaves a room of
    // 124.
    while (c.size() + 105 <= kChunkLen - 64)
        entry(100, 100);
    const qsizetype last = c.size(), room = kChunkLen - last;
    // With a room of 124 the name claims 174 bytes. That length takes two bytes, and 122 bytes of
    // name fill the chunk exactly to 4096.
    if (overrun)
        entry(int(room) + 50, int(room) - 2);
    else
        entry(10, 10);
    // For the overrun the entries end one byte after the last entry starts, at 3973 in the
    // listing. The entry still counts as one of the chunk's, though its name reaches past the end.
    const qsizetype end = overrun ? last + 1 : c.size();
    // Cuts or pads to the exact chunk length, then writes the free space, 4096 - 3973 = 123 in
    // that example, into the place kept for it at offset 4.
    c = c.left(kChunkLen);
    c.append(QByteArray(kChunkLen - c.size(), '\0'));
    return Patched(c, 4, quint32(kChunkLen - end), 4);
}

// An entry that starts among a chunk's entries but runs past the chunk would be read past the
// reader's buffer: such a directory is damaged. The same chunks with every entry inside open.
TEST(ChmFileDirectory, AnEntryThatRunsPastItsChunkIsDamaged) {
    QTemporaryDir dir;
    const QByteArray sample = ChmImage(SampleHelpObjects());
    struct {
        const char* Kind;
        bool Overrun;
    } const cases[] = {{"PMGL", true}, {"PMGI", true}, {"PMGL", false}, {"PMGI", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + (c.Overrun ? " overrun" : " inside"));
        QByteArray image = withSecondChunk(sample, crowdedChunk(c.Kind, c.Overrun));
        // The listing starts at the crowded chunk, or the index does.
        image = Patched(image, kItsp + (std::string(c.Kind) == "PMGL" ? 0x20 : 0x1C), 1, 4);
        const QString path = dir.filePath(QStringLiteral("crowded.chm"));
        ASSERT_TRUE(WriteFileBytes(path, image));
        TChmFile file;
        file.Open(path);
        // One comparison covers both halves: the overrunning chunks must be reported as damaged,
        // and their twins with the last entry inside must not.
        EXPECT_EQ(file.IsDamaged(), c.Overrun);
    }
}

// A long chain of listing chunks whose last points back to the first: the walk visits each
// chunk once, so a chain four times as long takes about four times as long.
TEST(ChmFileDirectory, ALongChainThatLoopsIsRefusedInTimeThatGrowsWithIt) {
    QTemporaryDir dir;
    const QByteArray sample = ChmImage(SampleHelpObjects());
    auto image = [&](int chunks) {
        // Every link of the chain is a copy of the sample's listing chunk; just the next pointer
        // differs.
        QByteArray listing = sample.mid(kChunk0, kChunkLen);
        QByteArray all;
        // The remainder closes the ring: with 200 chunks, chunk 0 points to 1 and chunk 199 points
        // to 200 % 200 = 0.
        for (int i = 0; i < chunks; ++i)
            all += Patched(listing, 0x10, quint32((i + 1) % chunks), 4);
        // The chain takes the place of the one original chunk, and the objects follow it. The
        // sizes and the chunk count in the headers are then set to match.
        QByteArray out = sample.left(kChunk0) + all + sample.mid(kChunk0 + kChunkLen);
        out = Patched(out, ChmDirectoryLengthAt, 0x54 + quint64(chunks) * kChunkLen, 8);
        out = Patched(out, 0x58, quint64(kChunk0 + chunks * kChunkLen), 8);
        out = Patched(out, 0x68, quint64(out.size()), 8);
        return Patched(out, kItsp + 0x28, quint32(chunks), 4);
    };
    // 200 chunks make a directory of about 800 KB, enough to measure in an ordinary run; the
    // stress run uses ten times as many.
    const int size = StressRun() ? 2000 : 200;
    const QString path = dir.filePath(QStringLiteral("chain.chm"));
    // Each size's file is written when it is first asked for (the growth check may measure larger
    // sizes than the one it starts from); the best of the runs is one without the write.
    auto open = [&](int chunks) {
        // The chunk count is part of the file name, so each size keeps its own file between the
        // timed runs.
        const QString file = path + QString::number(chunks);
        if (!QFileInfo::exists(file)) {
            ASSERT_TRUE(WriteFileBytes(file, image(chunks)));
        }
        TChmFile chm;
        EXPECT_FALSE(chm.Open(file));
        EXPECT_TRUE(chm.IsDamaged());
    };
    // Walking the chain anew from each chunk would make the time grow with the square, about
    // sixteenfold for four times the length, and go over the bound.
    EXPECT_LT(GrowthByFour(open, size), LinearGrowthBound);
}

struct TRefusedCase {
    const char* Name;
    // The bytes to write from a sample help file (nothing: no file at all).
    std::function<std::optional<QByteArray>(const QByteArray& sample)> Bytes;
    // Part of the message expected in the error dialog.
    const char* Says;
};

class HelpViewerRefuses : public HelpViewerTest, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(HelpViewerRefuses, WithAnErrorAndNoWindow) {
    const TRefusedCase& c = GetParam();
    const std::optional<QByteArray> bytes = c.Bytes(ChmImage(SampleHelpObjects()));
    // When the case gives no bytes, the path has the same name that Write uses by default, but no
    // file was created there.
    const QString path = bytes ? Write(*bytes) : FDir.filePath(QStringLiteral("Orvanta.chm"));
    // The dialog's answer is scripted before the call, because DisplayContents shows the message
    // itself and would otherwise have no answer waiting.
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_EQ(FViewer.DisplayContents(path, nullptr), nullptr);
    // Exactly one dialog: a refusal must not be reported twice on its way through the viewer.
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    const TShownDialog& shown = ScriptedDialogs().Shown().front();
    EXPECT_EQ(shown.DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(shown.Buttons, (TMsgDlgButtons{TMsgDlgBtn::mbOK}));
    EXPECT_TRUE(shown.Text.contains(path)) << shown.Text.toStdString();
    EXPECT_TRUE(shown.Text.contains(QString::fromUtf8(c.Says))) << shown.Text.toStdString();
    EXPECT_TRUE(FViewer.Windows().isEmpty());
    // Lets pending events run before counting, so a window that was created and then given up
    // would have had its chance to appear.
    processEvents();
    EXPECT_EQ(helpWindowsOnScreen(), 0);
}

// The cut at 0x200 falls inside the directory chunk, which runs from 0xCC to 0x10CC; the cut at
// 0x10CC keeps the directory whole and drops what it points to. Three kinds of message are told
// apart: file not found, can't be opened, and damaged for a directory that loops.
INSTANTIATE_TEST_SUITE_P(
    Help, HelpViewerRefuses,
    ::testing::Values(
        TRefusedCase{"MissingFile", [](const QByteArray&) { return std::optional<QByteArray>(); },
                     "見つかりません"},
        TRefusedCase{"NotAHelpFile",
                     [](const QByteArray&) {
                         return std::optional<QByteArray>(
                             "<html><body>これはヘルプファイルではありません</body></html>");
                     },
                     "開けません"},
        TRefusedCase{"EmptyFile", [](const QByteArray&) { return std::optional<QByteArray>(QByteArray()); },
                     "開けません"},
        TRefusedCase{"CutInTheDirectory",
                     [](const QByteArray& sample) { return std::optional<QByteArray>(sample.left(0x200)); },
                     "開けません"},
        TRefusedCase{"PagesCutOff",
                     [](const QByteArray& sample) {
                         // The header and the directory whole, the objects gone.
                         return std::optional<QByteArray>(sample.left(0x78 + 0x54 + 0x1000));
                     },
                     "開けません"},
        TRefusedCase{"NextChunkIsItself",
                     [](const QByteArray& sample) {
                         return std::optional<QByteArray>(LoopingDirectory(sample, "next to itself"));
                     },
                     "ヘルプファイルが壊れています"},
        TRefusedCase{"IndexChunkIsItsOwnChild",
                     [](const QByteArray& sample) {
                         return std::optional<QByteArray>(LoopingDirectory(sample, "index to itself"));
                     },
                     "ヘルプファイルが壊れています"},
        TRefusedCase{"NoPageToShow",
                     [](const QByteArray&) {
                         // A well-formed file holding just a style sheet: it has neither contents
                         // nor a page, so the viewer has nothing to display.
                         TChmObjects o;
                         o["/style.css"] = "h1 { color: red; }";
                         return std::optional<QByteArray>(ChmImage(o));
                     },
                     "開けません"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- the pieces ----

struct TLayoutCase {
    const char* Name;
    // A function and not the bytes themselves, so that an image is built when its test runs and
    // not while the cases are being registered.
    std::function<QByteArray()> Bytes;
    bool Opens;
};

class ChmFileLayout : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(ChmFileLayout, SizesNoCompilerWritesAreRefusedBeforeTheyAreAllocated) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.chm"));
    ASSERT_TRUE(WriteFileBytes(path, GetParam().Bytes()));
    TChmFile file;
    EXPECT_EQ(file.Open(path), GetParam().Opens);
    // A refused file must not be left half open.
    EXPECT_EQ(file.IsOpen(), GetParam().Opens);
}

TChmObjects withResetTable(quint64 blockLen) {
    TChmObjects o = SampleHelpObjects();
    // The compressed section's block length is the one thing that differs between the cases built
    // with this.
    o[ChmResetTablePath] = ChmResetTable(blockLen);
    return o;
}

// A block length of 0x8000 opens, while 0 and 0xFFFFFFFF are refused. Sizes taken from the header
// have to be checked at both ends: a huge one would ask for gigabytes, and zero would leave chunks
// or blocks that never advance.
INSTANTIATE_TEST_SUITE_P(
    Help, ChmFileLayout,
    ::testing::Values(
        TLayoutCase{"AsCompilersWriteIt", [] { return ChmImage(withResetTable(0x8000)); }, true},
        TLayoutCase{"DirectoryChunksOfGigabytes",
                    [] { return Patched(ChmImage(SampleHelpObjects()), ChmChunkSizeAt, 0xFFFF1000u, 4); },
                    false},
        TLayoutCase{"DirectoryChunksOfNothing",
                    [] { return Patched(ChmImage(SampleHelpObjects()), ChmChunkSizeAt, 0, 4); }, false},
        TLayoutCase{
            "DirectoryPastTheEnd",
            [] { return Patched(ChmImage(SampleHelpObjects()), ChmDirectoryLengthAt, 0x7FFFFFFF0000ull, 8); },
            false},
        TLayoutCase{"CompressedBlocksOfGigabytes", [] { return ChmImage(withResetTable(0xFFFFFFFFull)); },
                    false},
        TLayoutCase{"CompressedBlocksOfNothing", [] { return ChmImage(withResetTable(0)); }, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Base is the folder of the page holding the address. An empty Path means that the address doesn't
// lead into the help file.
struct TPathCase {
    const char* Name;
    const char* Address;
    const char* Base;
    const char* Path;
};

class HelpObjectPaths : public ::testing::TestWithParam<TPathCase> {};

TEST_P(HelpObjectPaths, Resolve) {
    const TPathCase& c = GetParam();
    // Tolerant parsing accepts addresses such as sub\c.htm, which strict parsing rejects because
    // of the backslash.
    EXPECT_EQ(
        HelpObjectPath(QUrl(QString::fromUtf8(c.Address), QUrl::TolerantMode), QString::fromUtf8(c.Base)),
        QString::fromUtf8(c.Path));
}

// From /sub/ the address ../../../a.htm climbs three levels where there is one, and stops at
// /a.htm. In the ms-its and mk forms the part after the double colon counts. Fragments are dropped
// and percent codes decoded, while web and file addresses give an empty path, so they aren't
// looked up inside the file.
INSTANTIATE_TEST_SUITE_P(
    Help, HelpObjectPaths,
    ::testing::Values(TPathCase{"RelativeToTheRoot", "page.htm", "/", "/page.htm"},
                      TPathCase{"RelativeToAFolder", "b.htm#part", "/sub/", "/sub/b.htm"},
                      TPathCase{"Absolute", "/x/y.htm", "/sub/", "/x/y.htm"},
                      TPathCase{"ClimbsNoHigherThanTheRoot", "../../../a.htm", "/sub/", "/a.htm"},
                      TPathCase{"Backslashes", "sub\\c.htm", "/", "/sub/c.htm"},
                      TPathCase{"OurOwnAddress", "chm:/sub/%E6%8E%A5%E7%B6%9A.htm", "/", "/sub/接続.htm"},
                      TPathCase{"MsIts", "ms-its:Orvanta.chm::/html/a.htm", "/", "/html/a.htm"},
                      TPathCase{"MkMsItStore", "mk:@MSITStore:C:\\Help\\Orvanta.chm::/a.htm#x", "/",
                                "/a.htm"},
                      TPathCase{"WebAddressIsNotInTheFile", "https://example.com/a.htm", "/", ""},
                      TPathCase{"FileAddressIsNotInTheFile", "file:///etc/passwd", "/", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// Help contents are loose HTML, so the sample mixes upper and lower case, quoted and bare
// attributes, list items without an end tag and a list that breaks off.
TEST(HelpContents, LooseListsNestingAndEntities) {
    const QString text = QStringLiteral(
        "<ul><li><object type='text/sitemap'><param name=Name value='A &amp; B'>"
        "<param name=\"Local\" value=\"a.htm\"></object>"
        "<!-- <object type=\"text/sitemap\"><param name=\"Name\" value=\"commented out\"></object> -->"
        "<UL><UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"&#x3042;\">"
        "<param name=\"Local\" value=\"b.htm\"></OBJECT></UL></UL>"
        "<li><object type=\"text/site properties\"><param name=\"Name\" value=\"not an entry\"></object>"
        "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"C\"></object>"
        "</ul><ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"unclosed");
    const std::vector<THelpContentsEntry> entries = ParseHelpContents(text);
    // Of the six objects in the text, "A & B" and "C" become top entries and "あ" a child. The
    // commented-out one, the one of another type and the one whose object tag isn't closed give no
    // entry.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, QStringLiteral("A & B"));
    EXPECT_EQ(entries[0].Local, QStringLiteral("a.htm"));
    // Two levels opened at once still nest only one level under the last entry.
    ASSERT_EQ(entries[0].Children.size(), 1u);
    EXPECT_EQ(entries[0].Children[0].Name, QStringLiteral("あ"));
    EXPECT_EQ(entries[1].Name, QStringLiteral("C"));
    // An entry without a Local parameter is kept, with an empty address: it can still serve as a
    // heading.
    EXPECT_TRUE(entries[1].Local.isEmpty());
}

TEST(HelpContents, DeepNestingIsBounded) {
    QString text;
    // The lists are opened and not closed, so each one lies inside the one before and the text
    // asks for 5000 levels.
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral(
            "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"x\"></object>");
    std::vector<THelpContentsEntry> entries = ParseHelpContents(text);
    int depth = 0;
    // Follows the first child from level to level, which is enough here because the text gives
    // every list a single entry.
    for (const std::vector<THelpContentsEntry>* level = &entries; !level->empty();
         level = &level->front().Children)
        ++depth;
    // Nested vectors are destroyed one inside the other, so depth costs stack even after parsing.
    // The limit keeps that small however deep the file nests its lists.
    EXPECT_LE(depth, 65);
}

} // namespace
