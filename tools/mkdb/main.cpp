// Writes the prepared databases into the program folder when they are
// missing. An existing database is the user's data and is never touched.

#include "platform/dao/Dao.h"
#include "platform/runtime/VbError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

// The password the program's default settings name.
const QString kConnect = QStringLiteral(";pwd=VazoZoda");

QString readSql(const QString &dir, const QString &name)
{
    QFile f(QDir(dir).filePath(name));
    // A missing or unreadable script surfaces as a VbError, which build() catches, so the
    // half-made database is dropped.
    if (!f.open(QIODevice::ReadOnly))
        throw vb::VbError(vb::err::FileNotFound, QStringLiteral("Cannot read %1").arg(f.fileName()));
    return QString::fromUtf8(f.readAll());
}

// Opens every stored query once so that a query the build wrote wrongly
// fails the build instead of the program.
void checkQueries(dao::Workspace &ws, dao::Database &db)
{
    for (const QString &name : db.queryNames()) {
        dao::QueryDef q = db.QueryDefs(name);
        if (q.isSelect()) {
            dao::Recordset rs = q.OpenRecordset();
            rs.Close();
        } else {
            // A query that is not a select has to run to be checked, so its changes are made
            // inside a transaction and rolled back. Without that, the seeded rows would ship
            // altered.
            ws.BeginTrans();
            q.Execute();
            ws.Rollback();
        }
        q.Close();
    }
}

bool build(const QString &sqlDir, const QString &target, const QStringList &schema, const QStringList &content)
{
    // Counts as success, so running the tool again over a finished folder still exits with 0.
    if (QFileInfo::exists(target)) {
        std::printf("pw_mkdb: %s exists, kept\n", qPrintable(QDir::toNativeSeparators(target)));
        return true;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    // All work happens under a name beside the target, such as Tips.mdb.new, so a run that stops
    // halfway never leaves a partial file that the exists check above would keep.
    const QString tmp = target + QStringLiteral(".new");
    // Clears what an interrupted run may have left, before a database is created under the same
    // name.
    QFile::remove(tmp);
    QFile::remove(tmp + QStringLiteral("-journal"));
    try {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database db = dao::DBEngine::CreateDatabase(ws, tmp, kConnect);
        for (const QString &s : schema)
            db.Execute(readSql(sqlDir, s));
        db.registerTableDesigns();
        for (const QString &s : content)
            db.Execute(readSql(sqlDir, s));
        checkQueries(ws, db);
        db.Close();
        ws.Close();
    } catch (const vb::VbError &e) {
        std::fprintf(stderr, "pw_mkdb: %s: error %d: %s\n", qPrintable(target), e.number(), qPrintable(e.description()));
        // The database and workspace objects were local to the try block, so they are already
        // destroyed here.
        QFile::remove(tmp);
        return false;
    }
    // QFile::rename does not overwrite, so a target that appeared in the meantime is kept and the
    // run fails.
    if (!QFile::rename(tmp, target)) {
        std::fprintf(stderr, "pw_mkdb: cannot move %s into place\n", qPrintable(tmp));
        QFile::remove(tmp);
        return false;
    }
    std::printf("pw_mkdb: wrote %s\n", qPrintable(QDir::toNativeSeparators(target)));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as the first argument.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: pw_mkdb <sql folder> <program folder>\n");
        return 2;
    }
    const QString sqlDir = args[1];
    const QDir program(args[2]);
    bool ok = build(sqlDir, program.filePath(QStringLiteral("Data/Tandrel.mdb")),
        {QStringLiteral("tandrel-schema.sql")},
        {QStringLiteral("tandrel-queries.sql"), QStringLiteral("tandrel-seed.sql")});
    // build() stands left of && so that it runs even when the first database failed; either
    // failure gives exit code 1.
    ok = build(sqlDir, program.filePath(QStringLiteral("Tips.mdb")), {QStringLiteral("tips-schema.sql")},
             {QStringLiteral("tips-seed.sql")})
        && ok;
    return ok ? 0 : 1;
}
