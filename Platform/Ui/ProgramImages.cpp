/*
 * Turns rows of a table resource into the program's image lists. ParseImageTable checks the text
 * line by line, and ProgramImageTable parses the built-in copy once and keeps it.
 * TProgramImageLists makes one TImageList per declared list, and render() hands each a function
 * that draws a picture by index when it is asked for. That function goes through
 * RenderProgramPicture to renderPicture, where the form of the picture's name picks a number
 * badge, an own drawing or a Breeze file. The lists follow the application palette unless they
 * were made with a text colour.
 */
#include "Platform/Ui/ProgramImages.h"

#include "Platform/Core/Exception.h"
#include "Platform/Ui/ColorKit.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QSvgRenderer>

// The resource lives in a static library: nothing refers to it, so it is pulled in by hand.
static void initProgramImagesResource() {
    // Q_INIT_RESOURCE does not work inside a namespace, so this function stays outside the
    // anonymous one below.
    Q_INIT_RESOURCE(ProgramImages);
}

namespace {

const QString resourceRoot = QStringLiteral(":/orvanta/images/");
// Kept as text, not as a QColor, because recolouring is a search and replace in the SVG source.
const QString themeTextColor = QStringLiteral("#232629");
// Breeze Dark's text colour: the program's own drawings take it on dark grounds.
const QString darkThemeTextColor = QStringLiteral("#eff0f1");

// why is filled in last, so a percent sign quoted from a bad line is not taken for a placeholder.
[[noreturn]] void badLine(int lineNo, const QString& why) {
    throw EConvertError(QStringLiteral("image table line %1: %2").arg(lineNo).arg(why));
}

// Reads a whole number from zero up; empty, negative or overflowing text raises the line's error.
// Zero passes because it is a valid index, so the caller checks a list's size further.
int sizeField(const QString& text, int lineNo, const char* what) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0)
        badLine(lineNo, QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(what), text));
    return v;
}

QImage numberBadge(int number, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3D, 0xAE, 0xE9));
    // Corner and digits scale with the badge: at size 16 the radius is 3.2 and the font 16 * 11 /
    // 16 = 11 pixels. At size 8 the division gives 5, and the lower bound makes it 6.
    const qreal r = size / 5.0;
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), r, r);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(qMax(6, size * 11 / 16));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::number(number));
    return image;
}

} // namespace

// The pointer leads into Lists, so it holds only until another list is added.
const TImageListInfo* TImageTable::List(const QString& name) const {
    for (const TImageListInfo& l : Lists)
        if (l.Name == name)
            return &l;
    return nullptr;
}

// SameAs is followed one step. An undeclared name is looked up as it stands and gives an empty
// result when no row carries it.
std::vector<TImageEntry> TImageTable::EntriesOf(const QString& list) const {
    const TImageListInfo* info = List(list);
    const QString source = info && !info->SameAs.isEmpty() ? info->SameAs : list;
    std::vector<TImageEntry> out;
    for (const TImageEntry& e : Entries)
        if (e.List == source)
            out.push_back(e);
    return out;
}

