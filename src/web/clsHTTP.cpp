/*
 * Runs a link test over a queue of partner links and writes each outcome back to its row.
 * CheckLinks opens the queue, remembers the titles by position and hands the positions one after
 * another to testLink, which reloads the site's settings through SiteID, has two pages checked and
 * stores the result. The answer of testLink decides whether the loop goes on, stops, or stops
 * without the closing stop message. The rule results, the held site values and the queue recordset
 * are shared between these methods, so their order matters. Writes are grouped, and the group is
 * committed when the run ends.
 */
#include "web/clsHTTP.h"

#include "core/Trap.h"
#include "core/clsDAO.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "mainwindow/frmMain.h"
#include "platform/runtime/App.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Variant.h"
#include "platform/runtime/VbError.h"
#include "platform/system/Sound.h"
#include "web/ClearResults.h"
#include "web/clsHTTPEngine.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

const QString kModule = QStringLiteral("clsHTTP");

// The check lives in a function-local static, so it is built on first use and shared by every
// clsHTTP. It starts out empty, and an empty function makes testLink ask EnsureInternetConnection
// instead.
std::function<bool()> &connectionCheck()
{
    static std::function<bool()> check;
    return check;
}

// A text field that holds nothing reads as the empty text.
QString text(const dao::Recordset &rs, const QString &field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() ? QString() : vb::CStr(v);
}

bool flag(const dao::Recordset &rs, const QString &field)
{
    const vb::Variant v = rs.value(field);
    return !v.isNull() && vb::CBool(v);
}

QString stamp(const QDateTime &now)
{
    return vb::FormatDate(now, QStringLiteral("Long Date")) + QStringLiteral(" at ")
           + vb::FormatDate(now, QStringLiteral("Medium Time"));
}

bool isDeleted(const vb::VbError &e) { return e.number() == vb::err::RecordDeleted; }

// Results are written back as links are tested but made durable together
// at most this long after the first of them, also while the next page is
// fetched (which may take a minute): a crash loses no more than what the
// test finds again, other readers see the results as they come, and a link
// no longer costs a commit of its own.
constexpr int kResultsGroupMs = 250;

// However the run ends (also by an error thrown through it), no results
// stay in an open transaction.
struct CommitResultsAtEnd {
    ~CommitResultsAtEnd()
    {
        // Swallowed here because this destructor may run while an error is already passing
        // through, and a second throw would end the program.
        core::ignoreErrors([] {
            if (gDB.isOpen())
                gDB.commitGroup();
        });
    }
};

} // namespace

void clsHTTP::setConnectionCheck(std::function<bool()> check) { connectionCheck() = std::move(check); }

clsHTTP::clsHTTP() : m_log(std::make_unique<clsStatusLog>()), m_engine(std::make_unique<clsHTTPEngine>())
{
    core::Trap trap(kModule, QStringLiteral("Class_Initialize"));
    trap(1, [this] {
        m_dao = std::make_unique<clsDAO>();
        if (auto rs = m_dao->OpenTable(gDB, QStringLiteral("tblSites")))
            rsSiteLookup = *rs;
    });
    trap(2, [this] { HTTPPort = 80; });
}

clsHTTP::~clsHTTP()
{
    // Each recordset is closed under its own guard, so an error from the first does not keep the
    // second open.
    core::ignoreErrors([this] {
        if (rsTestLinks.isOpen())
            rsTestLinks.Close();
    });
    core::ignoreErrors([this] {
        if (rsSiteLookup.isOpen())
            rsSiteLookup.Close();
    });
}

void clsHTTP::setStatusLog(QPlainTextEdit *box)
{
    m_box = box;
    m_log->setStatusLog(box);
    m_engine->setStatusLog(box);
}

QPlainTextEdit *clsHTTP::StatusLog() const { return m_box.data(); }

void clsHTTP::setParent(frmMain *parent)
{
    core::ignoreErrors([&] { m_parent = parent; });
}

frmMain *clsHTTP::Parent() const { return static_cast<frmMain *>(m_parent.data()); }

clsHTTPEngine &clsHTTP::engine() { return *m_engine; }

