#pragma once
// How the dataset layer's enumerations print in test names and failure messages: as their names,
// so that names stay the same from run to run.
#include "Platform/Data/FieldTypes.h"
#include "Platform/Data/MemTable.h"

#include <ostream>

inline void PrintTo(TDataPacketFormat f, std::ostream* os) {
    *os << (f == TDataPacketFormat::dfBinary ? "Binary" : "Xml");
}
inline void PrintTo(TFieldType t, std::ostream* os) {
    *os << FieldTypeMemberName(t).toStdString();
}