TImageTable ParseImageTable(const QString& text) {
    TImageTable table;
    // split keeps empty parts, so i + 1 stays the line's number in the text even after blank
    // lines.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A comment needs its # in the very first column; blank lines may hold spaces or tabs.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f[0] == QLatin1String("@list")) {
            if (f.size() != 5)
                badLine(lineNo, QStringLiteral("a list needs name, size, source and purpose"));
            TImageListInfo info{f[1], sizeField(f[2], lineNo, "size"),
                                f[3] == QLatin1String("-") ? QString() : f[3], f[4]};
            if (info.Size <= 0)
                badLine(lineNo, QStringLiteral("the size must be positive"));
            if (table.List(info.Name))
                badLine(lineNo, QStringLiteral("list %1 is declared twice").arg(info.Name));
            // The new list is not in the table yet, so this also refuses a list that names itself,
            // and no circle of lists can arise.
            if (!info.SameAs.isEmpty() && !table.List(info.SameAs))
                badLine(lineNo, QStringLiteral("list %1 is not declared before it").arg(info.SameAs));
            table.Lists.push_back(info);
            continue;
        }
        if (f.size() != 4)
            badLine(lineNo, QStringLiteral("a row needs list, index, picture and meaning"));
        // Stays valid for the rest of this pass, since a row adds nothing to Lists.
        const TImageListInfo* info = table.List(f[0]);
        if (!info)
            badLine(lineNo, QStringLiteral("list %1 is not declared").arg(f[0]));
        // EntriesOf reads the source list's rows for such a list, so a row of its own would never
        // be shown.
        if (!info->SameAs.isEmpty())
            badLine(lineNo, QStringLiteral("list %1 takes its pictures from %2").arg(f[0], info->SameAs));
        TImageEntry entry{f[0], sizeField(f[1], lineNo, "index"), f[2], f[3]};
        // Indexes may leave gaps and come in any order, but a repeated one would let the later row
        // silently replace the earlier in render().
        for (const TImageEntry& e : table.Entries)
            if (e.List == entry.List && e.Index == entry.Index)
                badLine(lineNo,
                        QStringLiteral("%1 index %2 is given twice").arg(entry.List).arg(entry.Index));
        table.Entries.push_back(entry);
    }
    return table;
}

