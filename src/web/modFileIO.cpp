#include "web/modFileIO.h"

#include "core/Trap.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/VbError.h"
#include "web/frmExportOption.h"
#include "web/frmImportWizard.h"

#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QSaveFile>

bool gbLinksImported = false;

namespace {

const QString kModule = QStringLiteral("modFileIO");

// The folder the Save dialog left, where the next one opens.
QString g_lastExportFolder;

// Restores the default pointer however the export ends.
struct PointerGuard {
    explicit PointerGuard(int pointer) { vb::Screen::setMousePointer(pointer); }
    ~PointerGuard() { vb::Screen::setMousePointer(vb::vbDefault); }
};

// The page goes to a temporary file beside the chosen one, which it then
// replaces: a failure leaves the earlier file as it was, never half a page.
void writePage(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw vb::VbError(vb::err::PathFileAccess,
            QStringLiteral("Path/File access error: %1 (%2)").arg(QDir::toNativeSeparators(path), f.errorString()));
    if (f.write(bytes) != bytes.size()) {
        const QString why = f.errorString();
        f.cancelWriting();
        throw vb::VbError(vb::err::DeviceIO, QStringLiteral("Device I/O error: %1 (%2)").arg(QDir::toNativeSeparators(path), why));
    }
    if (!f.commit())
        throw vb::VbError(vb::err::PathFileAccess,
            QStringLiteral("Path/File access error: %1 (%2)").arg(QDir::toNativeSeparators(path), f.errorString()));
}

// Stamps the exported rows, all in one transaction: either every link
// written on the page carries the date or none does. The stored stamping
// query picks the rows the link view gave (the site's Active links, or
// those of them never exported); no window events run between the reading
// and the stamping, so the two see the same rows. A database without that
// query is stamped row by row through the link view, opened again.
void stampExported(const dao::QueryDef &viewQuery, const QString &site, bool includeAll)
{
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    const bool byQuery = gDB.queryNames().contains(QStringLiteral("qryStampExported"));
    gWorkspace.BeginTrans();
    try {
        if (byQuery) {
            dao::QueryDef stamp = gDB.QueryDefs(QStringLiteral("qryStampExported"));
            stamp.Parameters(QStringLiteral("Today")).setValue(today);
            stamp.Parameters(QStringLiteral("Site")).setValue(site);
            stamp.Parameters(QStringLiteral("IncludeAll")).setValue(includeAll);
            stamp.Execute();
            stamp.Close();
        } else {
            dao::Recordset cursor = viewQuery.OpenRecordset(dao::dbOpenDynaset);
            const dao::FieldValue status = cursor.Fields(QStringLiteral("Status"));
            for (; !cursor.Eof(); cursor.MoveNext()) {
                const vb::Variant s = status.Value();
                if (vb::IsNull(s) || s.toInt() != linkspage::kActive)
                    continue;
                cursor.Edit();
                cursor.setValue(QStringLiteral("Exported"), today);
                cursor.Update();
            }
            cursor.Close();
        }
        gWorkspace.CommitTrans();
    } catch (...) {
        core::ignoreErrors([] { gWorkspace.Rollback(); });
        throw;
    }
}

} // namespace

QVector<linkspage::Row> ReadExportRows(dao::Recordset &rs)
{
    QVector<linkspage::Row> rows;
    if (rs.RecordCount() == 0)
        return rows;
    const dao::FieldValue status = rs.Fields(QStringLiteral("Status"));
    const dao::FieldValue title = rs.Fields(QStringLiteral("Title"));
    const dao::FieldValue home = rs.Fields(QStringLiteral("HomePage"));
    const dao::FieldValue description = rs.Fields(QStringLiteral("Description"));
    const dao::FieldValue category = rs.Fields(QStringLiteral("LinkCategory"));
    rows.reserve(rs.RecordCount());
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        linkspage::Row r;
        const vb::Variant s = status.Value();
        r.status = vb::IsNull(s) ? -1 : s.toInt();
        r.title = vb::NzText(title.Value());
        r.homePage = vb::NzText(home.Value());
        r.description = vb::NzText(description.Value());
        r.category = vb::NzText(category.Value());
        rows.push_back(std::move(r));
    }
    return rows;
}

