#pragma once
// The result-set module a data-access test works through: made by the connection module on first
// use, as a result page has it made, and freed as a page frees it (BeforeDestruction first, then
// the module). A fixture frees it in its TearDown, before the connection module goes.
#include "Project/Main/data-access/CustomConnectionMod.h"

#include <memory>

template <class TDsMod> class TModuleHolder {
public:
    TModuleHolder() = default;
    TModuleHolder(const TModuleHolder&) = delete;
    TModuleHolder& operator=(const TModuleHolder&) = delete;
    ~TModuleHolder() { Free(); }

    // The module; conn makes one when there is none.
    TDsMod& Get(TCustomConnectionMod& conn) {
        if (!FMod)
            FMod.reset(static_cast<TDsMod*>(conn.MakeDatsetMod(nullptr, 0)));
        return *FMod;
    }
    // Frees the module as its page does; the next Get makes a fresh one.
    void Free() {
        if (FMod) {
            FMod->BeforeDestruction();
            FMod.reset();
        }
    }
    // Frees the module without BeforeDestruction, as an owner that goes frees its children.
    void Drop() { FMod.reset(); }

private:
    std::unique_ptr<TDsMod> FMod;
};