const TImageTable& ProgramImageTable() {
    // Parsed on the first call only. If that throws, the static stays uninitialised and the next
    // call tries again.
    static const TImageTable table = [] {
        initProgramImagesResource();
        QFile file(resourceRoot + QStringLiteral("ImageTable.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            throw EFileStreamError(QStringLiteral("the image table is missing from the program"));
        return ParseImageTable(QString::fromUtf8(file.readAll()));
    }();
    return table;
}

TImageTheme ImageThemeFor(const QColor& ground) {
    return IsDarkColor(ground) ? TImageTheme::Dark : TImageTheme::Light;
}

TImageTheme ApplicationImageTheme() {
    // Without a GUI application there is no palette to ask, so the light pictures are taken.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return TImageTheme::Light;
    return ImageThemeFor(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
}

namespace {

// A file that cannot be opened or is not valid SVG gives a null image. An empty toColor leaves the
// drawing's colours alone.
QImage renderSvg(const QString& path, int size, const QString& fromColor, const QString& toColor) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString svg = QString::fromUtf8(file.readAll());
    if (!toColor.isEmpty())
        svg.replace(fromColor, toColor, Qt::CaseInsensitive);
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid())
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    renderer.render(&p, QRectF(0, 0, size, size));
    return image;
}

// textColor (when valid) replaces the light theme's text colour; otherwise theme picks the files.
QImage renderPicture(const QString& picture, int size, const QColor& textColor, TImageTheme theme) {
    // "number:12" leaves "12" after the prefix and becomes a badge; text that is no number gives a
    // null image.
    static const QString numberPrefix = QStringLiteral("number:");
    if (picture.startsWith(numberPrefix)) {
        bool ok = false;
        const int n = picture.mid(numberPrefix.size()).toInt(&ok);
        return ok ? numberBadge(n, size) : QImage();
    }
    // A picture may be asked for before ProgramImageTable() has run, so the resource is registered
    // here too.
    initProgramImagesResource();
    static const QString ownPrefix = QStringLiteral("ours:");
    const bool dark = !textColor.isValid() && theme == TImageTheme::Dark;
    // An own drawing exists in one version, so it is recoloured for dark grounds instead of being
    // read from another folder. QColor::name() gives the #rrggbb form that SVG understands,
    // without the alpha.
    if (picture.startsWith(ownPrefix))
        return renderSvg(resourceRoot + QStringLiteral("ours/") + picture.mid(ownPrefix.size()), size,
                         themeTextColor,
                         textColor.isValid() ? textColor.name()
                         : dark              ? darkThemeTextColor
                                             : QString());
    // A few Breeze Dark files still draw in the light theme's text colour; they take the dark one.
    if (dark)
        return renderSvg(resourceRoot + QStringLiteral("breeze-dark/") + picture, size, themeTextColor,
                         darkThemeTextColor);
    return renderSvg(resourceRoot + QStringLiteral("breeze/") + picture, size, themeTextColor,
                     textColor.isValid() ? textColor.name() : QString());
}

} // namespace

QImage RenderProgramPicture(const QString& picture, int size, const QColor& textColor) {
    return renderPicture(picture, size, textColor, TImageTheme::Light);
}

QImage RenderProgramPicture(const QString& picture, int size, TImageTheme theme) {
    return renderPicture(picture, size, QColor(), theme);
}

// The order matters: the lists must exist before ByName can find them, and FTheme must be set
// before render() copies it into the drawing functions.
TProgramImageLists::TProgramImageLists(QObject* parent, const QColor& textColor)
    : QObject(parent), FTextColor(textColor) {
    const TImageTable& table = ProgramImageTable();
    for (const TImageListInfo& info : table.Lists) {
        auto* list = new TImageList(info.Size, info.Size, this);
        list->setObjectName(info.Name);
        FByName[info.Name] = list;
    }
    // A name the table does not declare leaves its member null.
    ImLAll = ByName(QStringLiteral("ImLAll"));
    ImLAll2 = ByName(QStringLiteral("ImLAll2"));
    ImgPin = ByName(QStringLiteral("ImgPin"));
    ImgApp = ByName(QStringLiteral("ImgApp"));
    ImageListSyntEdit = ByName(QStringLiteral("ImageListSyntEdit"));
    ImLAutoComp = ByName(QStringLiteral("ImLAutoComp"));
    ImLNumber = ByName(QStringLiteral("ImLNumber"));
    cxImageList1 = ByName(QStringLiteral("cxImageList1"));
    ImageList1 = ByName(QStringLiteral("ImageList1"));
    if (!FTextColor.isValid()) {
        FTheme = ApplicationImageTheme();
        // A filter on the application object sees the events of every object in the program's main
        // thread, hence the check of watched in eventFilter.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    render();
}

TProgramImageLists::~TProgramImageLists() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void TProgramImageLists::render() {
    const TImageTable& table = ProgramImageTable();
    for (const TImageListInfo& info : table.Lists) {
        const std::vector<TImageEntry> entries = table.EntriesOf(info.Name);
        // One past the highest index: rows 0 and 3 give 4, with 1 and 2 left as empty names. A
        // list without rows gets 0.
        int count = 0;
        for (const TImageEntry& e : entries)
            count = qMax(count, e.Index + 1);
        // Pictures are drawn when first shown: a window uses a few of the table's pictures, and a
        // change of skin then redraws only those.
        std::vector<QString> pictures(static_cast<size_t>(count));
        for (const TImageEntry& e : entries)
            pictures[size_t(e.Index)] = e.Picture;
        const int size = info.Size;
        // The function keeps copies, not this, so it draws in the theme of this render() until a
        // later one replaces it.
        const QColor textColor = FTextColor;
        const TImageTheme theme = FTheme;
        FByName[info.Name]->AssignLazy(
            count, [pictures = std::move(pictures), size, textColor, theme](int index) {
                const QString& picture = pictures[size_t(index)];
                if (picture.isEmpty())
                    return QImage();
                return textColor.isValid() ? RenderProgramPicture(picture, size, textColor)
                                           : RenderProgramPicture(picture, size, theme);
            });
    }
}

// Setting the present theme again does nothing, which spares a redraw on palette changes that stay
// light or stay dark.
void TProgramImageLists::SetTheme(TImageTheme theme) {
    if (theme == FTheme)
        return;
    FTheme = theme;
    render();
}

bool TProgramImageLists::eventFilter(QObject* watched, QEvent* event) {
    // The skin sets the application palette; its window colour says which pictures stay visible.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        SetTheme(ApplicationImageTheme());
    // The event is only observed; it goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

TImageList* TProgramImageLists::ByName(const QString& name) const {
    auto it = FByName.find(name);
    return it == FByName.end() ? nullptr : it->second;
}

// Names come in the table's order, not in the sorted order of FByName.
QStringList TProgramImageLists::Names() const {
    QStringList names;
    for (const TImageListInfo& info : ProgramImageTable().Lists)
        names << info.Name;
    return names;
}
