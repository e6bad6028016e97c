#include "web/ClearResults.h"

#include "core/Trap.h"
#include "core/modPairweave.h"
#include "platform/dao/Dao.h"

void ClearResults(const std::function<void()> &refreshGrid)
{
    core::Trap trap(QStringLiteral("modPairweave"), QStringLiteral("ClearResults"));
    dao::QueryDef query;
    bool open = false;
    bool cleared = false;
    trap(1, [&] { query = gDB.QueryDefs(QStringLiteral("qryClearResults")); });
    trap(2, [&] {
        gWorkspace.BeginTrans();
        open = true;
    });
    if (open)
        cleared = trap(3, [&] {
            query.Parameters(QStringLiteral("SiteID")).setValue(gsCurrentSite);
            query.Execute();
        });
    // Whatever the reporter answered, a clearing that failed half way is
    // never committed, and no transaction stays open while the run writes.
    if (open && cleared)
        open = !trap(4, [&] { gWorkspace.CommitTrans(); });
    if (open)
        core::ignoreErrors([] { gWorkspace.Rollback(); });
    core::ignoreErrors([&] { query.Close(); });
    trap(5, [&] {
        if (refreshGrid)
            refreshGrid();
    });
}
