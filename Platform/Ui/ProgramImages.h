#pragma once
// The program's image lists, built from one table (Platform/Ui/images/ImageTable.tsv, compiled into
// the program) that says for every list its name and pixel size, and for every index the picture
// and what it stands for. Code names a picture by its index ("ImLAll image 17"); the table is where
// an index gets its meaning.
//
// - ParseImageTable reads the table's text; a malformed line raises EConvertError naming the line.
// - ProgramImageTable() is the table compiled into the program.
// - Every Breeze picture is in the program twice: as the light theme draws it (dark grey, for light
//   grounds) and as Breeze Dark draws it (light, for dark grounds). ImageThemeFor is the one place
//   that says which of the two a ground takes: a colour of lightness below the middle is dark.
//   ApplicationImageTheme() asks it for the application palette's window colour, the skin's.
// - RenderProgramPicture draws one picture at size x size. With a text colour, the light theme's
//   text colour (#232629) is replaced by textColor when that is valid; with a theme, the picture
//   of that theme is drawn (on Dark, the program's own drawings and the few Breeze Dark files that
//   keep the light theme's text colour take Breeze Dark's, #eff0f1). Number badges look the same
//   in both. An unknown picture gives a null image.
// - TProgramImageLists builds every list of the table: an index the table leaves out holds an empty
//   (transparent) image, so Count() is one past the highest index named. A list declared with the
//   pictures of another list has the same indexes and meanings at its own size.
//   Made without a text colour, the lists show the pictures of ApplicationImageTheme() and follow
//   it: when the application palette changes to one of the other theme (a skin change), every
//   list is drawn again in that theme, each emitting Changed once, so actions and buttons showing
//   its images refresh. Made with a text colour, they keep that colour. SetTheme draws them in a
//   theme at once.
#include "Platform/Ui/ImageList.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

struct TImageListInfo {
    QString Name;
    int Size = 16;
    QString SameAs; // empty: the list has rows of its own
    QString Purpose;
};

struct TImageEntry {
    QString List;
    int Index = 0;
    QString Picture; // a Breeze file ("actions/16/table.svg"), "ours:key.svg" or "number:N"
    QString Meaning;
};

struct TImageTable {
    std::vector<TImageListInfo> Lists;
    std::vector<TImageEntry> Entries;

    const TImageListInfo* List(const QString& name) const;
    // The rows that give the list its pictures (those of its SameAs list when it has one).
    std::vector<TImageEntry> EntriesOf(const QString& list) const;
};

TImageTable ParseImageTable(const QString& text);
const TImageTable& ProgramImageTable();

enum class TImageTheme { Light, Dark };

TImageTheme ImageThemeFor(const QColor& ground);
TImageTheme ApplicationImageTheme();

QImage RenderProgramPicture(const QString& picture, int size, const QColor& textColor = {});
QImage RenderProgramPicture(const QString& picture, int size, TImageTheme theme);

class TProgramImageLists : public QObject {
    Q_OBJECT
public:
    explicit TProgramImageLists(QObject* parent = nullptr, const QColor& textColor = {});
    ~TProgramImageLists() override;

    // Owned (children of this object).
    TImageList* ImLAll = nullptr;
    TImageList* ImLAll2 = nullptr;
    TImageList* ImgPin = nullptr;
    TImageList* ImgApp = nullptr;
    TImageList* ImageListSyntEdit = nullptr;
    TImageList* ImLAutoComp = nullptr;
    TImageList* ImLNumber = nullptr;
    TImageList* cxImageList1 = nullptr;
    TImageList* ImageList1 = nullptr;

    // The list of that name, or null.
    TImageList* ByName(const QString& name) const;
    QStringList Names() const;

    TImageTheme Theme() const { return FTheme; }
    void SetTheme(TImageTheme theme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();

    std::map<QString, TImageList*> FByName;
    QColor FTextColor;
    TImageTheme FTheme = TImageTheme::Light;
};
