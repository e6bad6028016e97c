#pragma once

// Small sheets that follow the record-sheet pattern over the real database,
// standing in for the full site and link sheets: each shows two fields
// (required both) and a key box, and moves through its own recordset.

#include "core/clsDAO.h"
#include "platform/dao/Dao.h"
#include "records/PropertySheet.h"
#include "records/SheetFactory.h"

namespace vb {
class LineBox;
}

class StandInSites : public PropertySheet {
    Q_OBJECT
public:
    StandInSites();
    // The next sheet's load ends before it is shown.
    static inline bool failLoad = false;

    vb::LineBox *txtSiteName = nullptr;
    vb::LineBox *txtHomePage = nullptr;

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(bool &cancel) override;
    void Display() override;
    void ClearForNew() override;
    bool ValidateInput() override;
    void writeRecord(dao::Recordset &rs, core::Trap &trap) override;
    void recordStored(dao::Recordset &rs, core::Trap &trap) override;
    dao::Recordset *records() override { return rsSites.isOpen() ? &rsSites : nullptr; }

private:
    clsDAO objDAO;
    dao::Recordset rsSites;
};

class StandInLinks : public PropertySheet {
    Q_OBJECT
public:
    StandInLinks();

    vb::LineBox *txtTitle = nullptr;
    vb::LineBox *txtHomePage = nullptr;

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(bool &cancel) override;
    void Display() override;
    void ClearForNew() override;
    bool ValidateInput() override;
    void writeRecord(dao::Recordset &rs, core::Trap &trap) override;
    void recordStored(dao::Recordset &rs, core::Trap &trap) override;
    dao::Recordset *records() override { return rsLinks.isOpen() ? &rsLinks : nullptr; }

private:
    clsDAO objDAO;
    dao::QueryDef qdfLinkList;
    dao::Recordset rsLinks;
};

template <class Sheet>
class StandInFactory : public SheetFactory {
public:
    PropertySheet *createSheet() override { return new Sheet; }
};

// The texts the stand-ins show, as the real sheets do.
inline QString siteRequiredText()
{
    return PropertySheet::requiredFieldsText({QStringLiteral("Site Title"), QStringLiteral("Home Page URL")});
}
inline QString linkRequiredText()
{
    return PropertySheet::requiredFieldsText({QStringLiteral("Title"), QStringLiteral("Home Page URL")});
}