// Copies the row of siteName into the public fields and returns its stored key. An empty result
// means that no site could be loaded; testLink ends the loop on it, and the fields may then still
// hold the previous site's values.
QString clsHTTP::SiteID(const QString &siteName)
{
    QString result;
    core::Trap trap(kModule, QStringLiteral("SiteID"));
    bool found = false;
    trap(1, [&] {
        // Sites added or changed since the last look are seen: the lookup
        // is read again every time.
        rsSiteLookup.Requery();
        found = m_dao->Search(rsSiteLookup, dao::Criterion::equals(QStringLiteral("SiteID"), siteName));
    });
    if (trap.leaving() || !found)
        return result;
    trap(2, [&] {
        HomePage = text(rsSiteLookup, QStringLiteral("HomePage"));
        LinkPage = text(rsSiteLookup, QStringLiteral("LinkPage"));
        ImageFile = text(rsSiteLookup, QStringLiteral("ImageFile"));
        IPAddress = text(rsSiteLookup, QStringLiteral("IPAddress"));
    });
    trap(3, [&] {
        const vb::Variant port = rsSiteLookup.value(QStringLiteral("HTTPPort"));
        HTTPPort = port.isNull() ? qint16(80) : vb::CInt(port);
    });
    trap(4, [&] { ProxyServer = text(rsSiteLookup, QStringLiteral("ProxyServer")); });
    trap(5, [&] {
        SiteRule[1] = flag(rsSiteLookup, QStringLiteral("TestForMyLinkAtRecipSite"));
        SiteRule[2] = flag(rsSiteLookup, QStringLiteral("TestForMyImageAtRecipSite"));
        SiteRule[3] = flag(rsSiteLookup, QStringLiteral("TestForRecipLinkAtMySite"));
        SiteRule[4] = flag(rsSiteLookup, QStringLiteral("TestForRecipImageAtMySite"));
    });
    trap(6, [&] { result = vb::CStr(rsSiteLookup.value(QStringLiteral("SiteID"))); });
    return result;
}

// Steps 1 to 6 prepare the run, testLink does steps 71 to 80 for each position and step 8 notes a
// stop. An empty queue skips the loop but still gets its closing lines from endSteps.
void clsHTTP::CheckLinks()
{
    // Declared first and so destroyed last: it commits after everything else in this method, on
    // the early return too.
    const CommitResultsAtEnd commitAtEnd;
    core::Trap trap = core::Trap::silent(kModule, QStringLiteral("CheckLinks"));
    trap(1, [this] {
        if (gSettings.ClearResultsLog == QLatin1String("Yes"))
            m_log->Clear();
    });
    trap(2, [this] {
        m_log->LogItem(QStringLiteral("BEGIN LINK TEST SESSION - ") + stamp(QDateTime::currentDateTime()), 0, false);
    });
    trap(3, [this] {
        // The queue in the grid's order. Its keys are the run's snapshot;
        // the rows behind them are read when each link's turn comes.
        if (rsTestLinks.isOpen())
            rsTestLinks.Close();
        dao::Recordset queue = gDB.QueryDefs(QStringLiteral("qryTestLinks")).OpenRecordset(dao::dbOpenDynaset);
        const QString field = SortFieldName();
        if (!field.isEmpty()) {
            // In DAO a sort order takes effect on a recordset opened from the sorted one, not on
            // that one itself, hence the second OpenRecordset.
            queue.setSort(field);
            rsTestLinks = queue.OpenRecordset(dao::dbOpenDynaset);
            queue.Close();
        } else {
            rsTestLinks = queue;
        }
        // The index in this list must equal the row's absolute position in rsTestLinks, because
        // testLink looks titles up by position. It is therefore filled from the sorted recordset.
        m_snapshotTitles.clear();
        if (rsTestLinks.RecordCount() > 0)
            for (rsTestLinks.MoveFirst(); !rsTestLinks.Eof(); rsTestLinks.MoveNext())
                m_snapshotTitles << text(rsTestLinks, QStringLiteral("Title"));
    });
    trap(4, [this] {
        m_engine->setParent(m_parent.data());
        m_engine->setLocalFile(vb::App::PathOf(QStringLiteral("$$$http.tmp")));
    });

    bool empty = false;
    trap(5, [&] {
        if (rsTestLinks.RecordCount() > 0)
            return;
        empty = true;
        const QString none = QStringLiteral("There are no links selected for testing.");
        m_log->LogItem(none, 1, true);
        vb::MsgBox(none, vb::vbInformation);
    });

    bool endRun = false;
    if (!empty && !trap.leaving()) {
        // Stopped before the first link: nothing is cleared that the run
        // would not test again.
        if (!gbStopRequested)
            trap(6, [this] {
                ClearResults([this] {
                    if (frmMain *main = Parent())
                        main->rebindLinkGrid();
                });
            });
        QString testSite;
        // Counted from the snapshot, so the number of turns stays fixed even if rows are deleted
        // while the run is on.
        const int count = int(m_snapshotTitles.size());
        for (int position = 0; position < count && !trap.leaving(); ++position) {
            if (gbStopRequested)
                break;
            const LinkEnd end = testLink(trap, testSite, position);
            if (end == LinkEnd::LeaveLoop)
                break;
            if (end == LinkEnd::EndRun) {
                endRun = true;
                break;
            }
        }
        if (!endRun)
            trap(8, [this] {
                // Covers a stop noticed in the loop above as well as one noticed inside testLink.
                // A run ended for want of a connection skips this step, having its own message.
                if (gbStopRequested)
                    m_log->LogItem(QStringLiteral("Stop button was pressed.  Process aborted."), 1, true);
            });
    }

    if (trap.answer() == 3)
        return; // the program is ending
    if (trap.leaving())
        core::ignoreErrors(
            [this] { m_log->LogItem(QStringLiteral("An error occured while checking links."), 1, true); });
    endSteps();
}

