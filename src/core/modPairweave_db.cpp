// The program-wide database objects and what is loaded from the database.
#include "core/clsDAO.h"
#include "core/modPairweave.h"
#include "core/Trap.h"
#include "platform/runtime/Variant.h"
#include "platform/runtime/VbError.h"

// Main creates the workspace in its step 4. ShutdownProgram closes the database before the
// workspace and then puts fresh objects in both.
dao::Workspace gWorkspace;
dao::Database gDB;

// Needs gDB open. Slots whose ID has no row keep their former values, and of two rows with the
// same ID the later wins.
void LoadMessageTypes()
{
    core::Trap trap(QStringLiteral("modPairweave"), QStringLiteral("LoadMessageTypes"));
    clsDAO objDAO;
    std::optional<dao::Recordset> rs;
    trap(1, [&] { rs = objDAO.OpenTable(gDB, QStringLiteral("tblMailType")); });
    if (trap.leaving() || !rs)
        return;
    bool any = false;
    trap(2, [&] {
        any = rs->RecordCount() > 0;
        if (any) {
            rs->MoveLast();
            rs->MoveFirst();
        }
    });
    int step = 3;
    while (any && !trap.leaving() && !rs->Eof()) {
        trap(step, [&] {
            const qint32 id = vb::CLng(rs->value(QStringLiteral("ID")));
            // Checked before indexing the nine-slot arrays: an ID of 0 or 9 is reported as an
            // error of this row.
            if (id < 1 || id > 8)
                vb::raise(vb::err::SubscriptOutOfRange);
            gsMessageTypes[size_t(id)] = vb::NzText(rs->value(QStringLiteral("MessageType")));
            const QVariant offer = rs->value(QStringLiteral("Offer"));
            gbOfferTypes[size_t(id)] = !vb::IsNull(offer) && vb::CBool(offer);
        });
        if (trap.leaving())
            break;
        // Outside the trapped step, so that a row that failed is passed over instead of being read
        // again.
        core::ignoreErrors([&] { rs->MoveNext(); });
        ++step;
    }
    core::ignoreErrors([&] { rs->Close(); });
}

