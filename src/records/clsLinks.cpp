#include "records/clsLinks.h"

#include "core/Trap.h"
#include "platform/runtime/VbError.h"
#include "platform/runtime/Variant.h"
#include "records/PropertySheet.h"
#include "records/Records.h"
#include "records/SheetFactory.h"
#include "records/SheetWatch.h"

#include <QWidget>

using namespace records::detail;

clsLinks::clsLinks(QWidget *owner, SheetFactory *sheets, QObject *parent)
    : QObject(parent), m_owner(owner), m_sheets(sheets)
{
}

void clsLinks::LinkProperties(qint32 &lLink)
{
    core::Trap trap(QStringLiteral("clsLinks"), QStringLiteral("LinkProperties"));
    OwnerLock owner(m_owner);
    qint32 last = kNewLinkID;
    int addedSeen = 0;

    trap(1, [&] { owner.lock(); });
    trap(2, [&] { last = lLink; });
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
            // The key box keeps "-1" after a new link is saved, so a new
            // link is known by the save that added it. That save is
            // reported also when the same pass finds the sheet moved on
            // (Next or Prev answered Yes), so the owner never misses it.
            const int added = recordsAddedBy(sheet);
            if (added > addedSeen && lLink != kNewLinkID) {
                addedSeen = added;
                last = lLink;
                Q_EMIT NewRecord();
            }
            const QString t = keyTextOf(sheet, keyBoxName());
            if (!t.isEmpty()) {
                const qint32 v = vb::CLng(t);
                if (v != kNewLinkID && v != last) {
                    last = v;
                    Q_EMIT RecordChanged(v);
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