// Uses a trap of its own, since the one in CheckLinks may already be leaving. The connection is
// closed and the results are committed before the closing line is logged and the sound is played.
void clsHTTP::endSteps()
{
    core::Trap trap = core::Trap::silent(kModule, QStringLiteral("CheckLinks"));
    trap(9, [this] {
        m_engine->EndConnectToServer();
        if (gDB.isOpen())
            gDB.commitGroup();
    });
    trap(10, [this] {
        m_log->LogItem(QStringLiteral("END LINK TEST SESSION - ") + stamp(QDateTime::currentDateTime()), 0, false);
    });
    trap(11, [] {
        if (gSettings.PlaySoundComplete == QLatin1String("Yes") && QFileInfo(gSettings.SoundComplete).isFile())
            sys::PlaySound(gSettings.SoundComplete);
    });
}

// Tests the link at one position and tells CheckLinks how to go on. Next is also the answer for a
// link that is skipped, LeaveLoop ends the loop, and EndRun ends it without the stop message.
// testSite carries the current site from one link to the next.
clsHTTP::LinkEnd clsHTTP::testLink(core::Trap &trap, QString &testSite, int position)
{
    struct Partner {
        qint32 id = 0;
        QString site, title, homePage, linkPage, imageFile, ipAddress;
    } p;
    bool gone = false;
    bool queued = true;
    trap(71, [&] {
        rsTestLinks.setAbsolutePosition(position);
        // A deleted row is caught inside the step, so it becomes a skipped link and not an error
        // of the run. Other errors are passed on to the trap.
        try {
            p.id = vb::CLng(rsTestLinks.value(QStringLiteral("ID")));
            p.site = text(rsTestLinks, QStringLiteral("SiteName"));
            p.title = text(rsTestLinks, QStringLiteral("Title"));
            p.homePage = text(rsTestLinks, QStringLiteral("HomePage"));
            p.linkPage = text(rsTestLinks, QStringLiteral("LinkPage"));
            p.imageFile = text(rsTestLinks, QStringLiteral("ImageFile"));
            p.ipAddress = text(rsTestLinks, QStringLiteral("IPAddress"));
            queued = flag(rsTestLinks, QStringLiteral("TestQueue"));
        } catch (const vb::VbError &e) {
            if (!isDeleted(e))
                throw;
            gone = true;
        }
    });
    if (trap.leaving())
        return LinkEnd::LeaveLoop;
    // The row can no longer be read, so the title comes from the snapshot. Also used when the
    // deletion shows up only at the write in step 80.
    const auto skipDeleted = [&] {
        const QString title = m_snapshotTitles.value(position);
        m_log->LogItem(QStringLiteral("Skipped ") + (title.isEmpty() ? QStringLiteral("a link without a title") : title)
                           + QStringLiteral(": it was deleted during the test."),
                       2, true);
    };
    if (gone) {
        trap(72, skipDeleted);
        return LinkEnd::Next;
    }
    // Taken off the queue since the run began: the user no longer wants it
    // tested.
    if (!queued)
        return LinkEnd::Next;

    // Cleared for each link, or codes left by the previous one could go into this link's sum.
    m_rules = RuleResults();
    trap(73, [&] {
        // Every link reads its site afresh: its pages, port, proxy and
        // rules are those of its own site row as it is now.
        const bool changed = p.site != testSite;
        // The comparison has to come before this assignment. With links of sites A, A and B, the
        // site is logged at the first and the third.
        testSite = SiteID(p.site);
        m_engine->HTTPPort = HTTPPort;
        m_engine->ProxyServer = ProxyServer;
        if (changed)
            m_log->LogItem(QStringLiteral("Current site: ") + testSite, 1, true);
    });
    if (trap.leaving())
        return LinkEnd::LeaveLoop;
    if (testSite.isEmpty()) {
        const QString msg =
            QStringLiteral("Could not locate information for site ") + p.site + QStringLiteral(".  Process aborted.");
        trap(74, [&] {
            vb::MsgBox(msg, vb::vbExclamation);
            m_log->LogItem(msg, 2, true);
        });
        return LinkEnd::LeaveLoop;
    }
    trap(75, [&] {
        frmMain *main = Parent();
        if (!main)
            vb::raise(vb::err::ObjectNotSet, QStringLiteral("Object variable not set"), kModule);
        main->HighLightLink(testSite, p.id);
    });
    if (trap.leaving())
        return LinkEnd::LeaveLoop;

    bool online = true;
    trap(76, [&] { online = connectionCheck() ? connectionCheck()() : EnsureInternetConnection(); });
    if (!online) {
        trap(77, [&] {
            vb::MsgBox(QStringLiteral("Could not establish a connected to the Internet."), vb::vbExclamation);
            m_log->LogItem(QStringLiteral("Could not establish a connection to the Internet.  Process aborted."), 1,
                           true);
        });
        return LinkEnd::EndRun;
    }

    CheckEnd end = CheckEnd::Done;
    trap(78, [&] {
        // The partner's links page is checked with the site's own home page, address and image,
        // under rules 1 and 2. Step 79 swaps the two sides for rules 3 and 4, and both checks are
        // given the same m_rules.
        LinksPageCheck partner{1, SiteRule[1], SiteRule[2], p.linkPage, IPAddress, ImageFile, testSite, p.title};
        end = RunLinksPageCheck(partner, HomePage, *m_engine, *m_log, m_rules);
    });
    if (trap.leaving())
        return LinkEnd::LeaveLoop;
    if (end == CheckEnd::Done)
        trap(79, [&] {
            LinksPageCheck own{3, SiteRule[3], SiteRule[4], LinkPage, p.ipAddress, p.imageFile, testSite, p.title};
            end = RunLinksPageCheck(own, p.homePage, *m_engine, *m_log, m_rules);
        });
    if (trap.leaving() || end == CheckEnd::Stop)
        return LinkEnd::LeaveLoop;
    // Pressed while the last page of the link was being searched: the
    // link under test is not written.
    if (gbStopRequested)
        return LinkEnd::LeaveLoop;

    trap(80, [&] {
        m_engine->EndConnectToServer();
        const bool passed = m_rules.RulePassed[1] && m_rules.RulePassed[2] && m_rules.RulePassed[3]
                            && m_rules.RulePassed[4];
        // A failed link keeps the sum of its four codes as its result. A status of 2 becomes 3
        // when that sum is above 3: a sum of 3 leaves it alone, a sum of 4 changes it. Other
        // statuses, and an empty one, stay as they are.
        const int sum = m_rules.RuleCode[1] + m_rules.RuleCode[2] + m_rules.RuleCode[3] + m_rules.RuleCode[4];
        try {
            gDB.groupedWrite([&] {
                rsTestLinks.setAbsolutePosition(position);
                // The status as it is now: the user may have changed it while
                // the pages were fetched.
                const vb::Variant status = rsTestLinks.value(QStringLiteral("Status"));
                rsTestLinks.Edit();
                if (passed) {
                    rsTestLinks.setValue(QStringLiteral("Status"), 2);
                    rsTestLinks.setValue(QStringLiteral("Results"), 1);
                    rsTestLinks.setValue(QStringLiteral("LastSuccessfulTest"), QDateTime::currentDateTime());
                } else {
                    rsTestLinks.setValue(QStringLiteral("Results"), sum);
                    if (sum > 3 && !status.isNull() && vb::CInt(status) == 2)
                        rsTestLinks.setValue(QStringLiteral("Status"), 3);
                }
                // Taken off the queue whether it passed or failed. A link whose test was broken
                // off does not get here and stays queued for another run.
                rsTestLinks.setValue(QStringLiteral("TestQueue"), false);
                rsTestLinks.Update();
            }, kResultsGroupMs);
        } catch (const vb::VbError &e) {
            if (!isDeleted(e))
                throw;
            // Drops the edit begun above, so the recordset is not left in edit mode for the next
            // link.
            core::ignoreErrors([this] { rsTestLinks.CancelUpdate(); });
            skipDeleted();
        }
    });
    return trap.leaving() ? LinkEnd::LeaveLoop : LinkEnd::Next;
}
