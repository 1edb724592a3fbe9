/*
 * Keeps an ordered list of column definitions whose names are unique without regard to case when
 * added, and looks them up by linear search.
 */
#include "Platform/Data/FieldDefs.h"

#include "Platform/Data/DataError.h"

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
    if (name.isEmpty())
        throw EDatabaseError(QStringLiteral("Field name missing"));
    if (IndexOf(name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    // Both checks come first, so a refused name leaves the list unchanged. The reference returned
    // points into the vector: another Add may reallocate it and leave the reference dangling.
    FItems.push_back(def);
    return FItems.back();
}

int TFieldDefs::IndexOf(const QString& name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(const QString& name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[size_t(i)];
}
