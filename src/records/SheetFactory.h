#pragma once

class PropertySheet;

// How a record class gets its sheet. The real site and link sheets come
// with their own factory; tests give small stand-ins. The sheet returned is
// new and not yet loaded: the record class loads it (PropertySheet::Load),
// and it deletes itself when it is unloaded.
class SheetFactory {
public:
    virtual ~SheetFactory() = default;
    // nullptr when no sheet could be made.
    virtual PropertySheet *createSheet() = 0;
};