bool ImportLinks(QWidget *owner)
{
    core::Trap trap(kModule, QStringLiteral("ImportLinks"));
    gbLinksImported = false;
    trap(1, [&] {
        frmImportWizard wizard(owner);
        vb::dialogs().runModal(wizard);
    });
    if (trap.leaving())
        return false;
    return gbLinksImported;
}

QString ExportLink()
{
    core::Trap trap(kModule, QStringLiteral("ExportLink"));
    QString path;
    trap(1, [&] {
        vb::FileDialogRequest r;
        r.title = QStringLiteral("Save HTML Document");
        r.filter = QStringLiteral("HTML Documents|*.htm;*.html");
        r.fileName = QStringLiteral("MyLinks.htm");
        r.initialDir = g_lastExportFolder.isEmpty() ? QDir::currentPath() : g_lastExportFolder;
        const std::optional<QString> chosen = vb::dialogs().saveFile(r);
        if (!chosen || chosen->isEmpty())
            return; // cancelled: a quiet end
        path = *chosen;
        g_lastExportFolder = QFileInfo(path).absolutePath();
    });
    if (trap.leaving())
        return {};
    return path;
}

QString BuildTOC(dao::Recordset &rs)
{
    core::Trap trap(kModule, QStringLiteral("BuildTOC"));
    QVector<linkspage::Row> rows;
    trap(1, [&] { rows = ReadExportRows(rs); });
    if (trap.leaving())
        return {};
    return linkspage::TocText(rows);
}

bool ExportLinks(const QString &site)
{
    core::Trap trap(kModule, QStringLiteral("ExportLinks"));

    bool cancelled = true;
    bool includeAll = false;
    trap(1, [&] {
        frmExportOption options(vb::dialogParent());
        vb::dialogs().runModal(options);
        cancelled = options.optExport[2]->isChecked();
        includeAll = options.optExport[1]->isChecked();
    });
    if (trap.leaving() || cancelled)
        return false;

    QString path;
    trap(2, [&] { path = ExportLink(); });
    if (trap.leaving() || path.isEmpty())
        return false;

    // The rows are read before anything touches the chosen file: with
    // nothing to write, the file stays as it was. They are read once, in
    // order: a forward-only walk is one statement over the file.
    dao::QueryDef query;
    dao::Recordset view;
    QVector<linkspage::Row> rows;
    trap(3, [&] {
        query = gDB.QueryDefs(QStringLiteral("qryLinkListView"));
        query.Parameters(QStringLiteral("Site")).setValue(site);
        query.Parameters(QStringLiteral("IncludeAll")).setValue(includeAll);
        view = query.OpenRecordset(dao::dbOpenForwardOnly);
        rows = ReadExportRows(view);
    });
    auto closeAll = [&] {
        core::ignoreErrors([&] {
            if (view.isOpen())
                view.Close();
        });
        core::ignoreErrors([&] { query.Close(); });
    };
    if (trap.leaving()) {
        closeAll();
        return false;
    }
    if (linkspage::ActiveCount(rows) == 0) {
        closeAll();
        vb::MsgBox(QStringLiteral("There no links to export."), vb::vbInformation);
        return true;
    }

    bool written = false;
    {
        PointerGuard hourglass(vb::vbHourglass);
        trap(5, [&] {
            writePage(path, linkspage::PageBytes(site, rows));
            written = true;
        });
        // Only a page in place is recorded as exported.
        if (written && !trap.leaving())
            trap(6, [&] { stampExported(query, site, includeAll); });
    }
    closeAll();
    if (trap.leaving())
        return false;

    if (written) {
        const int answer = vb::MsgBox(QStringLiteral("The HTML Document \"") + path + QStringLiteral("\" was created.\r\n")
                + QStringLiteral("Do you wish to preview this document now?"),
            vb::vbYesNo + vb::vbQuestion);
        if (answer == vb::vbYes)
            OpenWebBrowser(path);
    }
    return true;
}
