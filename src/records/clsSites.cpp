#include "records/clsSites.h"

#include "core/Trap.h"
#include "platform/runtime/VbError.h"
#include "records/PropertySheet.h"
#include "records/Records.h"
#include "records/SheetFactory.h"
#include "records/SheetWatch.h"

#include <QWidget>

using namespace records::detail;

clsSites::clsSites(QWidget *owner, SheetFactory *sheets, QObject *parent)
    : QObject(parent), m_owner(owner), m_sheets(sheets)
{
}

void clsSites::SiteProperties(QString &sSite)
{
    core::Trap trap(QStringLiteral("clsSites"), QStringLiteral("SiteProperties"));
    OwnerLock owner(m_owner);
    QString last;
    int addedSeen = 0;

    trap(1, [&] { owner.lock(); });
    trap(2, [&] { last = sSite; });
    trap(3, [&] {
        PropertySheet *sheet = m_sheets ? m_sheets->createSheet() : nullptr;
        if (!sheet)
            vb::raise(vb::err::ObjectNotSet);
        sheet->Load(m_owner);
    });

    bool done = false;
    while (!done && !trap.leaving()) {
        QWidget *sheet = nullptr;
        trap(4, [&] {
            sheet = loadedSheet(sheetName());
            if (!sheet) {
                done = true; // unloaded: the key box no longer counts
                return;
            }
            const QString t = keyTextOf(sheet, keyBoxName());
            if (!t.isEmpty() && sSite != NewSiteID()) {
                // Only a save that added a row is a new site; a save that
                // changed a stored site (one the sheet moved to while it was
                // creating a site) selects that site instead.
                const int added = recordsAddedBy(sheet);
                if (added > addedSeen) {
                    addedSeen = added;
                    last = sSite;
                    Q_EMIT NewRecord(sSite);
                }
                if (t != last) {
                    last = t;
                    Q_EMIT RecordChanged(t);
                }
            }
            if (!sheet->isVisible())
                done = true;
        });
        if (!done && !trap.leaving())
            waitOnSheet(loadedSheet(sheetName()));
    }

    closeLeftoverSheet(sheetName());
    trap(5, [&] { owner.release(); });
}
