#pragma once
// The program's image lists, built from one table (Platform/Ui/images/ImageTable.tsv, compiled into
// the program) that says for every list its name and pixel size, and for every index the picture
// and what it stands for. Code names a picture by its index ("ImLAll image 17"); the table is where
// an index gets its meaning.
//
// - ParseImageTable reads the table's text; a malformed line raises EConvertError naming the line.
// - ProgramImageTable() is the table compiled into the program.
// - RenderProgramPicture draws one picture at size x size; the theme's text colour (#232629) is
//   replaced by textColor when that is valid, so monochrome pictures stay visible on dark skins.
//   An unknown picture gives a null image.
// - TProgramImageLists builds every list of the table: an index the table leaves out holds an empty
//   (transparent) image, so Count() is one past the highest index named. A list declared with the
//   pictures of another list has the same indexes and meanings at its own size.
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

QImage RenderProgramPicture(const QString& picture, int size, const QColor& textColor = {});

class TProgramImageLists : public QObject {
    Q_OBJECT
public:
    explicit TProgramImageLists(QObject* parent = nullptr, const QColor& textColor = {});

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

private:
    std::map<QString, TImageList*> FByName;
};
