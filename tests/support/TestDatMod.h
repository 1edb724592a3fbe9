#pragma once
// The data module as a pane or page sees it: it hands out the connection module the test made
// (none while Conn is null) and no data module of its own.
#include "Project/Main/data-access/DatMod.h"

class TTestDatMod : public IDatMod {
public:
    TCustomConnectionMod* Conn = nullptr; // Not owned.
    TDatMod* GetDatMod() override { return nullptr; }
    TCustomConnectionMod* GetConnectionMod() override { return Conn; }
};
