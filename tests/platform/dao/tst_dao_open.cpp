// Opening, protecting, designing and maintaining database files.

#include "DaoTestUtil.h"
#include "fixtures/DaoFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace fixtures;

// Checks how the dao layer opens, describes, writes, compacts and repairs SQLCipher database
// files. Each test works through a workspace that init makes anew and cleanup closes, on a private
// copy of the prepared database or, where it just reads, on the program's own files opened
// read-only. Functions ending in _data supply rows that the function of the same base name
// fetches, with error 0 meaning that the call must succeed. Errors are compared as numbers caught
// by PW_ERROR_OF, and after a refusal most tests look again at the file or the table to see that
// nothing was changed. Some tests also run the sqlcipher client, so that locks, encryption and
// compaction are judged from outside the layer under test.
class TestDaoOpen : public QObject {
    Q_OBJECT

    dao::Workspace ws;

    // Opens for reading and writing, since the third argument of OpenDatabase is the read-only
    // flag. The database belongs to the shared workspace ws, so a test that does not close it
    // leaves that to cleanup.
    dao::Database open(const QString &path, const QString &connect = kConnect)
    {
        return ws.OpenDatabase(path, false, false, connect);
    }

    // Runs the command-line client on a file with the given script.
    static QPair<int, QString> cli(const QString &path, const QString &script)
    {
        // The client reads its script from standard input. Closing the write channel gives it end
        // of file, without which it would go on waiting for commands until the ten seconds are
        // over. Standard output and standard error are joined, output first, so a caller can
        // search for an error message without knowing which stream carried it.
        QProcess p;
        p.start(QStringLiteral("sqlcipher"), {path});
        p.write(script.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(10000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }

private slots:
    // Qt Test runs init and cleanup around every data row, not just around every function, and
    // cleanup also runs after a failed check. A test may therefore put another workspace in ws, as
    // transactions does, as long as an open one is there at the end.
    void init() { ws = dao::DBEngine::CreateWorkspace(); }
    void cleanup() { ws.Close(); }

    // The kind tells refusedOpens what to put on disk before the open. Both password rows use the
    // sound prepared file, so the connect string alone causes their refusal; the other rows use
    // the right connect string, so the file alone does.
    void refusedOpens_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("connect");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("error");
        QTest::newRow("missing file") << "missing" << kConnect << false << int(vb::err::DatabaseNotFound);
        QTest::newRow("missing file, read-only") << "missing" << kConnect << true << int(vb::err::DatabaseNotFound);
        QTest::newRow("wrong password") << "prepared" << ";pwd=vazozoda" << false << int(vb::err::WrongPassword);
        QTest::newRow("no password") << "prepared" << "" << false << int(dao::err::UnrecognizedFormat);
        QTest::newRow("text file") << "text" << kConnect << false << int(dao::err::UnrecognizedFormat);
        // A whole page of arbitrary bytes looks just like a page encrypted with another key, so
        // the answer is a wrong password. The text file is far shorter than a page and can be told
        // apart, hence its different error.
        QTest::newRow("page-sized junk") << "junk" << kConnect << false << int(vb::err::WrongPassword);
        QTest::newRow("empty file") << "empty" << kConnect << false << int(dao::err::UnrecognizedFormat);
        QTest::newRow("unencrypted database") << "plain" << kConnect << false << int(dao::err::UnrecognizedFormat);
        QTest::newRow("read-only file") << "readonly" << kConnect << false << int(dao::err::CannotOpenFile);
    }

    // Every refused open names its cause and leaves the disk as it was.
    void refusedOpens()
    {
        QFETCH(QString, kind);
        QFETCH(QString, connect);
        QFETCH(bool, readOnly);
        QFETCH(int, error);
        const QString dir = testsupport::freshDir(QStringLiteral("refused"));
        QString path = QDir(dir).filePath(QStringLiteral("Tandrel.mdb"));
        if (kind == QLatin1String("prepared") || kind == QLatin1String("readonly")) {
            // The copy must land in the folder that freshDir just made, under the same tag,
            // because the last check counts the files there and expects to find exactly one.
            path = copyPreparedMain(QStringLiteral("refused"));
        } else if (kind != QLatin1String("missing")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                f.write("This is a letter, not a database.\n");
            else if (kind == QLatin1String("junk"))
                f.write(QByteArray(4096, '\x5a'));
            f.close();
            if (kind == QLatin1String("plain")) {
                // CreateDatabase gets a path where nothing exists yet, beside the empty file
                // written above. QFile::rename does not overwrite, so that empty file has to be
                // removed before the new database can take its name.
                dao::Database p = dao::DBEngine::CreateDatabase(ws, path + QStringLiteral(".tmp"), QString());
                p.Close();
                QFile::remove(path);
                QFile::rename(path + QStringLiteral(".tmp"), path);
            }
        }
        if (kind == QLatin1String("readonly"))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // The state is recorded after the permissions are set and before the open is tried, so any
        // difference found later comes from the open. For the missing file the digest and the time
        // are simply the values for no file, and must come out the same twice.
        const bool existed = QFileInfo::exists(path);
        const QByteArray before = fileDigest(path);
        const QDateTime stamp = QFileInfo(path).lastModified();

        QCOMPARE(PW_ERROR_OF(ws.OpenDatabase(path, false, readOnly, connect)), error);

        QCOMPARE(QFileInfo::exists(path), existed);
        QCOMPARE(fileDigest(path), before);
        QCOMPARE(QFileInfo(path).lastModified(), stamp);
        // A rollback journal left behind would show that the open had begun to write before it
        // refused. The count that follows also catches scratch files with other names, and a
        // database created where none existed: it expects 0 files for the missing kind and 1 for
        // the rest.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), existed ? 1 : 0);
    }

    void readOnlyFileOpensForReading()
    {
        const QString path = copyPreparedMain(QStringLiteral("ro"));
        // The counterpart of the read-only row in refusedOpens: the same kind of file opens when
        // the caller asks for read-only. The refusal then moves to Edit, before any value is set.
        QFile::setPermissions(path, QFile::ReadOwner);
        dao::Database db = ws.OpenDatabase(path, false, true, kConnect);
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblMailType"));
        QCOMPARE(rs.RecordCount(), 8);
        QCOMPARE(PW_ERROR_OF(rs.Edit()), dao::err::CannotUpdateReadOnly);
    }

    // Opening while another program holds the file's write lock waits for
    // it, as every later statement does, instead of failing at once with
    // "database is locked".
    void openWaitsForAnotherWriter()
    {
        const QString path = copyPreparedMain(QStringLiteral("busy"));
        const QString held = QFileInfo(path).absolutePath() + QStringLiteral("/held");
        QProcess writer;
        writer.start(QStringLiteral("sqlcipher"), {path});
        // The client takes the exclusive lock first and then creates the marker file through its
        // shell command, so the marker appears only once the lock is held. It keeps the lock for
        // one more second and commits. The update sets SiteName to itself and so changes no data.
        writer.write(QStringLiteral("PRAGMA key = 'VazoZoda';\nBEGIN EXCLUSIVE;\n"
                                    "UPDATE tblSites SET SiteName = SiteName;\n"
                                    ".shell touch '%1'\n.shell sleep 1\nCOMMIT;\n").arg(held).toUtf8());
        writer.closeWriteChannel();
        // Without this wait the open could run before the client had its lock, and the test would
        // pass without any waiting having been tried.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(held), 10000);
        int number = 0;
        try {
            dao::Database db = open(path);
            dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblMailType"));
            QCOMPARE(rs.RecordCount(), 8);
        } catch (const vb::VbError &e) {
            // The error number is kept instead of failing here, so the client is first waited for
            // and does not outlive the test. A number of 0 afterwards means that the open and the
            // read both got through.
            number = e.number();
        }
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(number, 0);
    }

    // Nothing on disk is readable without the key.
    void fileIsEncrypted()
    {
        const QString path = copyPreparedMain(QStringLiteral("enc"));
        {
            // The inner block closes the database before the raw bytes are read, so the new row is
            // in the file by then.
            dao::Database db = open(path);
            addSiteWithLinks(db, QStringLiteral("SecretSiteName"));
            db.Close();
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        // Looks for a stored value, a table name and the header that starts an unencrypted SQLite
        // file. Finding none of them shows that content, schema and header are all encrypted.
        QVERIFY(!raw.contains("SecretSiteName"));
        QVERIFY(!raw.contains("tblSites"));
        QVERIFY(!raw.startsWith("SQLite format 3"));

        const auto without = cli(path, QStringLiteral("SELECT count(*) FROM tblSites;\n"));
        QVERIFY2(without.second.contains(QLatin1String("not a database")), qPrintable(without.second));
        // The same file read with the key must show the row. This proves that the name was really
        // stored, so its absence from the raw bytes means something.
        const auto with = cli(path, QStringLiteral("PRAGMA key = 'VazoZoda';\nSELECT SiteID FROM tblSites;\n"));
        QVERIFY2(with.second.contains(QLatin1String("SecretSiteName")), qPrintable(with.second));
    }

    // Lists the fields of each table completely, because preparedTables also compares their
    // number. A field added to the prepared database has to be added here too.
    void preparedTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("tblSites") << "tblSites"
            << QStringList{"SiteID", "SiteName", "SiteDescription", "HomePage", "IPAddress", "LinkPage", "ImageFile",
                   "FullName", "Email", "Sender", "SignatureBlock", "HostName", "MailPort", "ProxyServer", "HTTPPort",
                   "LinkHTML", "GraphicHTML", "SpecialText", "TestForMyLinkAtRecipSite", "TestForMyImageAtRecipSite",
                   "TestForRecipLinkAtMySite", "TestForRecipImageAtMySite", "EMessage1", "EMessage2", "EMessage3",
                   "EMessage4", "EMessage5", "EMessage6", "EMessage7", "EMessage8"};
        QTest::newRow("tblLinkList") << "tblLinkList"
            << QStringList{"ID", "SiteName", "Title", "Description", "HomePage", "IPAddress", "LinkPage", "ImageFile",
                   "FullName", "Email", "Offers", "Results", "LastSuccessfulTest", "EmailQueue", "TestQueue",
                   "Comments", "CategoryID", "Message", "Status", "Exported"};
        QTest::newRow("tblCategory") << "tblCategory" << QStringList{"ID", "Category", "SiteID"};
        QTest::newRow("tblMailMessages") << "tblMailMessages"
            << QStringList{"MessageID", "Type", "Template", "Subject", "Body", "AttachedFile", "LastModified"};
        QTest::newRow("tblMailType") << "tblMailType" << QStringList{"ID", "MessageType", "Offer"};
        QTest::newRow("tblTagList") << "tblTagList"
            << QStringList{"FieldTag", "Description", "TableMap", "FieldMap", "DisplayOrder"};
    }

    void preparedTables()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, fields);
        // Opens the program's own database instead of a copy, which is why it asks for read-only:
        // a test must not alter the file that other tests copy.
        dao::Database db = ws.OpenDatabase(
            QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), false, true, kConnect);
        const dao::TableDef td = db.TableDefs(table.toUpper()); // names ignore letter case
        for (const QString &f : fields)
            QVERIFY2(td.hasField(f.toLower()), qPrintable(f));
        // Together with the loop this makes the match exact: every listed field exists, and an
        // equal count leaves no room for an unlisted one.
        QCOMPARE(td.fieldCount(), fields.size());
    }

    // Size is a number of characters and is set for text fields; numbers, dates, yes/no and memo
    // fields report 0. The two IPAddress fields belong to different tables, and just the one in
    // tblSites is checked here.
    void preparedFieldDesigns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::newRow("SiteID") << "tblSites" << "SiteID" << int(dao::dbText) << 50;
        QTest::newRow("site IPAddress") << "tblSites" << "IPAddress" << int(dao::dbText) << 25;
        QTest::newRow("MailPort") << "tblSites" << "MailPort" << int(dao::dbInteger) << 0;
        QTest::newRow("EMessage8") << "tblSites" << "EMessage8" << int(dao::dbLong) << 0;
        QTest::newRow("rule 1") << "tblSites" << "TestForMyLinkAtRecipSite" << int(dao::dbBoolean) << 0;
        QTest::newRow("link Title") << "tblLinkList" << "Title" << int(dao::dbText) << 75;
        QTest::newRow("Comments") << "tblLinkList" << "Comments" << int(dao::dbMemo) << 0;
        QTest::newRow("LastSuccessfulTest") << "tblLinkList" << "LastSuccessfulTest" << int(dao::dbDate) << 0;
        QTest::newRow("Exported") << "tblLinkList" << "Exported" << int(dao::dbDate) << 0;
        QTest::newRow("Type") << "tblMailMessages" << "Type" << int(dao::dbInteger) << 0;
    }

    void preparedFieldDesigns()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(int, size);
        dao::Database db = open(copyPreparedMain(QStringLiteral("designs")));
        const dao::Field f = db.TableDefs(table).Fields(field);
        // The name is compared exactly, although lookups ignore letter case, so a design that
        // stored another spelling would fail here.
        QCOMPARE(f.Name(), field);
        QCOMPARE(f.Type(), type);
        QCOMPARE(f.Size(), size);
    }

    // An empty column list marks an action query, as with qryClearResults and qryCopySite.
    // Parameters are listed in the order in which the query declares them, since the lists are
    // compared in order.
    void preparedQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("qryLinkList") << "qryLinkList" << QStringList{"Site", "StatusLow", "StatusHigh"}
                                     << QStringList{"ID", "SiteName", "Title", "Status", "Message", "CategoryID"};
        QTest::newRow("qryCategories") << "qryCategories" << QStringList{"Site"} << QStringList{"ID", "Category"};
        QTest::newRow("qryMailMessages") << "qryMailMessages" << QStringList{"IDLow", "IDHigh"}
                                         << QStringList{"MessageID", "Type", "Template", "Subject", "Body", "AttachedFile", "LastModified"};
        QTest::newRow("qryTestLinks") << "qryTestLinks" << QStringList{}
                                      << QStringList{"ID", "SiteName", "Title", "HomePage", "LinkPage", "ImageFile",
                                             "IPAddress", "Status", "Results", "LastSuccessfulTest", "TestQueue",
                                             "EmailQueue", "Description", "FullName", "Email", "Offers", "CategoryID"};
        QTest::newRow("qryLinkListView") << "qryLinkListView" << QStringList{"Site", "IncludeAll"}
                                         << QStringList{"Status", "Title", "HomePage", "Description", "LinkCategory", "Exported"};
        QTest::newRow("qrySendEmail") << "qrySendEmail" << QStringList{}
                                      << QStringList{"SiteName", "ID", "Email", "Title", "Message", "Offer", "Offers", "EmailQueue"};
        QTest::newRow("qryTagListUltrel") << "qryTagListUltrel" << QStringList{} << QStringList{"FieldTag", "Description"};
        QTest::newRow("qryClearResults") << "qryClearResults" << QStringList{"SiteID"} << QStringList{};
        QTest::newRow("qryCopySite") << "qryCopySite" << QStringList{"SiteID", "NewSiteID"} << QStringList{};
    }

    void preparedQueries()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, params);
        QFETCH(QStringList, columns);
        dao::Database db = open(copyPreparedMain(QStringLiteral("queries")));
        dao::QueryDef q = db.QueryDefs(query.toLower());
        QCOMPARE(q.parameterNames(), params);
        QCOMPARE(q.isSelect(), !columns.isEmpty());
        if (q.isSelect()) {
            dao::Recordset rs = q.OpenRecordset();
            // Asks that the listed columns are there, not that they are the only ones. For
            // example, qryTagListUltrel is listed with two columns, while preparedSeedRows also
            // reads DisplayOrder from it.
            for (const QString &c : columns)
                QVERIFY2(rs.fieldNames().contains(c, Qt::CaseInsensitive), qPrintable(c));
        }
    }

    void preparedSeedRows()
    {
        dao::Database db = open(copyPreparedMain(QStringLiteral("seed")));
        dao::Recordset types = db.OpenRecordset(QStringLiteral("tblMailType"));
        QCOMPARE(types.RecordCount(), 8);
        int offers = 0;
        // Finding ids 1 to 8 in a table of eight rows means that the ids have no gaps and no
        // strays. The sum of the Offer flags must lie strictly between 0 and 8, so both kinds of
        // mail type occur.
        for (int id = 1; id <= 8; ++id) {
            types.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), id));
            QVERIFY(!types.NoMatch());
            QVERIFY(!types.value(QStringLiteral("MessageType")).toString().isEmpty());
            offers += types.value(QStringLiteral("Offer")).toBool() ? 1 : 0;
        }
        QVERIFY(offers > 0 && offers < 8);

        dao::Recordset templates = db.OpenRecordset(QStringLiteral("tblMailMessages"));
        // The criterion is written in lower case while the stored template is DEFAULT, so this
        // also shows that text in a criterion matches without regard to letter case.
        templates.FindFirst(QStringLiteral("Template = \"default\""));
        QVERIFY(!templates.NoMatch());
        QCOMPARE(templates.value(QStringLiteral("Template")).toString(), QStringLiteral("DEFAULT"));

        // The picker's order is the explicit display order.
        dao::Recordset tags = db.QueryDefs(QStringLiteral("qryTagListUltrel")).OpenRecordset();
        QVERIFY(tags.RecordCount() >= 10);
        // Starting from -1 lets the first order be 0. As each order must be greater than the last,
        // duplicates fail as well as rows out of sequence.
        int last = -1;
        for (; !tags.Eof(); tags.MoveNext()) {
            const int order = tags.value(QStringLiteral("DisplayOrder")).toInt();
            QVERIFY(order > last);
            last = order;
            QVERIFY(tags.value(QStringLiteral("FieldTag")).toString().startsWith(QLatin1Char('[')));
        }

        dao::Database tips = ws.OpenDatabase(QDir(testsupport::programDir()).filePath(QStringLiteral("Tips.mdb")),
            false, true, kConnect);
        dao::Recordset rs = tips.OpenRecordset(QStringLiteral("tblTips"));
        QVERIFY(rs.RecordCount() >= 18);
        // The tips must be numbered 1, 2, 3 and so on in the order the table is read, without
        // gaps; a deleted or reordered tip fails at its position.
        for (int n = 1; !rs.Eof(); rs.MoveNext(), ++n) {
            QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), n);
            QVERIFY(!rs.value(QStringLiteral("Header")).toString().isEmpty());
        }
    }

    // The choices the stored queries make for their callers.
    void storedQueryBehaviour()
    {
        dao::Database db = open(copyPreparedMain(QStringLiteral("behaviour")));
        addSiteWithLinks(db, QStringLiteral("A"));
        addSiteWithLinks(db, QStringLiteral("B"));
        // Gives every link known values derived from its status. For statuses 0 to 5, EmailQueue
        // becomes 0, 1, 2, 0, 1, 2 and TestQueue 0, 1, 0, 1, 0, 1; the counts below follow from
        // these.
        db.Execute(QStringLiteral("UPDATE tblLinkList SET Results = 4, EmailQueue = Status % 3, TestQueue = Status % 2, Message = 1"));

        const auto countLinks = [&](const QString &site, int lo, int hi) {
            dao::QueryDef q = db.QueryDefs(QStringLiteral("qryLinkList"));
            q.Parameters(QStringLiteral("Site")).setValue(site);
            q.Parameters(QStringLiteral("StatusLow")).setValue(lo);
            q.Parameters(QStringLiteral("StatusHigh")).setValue(hi);
            return q.OpenRecordset().RecordCount();
        };
        // The counts fit links with statuses 0 to 5 and bounds that are themselves left out: -1 to
        // 4 gives 0, 1, 2 and 3, which is four links, -1 to 99 gives all six, and 1 to 3 gives
        // just status 2. The lower-case site name must find the same links.
        QCOMPARE(countLinks(QStringLiteral("a"), -1, 4), 4);
        QCOMPARE(countLinks(QStringLiteral("A"), -1, 99), 6);
        QCOMPARE(countLinks(QStringLiteral("A"), 1, 3), 1);

        dao::Recordset mail = db.QueryDefs(QStringLiteral("qrySendEmail")).OpenRecordset();
        QCOMPARE(mail.RecordCount(), 4); // statuses 1 and 4 of each site have EmailQueue 1
        for (; !mail.Eof(); mail.MoveNext()) {
            QCOMPARE(mail.value(QStringLiteral("EmailQueue")).toInt(), 1);
            // The update set Message to 1 for every link, so the Offer seen here is that of one
            // mail type and must be true in each row.
            QVERIFY(mail.value(QStringLiteral("Offer")).toBool());
        }

        dao::QueryDef clear = db.QueryDefs(QStringLiteral("qryClearResults"));
        clear.Parameters(QStringLiteral("SiteID")).setValue(QStringLiteral("a"));
        ws.BeginTrans();
        clear.Execute();
        ws.CommitTrans();
        // Site A has three links with TestQueue set, those with statuses 1, 3 and 5. The other
        // three, and all six of site B, must be left alone.
        QCOMPARE(clear.RecordsAffected(), 3);
        dao::Recordset links = db.OpenRecordset(QStringLiteral("tblLinkList"));
        for (; !links.Eof(); links.MoveNext()) {
            // Works out for each link whether the query should have reached it. Every Results was
            // 4 before, so a Null can come only from the query, and the comparison catches a link
            // cleared wrongly as well as one that was missed.
            const bool cleared = links.value(QStringLiteral("SiteName")).toString() == QLatin1String("A")
                && links.value(QStringLiteral("TestQueue")).toBool();
            QCOMPARE(vb::IsNull(links.value(QStringLiteral("Results"))), cleared);
        }

        dao::QueryDef copy = db.QueryDefs(QStringLiteral("qryCopySite"));
        copy.Parameters(QStringLiteral("SiteID")).setValue(QStringLiteral("A"));
        copy.Parameters(QStringLiteral("NewSiteID")).setValue(QStringLiteral("Copy of A"));
        copy.Execute();
        // One row is affected, the new site. The links of A are not copied along, so the count for
        // the new name is 0, while the other fields of the site, such as SiteName, do come across.
        QCOMPARE(copy.RecordsAffected(), 1);
        QCOMPARE(countLinks(QStringLiteral("Copy of A"), -1, 99), 0);
        dao::Recordset sites = db.OpenRecordset(QStringLiteral("tblSites"));
        sites.FindFirst(dao::Criterion::equals(QStringLiteral("SiteID"), QStringLiteral("Copy of A")));
        QVERIFY(!sites.NoMatch());
        QCOMPARE(sites.value(QStringLiteral("SiteName")).toString(), QStringLiteral("A title"));

        dao::Recordset cats = db.OpenRecordset(QStringLiteral("tblCategory"));
        // The names go in out of alphabetical order, so the sorted result below has to come from
        // the query and not from the order of entry.
        for (const char *name : {"zebra", "Apple", "mango"}) {
            cats.AddNew();
            cats.setValue(QStringLiteral("Category"), QString::fromLatin1(name));
            cats.setValue(QStringLiteral("SiteID"), QStringLiteral("A"));
            cats.Update();
        }
        dao::QueryDef qc = db.QueryDefs(QStringLiteral("qryCategories"));
        qc.Parameters(QStringLiteral("Site")).setValue(QStringLiteral("A"));
        QStringList order;
        for (dao::Recordset rs = qc.OpenRecordset(); !rs.Eof(); rs.MoveNext())
            order << rs.value(QStringLiteral("Category")).toString();
        QCOMPARE(order, (QStringList{"Apple", "mango", "zebra"}));

        dao::QueryDef view = db.QueryDefs(QStringLiteral("qryLinkListView"));
        view.Parameters(QStringLiteral("Site")).setValue(QStringLiteral("A"));
        // With IncludeAll false the query leaves out links that have an export date. None has one
        // yet, so all six show.
        view.Parameters(QStringLiteral("IncludeAll")).setValue(false);
        dao::Recordset v = view.OpenRecordset();
        QCOMPARE(v.RecordCount(), 6);
        v.Edit();
        v.setValue(QStringLiteral("Exported"), QStringLiteral("03/15/2024"));
        v.Update();
        // Giving the first link an export date takes it out of what the query selects, but the
        // open recordset is not asked to select again until Requery, after which five links
        // remain.
        v.Requery();
        QCOMPARE(v.RecordCount(), 5);
        // Both statements run inside the macro, so an error from either is caught; the number
        // expected is that of a column which cannot be written through this query, unlike Exported
        // above.
        QCOMPARE(PW_ERROR_OF(v.Edit(); v.setValue(QStringLiteral("LinkCategory"), QStringLiteral("x"))),
            dao::err::FieldNotUpdatable);
    }

    // Values sit right at the edges of each design: 50 and 51 characters for a size of 50, 32767
    // and 32768 for 16 bits, and 2147483648, one more than 32 bits can hold. A QVariant without a
    // value stands for Null.
    void tableDesignsAreEnforced_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("error");
        QTest::newRow("text at its size") << "SiteID" << QVariant(QString(50, QLatin1Char('x'))) << 0;
        QTest::newRow("text one too long") << "SiteID" << QVariant(QString(51, QLatin1Char('x'))) << int(vb::err::FieldTooSmall);
        QTest::newRow("16-bit top") << "MailPort" << QVariant(32767) << 0;
        QTest::newRow("16-bit above") << "MailPort" << QVariant(32768) << int(dao::err::NumericFieldOverflow);
        QTest::newRow("16-bit below") << "MailPort" << QVariant(-32769) << int(dao::err::NumericFieldOverflow);
        QTest::newRow("number as text") << "MailPort" << QVariant(QStringLiteral("2525")) << 0;
        QTest::newRow("not a number") << "MailPort" << QVariant(QStringLiteral("twenty")) << int(dao::err::ConversionError);
        QTest::newRow("32-bit above") << "EMessage1" << QVariant(qint64(1) << 31) << int(dao::err::NumericFieldOverflow);
        QTest::newRow("required Null") << "SiteID" << QVariant() << int(dao::err::NullNotAllowed);
    }

    // A refused value fails Update and stores nothing, not even a cut one.
    void tableDesignsAreEnforced()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, error);
        dao::Database db = open(copyPreparedMain(QStringLiteral("enforce")));
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblSites"));
        rs.AddNew();
        // SiteID is required, so it gets a valid value unless it is the field under test.
        // Otherwise every row would be refused for the missing SiteID, whatever its own value.
        if (field != QLatin1String("SiteID"))
            rs.setValue(QStringLiteral("SiteID"), QStringLiteral("S"));
        rs.setValue(field, value);
        // setValue stands outside the macro and so must accept even a bad value; the design is
        // checked when Update writes the row.
        QCOMPARE(PW_ERROR_OF(rs.Update()), error);
        dao::Recordset check = db.OpenRecordset(QStringLiteral("tblSites"));
        // The prepared tblSites holds no rows, so the count is 1 if the new row was stored and 0
        // if it was refused. The second recordset reads the table afresh, apart from the pending
        // row in rs.
        QCOMPARE(check.RecordCount(), error ? 0 : 1);
        if (!error)
            QCOMPARE(check.value(field).toString(), value.toString());
    }

    void storedActionsAreEnforced_data()
    {
        QTest::addColumn<QVariant>("newSiteId");
        QTest::addColumn<int>("error");
        QTest::newRow("name at its size") << QVariant(QString(50, QLatin1Char('n'))) << 0;
        QTest::newRow("name too long") << QVariant(QString(300, QLatin1Char('n'))) << int(vb::err::FieldTooSmall);
        QTest::newRow("no name") << QVariant() << int(dao::err::NullNotAllowed);
        // The existing site is called Source. The clash with SOURCE shows that the unique key
        // ignores letter case.
        QTest::newRow("name taken") << QVariant(QStringLiteral("SOURCE")) << int(vb::err::DuplicateKey);
    }

    // A stored action query writes by the same rules as a recordset, and a
    // refused one leaves nothing behind.
    void storedActionsAreEnforced()
    {
        QFETCH(QVariant, newSiteId);
        QFETCH(int, error);
        dao::Database db = open(copyPreparedMain(QStringLiteral("actions")));
        addSiteWithLinks(db, QStringLiteral("Source"));
        dao::QueryDef copy = db.QueryDefs(QStringLiteral("qryCopySite"));
        copy.Parameters(QStringLiteral("SiteID")).setValue(QStringLiteral("Source"));
        copy.Parameters(QStringLiteral("NewSiteID")).setValue(newSiteId);
        QCOMPARE(PW_ERROR_OF(copy.Execute()), error);
        dao::Recordset sites = db.OpenRecordset(QStringLiteral("tblSites"));
        QCOMPARE(sites.RecordCount(), error ? 1 : 2);
        if (!error) {
            // The copy is expected as the last row of the table. Comparing the whole name shows
            // that all 50 characters were stored.
            sites.MoveLast();
            QCOMPARE(sites.value(QStringLiteral("SiteID")), newSiteId);
        }
    }

    // Each row is an assignment put on the last link before the action runs. Title has a size of
    // 75, so 76 characters are one too many. In the final row the date is the same as in all the
    // other links, so the refusal can come only from Offers.
    void actionOverManyRowsChecksEachRow_data()
    {
        QTest::addColumn<QString>("lastRowSql");
        QTest::addColumn<int>("error");
        QTest::newRow("all rows fit") << "" << 0;
        QTest::newRow("title too long") << QStringLiteral("Title = '%1'").arg(QString(76, QLatin1Char('t'))) << int(vb::err::FieldTooSmall);
        QTest::newRow("date that is none") << "LastSuccessfulTest = 'soon'" << int(dao::err::ConversionError);
        QTest::newRow("same date, other field bad") << "LastSuccessfulTest = '2024-02-29T00:00:00', Offers = 'x'"
                                                    << int(dao::err::ConversionError);
    }

    // An action that writes many rows is refused when any one of them, the
    // last too, holds a value its design refuses, and then stamps none.
    void actionOverManyRowsChecksEachRow()
    {
        QFETCH(QString, lastRowSql);
        QFETCH(int, error);
        dao::Database db = open(copyPreparedMain(QStringLiteral("many")));
        addSiteWithLinks(db, QStringLiteral("M"));
        db.Execute(QStringLiteral("UPDATE tblLinkList SET Status = 2, LastSuccessfulTest = '2024-02-29T00:00:00'"));
        // Plain SQL through Execute is the way to get a bad value into the table, since a
        // recordset would refuse it. Choosing the highest ID puts it in the row that an action
        // reaches last when it goes by key.
        if (!lastRowSql.isEmpty())
            db.Execute(QStringLiteral("UPDATE tblLinkList SET %1 WHERE ID = (SELECT max(ID) FROM tblLinkList)").arg(lastRowSql));
        dao::QueryDef stamp = db.QueryDefs(QStringLiteral("qryStampExported"));
        stamp.Parameters(QStringLiteral("Today")).setValue(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        stamp.Parameters(QStringLiteral("Site")).setValue(QStringLiteral("M"));
        stamp.Parameters(QStringLiteral("IncludeAll")).setValue(true);
        // The action is there to set the export date, while the bad value sits in another field,
        // so the check has to cover the whole row it writes.
        QCOMPARE(PW_ERROR_OF(stamp.Execute()), error);
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblLinkList"));
        QCOMPARE(rs.RecordCount(), 6);
        int stamped = 0;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            stamped += !vb::IsNull(rs.value(QStringLiteral("Exported")));
        // Any number between 0 and 6 would mean that the action had stopped halfway and kept the
        // rows already stamped.
        QCOMPARE(stamped, error ? 0 : 6);
    }

    // Every accepted form means 29 February 2024. Day numbers count from 30 December 1899, so
    // 45351 is that day: 45292 is 1 January 2024, and 59 days later is 29 February. An empty date
    // is not taken as Null but refused, and so are bytes and a yes/no value, though they could be
    // read as a date or a number.
    void dateFieldsTakeOnlyDates_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("error");
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 5))) << 0;
        QTest::newRow("day") << QVariant(QDate(2024, 2, 29)) << 0;
        QTest::newRow("date text") << QVariant(QStringLiteral("02/29/2024")) << 0;
        QTest::newRow("day number") << QVariant(45351) << 0;
        QTest::newRow("empty date") << QVariant(QDateTime()) << int(dao::err::ConversionError);
        QTest::newRow("empty day") << QVariant(QDate()) << int(dao::err::ConversionError);
        QTest::newRow("words") << QVariant(QStringLiteral("next tuesday-ish")) << int(dao::err::ConversionError);
        QTest::newRow("bytes") << QVariant(QByteArray("2024-02-29")) << int(dao::err::ConversionError);
        QTest::newRow("yes/no") << QVariant(true) << int(dao::err::ConversionError);
    }

    void dateFieldsTakeOnlyDates()
    {
        QFETCH(QVariant, value);
        QFETCH(int, error);
        dao::Database db = open(copyPreparedMain(QStringLiteral("dates")));
        addSiteWithLinks(db, QStringLiteral("D"));
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblLinkList"));
        rs.Edit();
        rs.setValue(QStringLiteral("LastSuccessfulTest"), value);
        QCOMPARE(PW_ERROR_OF(rs.Update()), error);
        dao::Recordset check = db.OpenRecordset(QStringLiteral("tblLinkList"));
        const QVariant stored = check.value(QStringLiteral("LastSuccessfulTest"));
        // The field was Null before the edit, so Null afterwards means that the refused value left
        // no trace. On success just the day is compared, as one of the rows also carries a time.
        if (error)
            QVERIFY(vb::IsNull(stored));
        else
            QCOMPARE(stored.toDateTime().date(), QDate(2024, 2, 29));
    }

    // A field added to a design keeps its type, size and default in the file.
    void appendedFieldSurvivesReopen()
    {
        const QString path = copyPreparedMain(QStringLiteral("append"));
        {
            dao::Database db = open(path);
            dao::TableDef td = db.TableDefs(QStringLiteral("tblCategory"));
            dao::Field f = td.CreateField(QStringLiteral("Note"), dao::dbText, 10);
            f.setAllowZeroLength(true);
            td.AppendField(f);
            // Set after AppendField, so the change must reach the design already in the table, not
            // just the local object; the reopened file below shows whether it did. The inner
            // quotes make the default a text expression, whose value is none without quotes.
            f.setDefaultValue(QStringLiteral("\"none\""));
            // Field names ignore letter case, so NOTE clashes with Note even though its size
            // differs.
            dao::Field again = td.CreateField(QStringLiteral("NOTE"), dao::dbText, 5);
            QCOMPARE(PW_ERROR_OF(td.AppendField(again)), 3191);
            db.Close();
        }
        dao::Database db = open(path);
        const dao::Field f = db.TableDefs(QStringLiteral("tblcategory")).Fields(QStringLiteral("note"));
        QCOMPARE(f.Name(), QStringLiteral("Note"));
        QCOMPARE(f.Size(), 10);
        QVERIFY(f.AllowZeroLength());
        QCOMPARE(f.DefaultValue().toString(), QStringLiteral("none"));
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblCategory"));
        // Three rows try the reopened design: one without a Note takes the default, one with an
        // empty text is stored as empty and does not fall back to the default, and one with eleven
        // characters exceeds the size of 10.
        rs.AddNew();
        rs.setValue(QStringLiteral("Category"), QStringLiteral("c"));
        rs.Update();
        rs.AddNew();
        rs.setValue(QStringLiteral("Note"), QString());
        rs.Update();
        rs.AddNew();
        rs.setValue(QStringLiteral("Note"), QStringLiteral("elevenchars"));
        QCOMPARE(PW_ERROR_OF(rs.Update()), int(vb::err::FieldTooSmall));
        // Drops the refused row, so that the moves below go over the two stored rows.
        rs.CancelUpdate();
        rs.MoveFirst();
        QCOMPARE(rs.value(QStringLiteral("Note")).toString(), QStringLiteral("none"));
        rs.MoveNext();
        QCOMPARE(rs.value(QStringLiteral("Note")).toString(), QString());
        // Without AllowZeroLength an empty text is refused.
        dao::TableDef td = db.TableDefs(QStringLiteral("tblCategory"));
        dao::Field strict = td.CreateField(QStringLiteral("Strict"), dao::dbText, 5);
        td.AppendField(strict);
        dao::Recordset rs2 = db.OpenRecordset(QStringLiteral("tblCategory"));
        rs2.AddNew();
        rs2.setValue(QStringLiteral("Strict"), QString());
        QCOMPARE(PW_ERROR_OF(rs2.Update()), dao::err::ZeroLengthNotAllowed);
    }

    void transactions()
    {
        const QString path = copyPreparedMain(QStringLiteral("trans"));
        dao::Database db = open(path);
        addSiteWithLinks(db, QStringLiteral("Kept"));
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblSites"));
        // The transaction belongs to the workspace, while the edits go through a recordset of a
        // database opened in it. The recordset shows its own change at once and, after the
        // rollback, the old value again, without a Requery.
        ws.BeginTrans();
        rs.Edit();
        rs.setValue(QStringLiteral("SiteName"), QStringLiteral("changed"));
        rs.Update();
        QCOMPARE(rs.value(QStringLiteral("SiteName")).toString(), QStringLiteral("changed"));
        ws.Rollback();
        QCOMPARE(rs.value(QStringLiteral("SiteName")).toString(), QStringLiteral("Kept title"));
        // The rollback ended the transaction, so there is nothing left to commit, and this is an
        // error instead of a silent success.
        QCOMPARE(PW_ERROR_OF(ws.CommitTrans()), dao::err::NoTransaction);

        ws.BeginTrans();
        rs.Edit();
        rs.setValue(QStringLiteral("SiteName"), QStringLiteral("committed"));
        rs.Update();
        ws.CommitTrans();

        // Closing with a transaction open rolls it back.
        ws.BeginTrans();
        rs.Edit();
        rs.setValue(QStringLiteral("SiteName"), QStringLiteral("lost"));
        rs.Update();
        db.Close();
        // Closing the database also invalidates the recordsets opened from it. Both the old
        // recordset and the closed database must answer with an error.
        QCOMPARE(PW_ERROR_OF(rs.MoveFirst()), int(vb::err::ObjectInvalid));
        QCOMPARE(PW_ERROR_OF(db.OpenRecordset(QStringLiteral("tblSites"))), int(vb::err::ObjectInvalid));
        ws.Close();
        // A new workspace reads the file again, so the value found is what was stored: the
        // committed title, not the later one from the transaction that was open at the close.
        ws = dao::DBEngine::CreateWorkspace();
        dao::Database again = open(path);
        QCOMPARE(again.OpenRecordset(QStringLiteral("tblSites")).value(QStringLiteral("SiteName")).toString(),
            QStringLiteral("committed"));
    }

    void compactKeepsEverything()
    {
        const QString path = copyPreparedMain(QStringLiteral("compact"));
        qsizetype queries = 0;
        {
            dao::Database db = open(path);
            queries = db.queryNames().size();
            for (const QString &s : awkwardSiteNames())
                addSiteWithLinks(db, s);
            // Removes one of the six links of each site, which leaves five. It also makes gaps in
            // the keys, so that the last key given out can no longer be told from the number of
            // rows.
            db.Execute(QStringLiteral("DELETE FROM tblLinkList WHERE Status = 5"));
            // Kinds of schema objects the prepared database does not have.
            db.Execute(QStringLiteral("CREATE VIEW vwActive AS SELECT ID, Title FROM tblLinkList WHERE Status = 1"));
            db.Execute(QStringLiteral("CREATE TRIGGER trgTitle AFTER UPDATE OF Title ON tblLinkList "
                                      "BEGIN UPDATE tblLinkList SET Comments = 'renamed' WHERE ID = new.ID; END"));
            db.Execute(QStringLiteral("CREATE UNIQUE INDEX idxLinkHome ON tblLinkList (HomePage, ID)"));
            db.Close();
        }
        const QString out = QFileInfo(path).absolutePath() + QStringLiteral("/_Tandrel.mdb");
        // The target lies in the folder of the source and must not exist yet; the same call is
        // repeated further down to see it refused with DatabaseExists.
        dao::DBEngine::CompactDatabase(path, out, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), 0, kConnect);
        // Every table, index, view and trigger, with its text, the key
        // counters and every row come across, and the copy is sound.
        const auto dump = [](const QString &file) {
            QProcess cli;
            cli.start(QStringLiteral("sqlcipher"), {file});
            // Lists the schema, key counters, links, stored queries and the integrity check as
            // text. Each list is sorted, because compaction may store things in another order, and
            // the root page numbers in sqlite_master are left out because it may move them.
            cli.write("PRAGMA key = 'VazoZoda';\n"
                      "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name;\n"
                      "SELECT * FROM sqlite_sequence ORDER BY name;\n"
                      "SELECT * FROM tblLinkList ORDER BY ID;\n"
                      "SELECT * FROM pw_queries ORDER BY name;\n"
                      "PRAGMA integrity_check;\n");
            cli.closeWriteChannel();
            cli.waitForFinished(30000);
            return QString::fromUtf8(cli.readAllStandardOutput());
        };
        const QString before = dump(path), after = dump(out);
        // Makes sure that the dump of the source really holds the new trigger and view and ends
        // with a passed integrity check. Two empty or failed dumps would otherwise compare as
        // equal.
        QVERIFY(before.contains(QStringLiteral("trigger|trgTitle|tblLinkList|CREATE TRIGGER trgTitle")));
        QVERIFY(before.contains(QStringLiteral("view|vwActive|vwActive|CREATE VIEW vwActive")));
        QVERIFY(before.endsWith(QStringLiteral("\nok\n")));
        QCOMPARE(after, before);
        QCOMPARE(PW_ERROR_OF(dao::DBEngine::CompactDatabase(path, out, {}, 0, kConnect)), dao::err::DatabaseExists);
        QCOMPARE(PW_ERROR_OF(ws.OpenDatabase(out, false, false, QStringLiteral(";pwd=other"))), int(vb::err::WrongPassword));
        dao::Database db = open(out);
        QCOMPARE(db.OpenRecordset(QStringLiteral("tblSites")).RecordCount(), awkwardSiteNames().size());
        QCOMPARE(db.OpenRecordset(QStringLiteral("tblLinkList")).RecordCount(), awkwardSiteNames().size() * 5);
        QVERIFY(queries > 0);
        QCOMPARE(db.queryNames().size(), queries);
        QCOMPARE(db.TableDefs(QStringLiteral("tblSites")).Fields(QStringLiteral("SiteID")).Size(), 50);
        // Keys keep counting from where they were.
        dao::Recordset links = db.OpenRecordset(QStringLiteral("tblLinkList"));
        links.AddNew();
        links.Update();
        links.setBookmark(links.LastModified());
        // Six links were added per site, so the counter stands at six times the number of names
        // even though five times as many rows remain. With 4 names, keys 1 to 24 were used, 20
        // rows are left, and the next key must be 25.
        QCOMPARE(links.value(QStringLiteral("ID")).toInt(), awkwardSiteNames().size() * 6 + 1);
    }

    void repairReadsPastDamage_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("table");
        QTest::newRow("sound file") << "none" << "tblLinkList";
        QTest::newRow("one overflow page of a long row") << "overflow" << "tblLinkList";
        QTest::newRow("a page of rows of a table without indexes") << "rows" << "tblMailMessages";
    }

    // Every row that can be read comes back, also those after the damage;
    // the rows that cannot are counted per table.
    void repairReadsPastDamage()
    {
        QFETCH(QString, damage);
        QFETCH(QString, table);
        const QString path = copyPreparedMain(QStringLiteral("damage"));
        // The rows are numbered 1 to 3318. Those below 1110 are written before the part to be
        // damaged, so there are good rows on both sides of it.
        constexpr int kRows = 3318, kLong = 1110;
        const bool links = table == QLatin1String("tblLinkList");
        const QString keyField = links ? QStringLiteral("ID") : QStringLiteral("MessageID");
        // The file size just before and just after the middle part is written. The pages added in
        // between hold that part, so a position halfway between the two sizes falls inside it.
        qint64 from = 0, to = 0;
        {
            dao::Database db = open(path);
            db.Execute(QStringLiteral("DELETE FROM %1").arg(table));
            // Writes the rows first to last in a single statement, counting with a recursive
            // query. Mail messages get 300 random characters each, so that a moderate number of
            // rows fills many pages.
            const auto fill = [&](int first, int last) {
                db.Execute(links
                        ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                                         "INSERT INTO tblLinkList (ID, SiteName, Title) SELECT i, 'S', 'link ' || i FROM n")
                                         .arg(first).arg(last)
                        : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                                         "INSERT INTO tblMailMessages (MessageID, Template, Body) "
                                         "SELECT i, 'template ' || i, hex(randomblob(150)) FROM n")
                                         .arg(first).arg(last));
            };
            fill(1, kLong - 1);
            from = QFileInfo(path).size();
            if (links) {
                // 150000 random bytes in hexadecimal make a text of 300000 characters. It spreads
                // over a long chain of overflow pages that belong to this row alone, so damage at
                // the midpoint costs no other row.
                db.Execute(QStringLiteral("INSERT INTO tblLinkList (ID, SiteName, Title, Comments) "
                                          "VALUES (%1, 'S', 'long', hex(randomblob(150000)))").arg(kLong));
                to = QFileInfo(path).size();
                fill(kLong + 1, kRows);
            } else {
                // Writes rows 1110 to 1710, and the midpoint then falls on a page of ordinary
                // rows. The last batch goes on from 1711, so no number is used twice.
                fill(kLong, kLong + 600);
                to = QFileInfo(path).size();
                fill(kLong + 601, kRows);
            }
            db.Close();
        }
        const QByteArray before = fileDigest(path);
        if (damage != QLatin1String("none")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Eight changed bytes are enough to lose a whole page, since SQLCipher authenticates
            // each page and rejects it if any part differs. The file object ends with this block,
            // so the bytes are written before the next digest is taken.
            f.seek((from + to) / 2);
            f.write(QByteArray(8, '\x5a'));
        }
        const QByteArray damaged = fileDigest(path);
        QVector<dao::DBEngine::RepairLoss> losses;
        QString keptOriginal;
        const QString verdict = dao::DBEngine::RepairDatabase(path, kConnect, &losses, &keptOriginal);
        QCOMPARE(verdict.startsWith(QLatin1String("ok")), damage == QLatin1String("none"));

        dao::Database db = open(path);
        dao::Recordset rs = db.OpenRecordset(table);
        const int kept = rs.RecordCount();
        // The rows at both ends are there: the copy went on past the damage.
        for (int id : {1, kLong - 1, kLong + 700, kRows}) {
            rs.FindFirst(dao::Criterion::equals(keyField, id));
            QVERIFY2(!rs.NoMatch(), qPrintable(QString::number(id)));
        }
        QCOMPARE(db.OpenRecordset(QStringLiteral("tblMailType")).RecordCount(), 8);
        db.Close();
        if (damage == QLatin1String("none")) {
            QCOMPARE(kept, kRows);
            QVERIFY(losses.isEmpty());
            QCOMPARE(verdict, QStringLiteral("ok"));
        } else {
            QCOMPARE(losses.size(), 1);
            QCOMPARE(losses[0].table, table);
            QVERIFY(losses[0].rows >= 1);
            // The reported loss can be a lower bound, so kept and lost rows together may fall
            // short of 3318, but they must never exceed it.
            QVERIFY(kept + losses[0].rows <= qint64(kRows));
            // The verdict has to end with a line such as "Rows lost from tblLinkList: 1", with "at
            // least" before the number when the loss could not be counted fully.
            QVERIFY2(verdict.endsWith(QStringLiteral("Rows lost from %1: %2%3")
                                          .arg(table, losses[0].uncounted ? QStringLiteral("at least ") : QString())
                                          .arg(losses[0].rows)),
                qPrintable(verdict));
            if (links) {
                QCOMPARE(losses[0].rows, 1); // only the long row itself
                QCOMPARE(kept, kRows - 1);
                QVERIFY(!losses[0].uncounted);
            } else {
                QVERIFY(kept >= kRows - 20); // one page's worth
                QVERIFY(losses[0].uncounted); // no index tells how many the page held
            }
        }
        // No scratch file stays beside it; when rows were lost, the damaged
        // original does, as it was, under a name that says what it is.
        const QStringList files = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
        if (losses.isEmpty()) {
            QCOMPARE(files, QStringList{"Tandrel.mdb"});
            QVERIFY(keptOriginal.isEmpty());
        } else {
            QCOMPARE(files.size(), 2);
            QCOMPARE(QFileInfo(keptOriginal).absolutePath(), QFileInfo(path).absolutePath());
            // The name keeps the base name and the extension of the database and puts between them
            // eight digits, a hyphen and six digits.
            QVERIFY2(QRegularExpression(QStringLiteral("^Tandrel\\.before-repair-\\d{8}-\\d{6}\\.mdb$"))
                         .match(QFileInfo(keptOriginal).fileName())
                         .hasMatch(),
                qPrintable(keptOriginal));
            QVERIFY(files.contains(QFileInfo(keptOriginal).fileName()));
            // Compared with the digest taken after the damage and before the repair, so the kept
            // file must be the damaged one byte for byte.
            QCOMPARE(fileDigest(keptOriginal), damaged);
        }
        QVERIFY(fileDigest(path) != before || damage == QLatin1String("none"));
        // A second repair finds nothing wrong, which shows that the rebuilt file is sound and that
        // repairing again does no harm.
        QCOMPARE(dao::DBEngine::RepairDatabase(path, kConnect), QStringLiteral("ok"));
    }

    void repairRebuildsReadableRows()
    {
        const QString path = copyPreparedMain(QStringLiteral("repair"));
        {
            dao::Database db = open(path);
            addSiteWithLinks(db, QStringLiteral("Sound"));
            db.Close();
        }
        // A repair of a sound file must report ok and keep all six links, so it can be run without
        // known damage.
        QCOMPARE(dao::DBEngine::RepairDatabase(path, kConnect), QStringLiteral("ok"));
        {
            dao::Database db = open(path);
            QCOMPARE(db.OpenRecordset(QStringLiteral("tblLinkList")).RecordCount(), 6);
            db.Close();
        }
        // Damage the last page: what lies elsewhere must come back.
        {
            dao::Database db = open(path);
            // This table is made last, and its row of 6000 characters needs more than one page of
            // 4096 bytes. The end of the file therefore belongs to it, and the damage stays away
            // from the sites and links.
            db.Execute(QStringLiteral("CREATE TABLE tblScratch (ID INTEGER PRIMARY KEY, Filler LONGTEXT)"));
            db.Execute(QStringLiteral("INSERT INTO tblScratch (Filler) VALUES (hex(randomblob(3000)))"));
            db.Close();
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The 200 bytes written from 600 before the end lie within the last page. The file is then
        // closed explicitly, because f lives until the end of the function and the repair must
        // find the bytes on disk.
        f.seek(f.size() - 600);
        f.write(QByteArray(200, '\0'));
        f.close();
        const QString verdict = dao::DBEngine::RepairDatabase(path, kConnect);
        // The wording is left open here; what counts is that the damage is reported and that the
        // six links and the one site outside the damaged page come back.
        QVERIFY(verdict != QLatin1String("ok"));
        dao::Database db = open(path);
        QCOMPARE(db.OpenRecordset(QStringLiteral("tblLinkList")).RecordCount(), 6);
        QCOMPARE(db.OpenRecordset(QStringLiteral("tblSites")).RecordCount(), 1);
        db.Close();
        QCOMPARE(dao::DBEngine::RepairDatabase(path, kConnect), QStringLiteral("ok"));
    }
};

// Runs the tests with a core application and no display. The moc file has to be included after it,
// because a class with Q_OBJECT that is declared in a source file has its generated code compiled
// there.
QTEST_GUILESS_MAIN(TestDaoOpen)
#include "tst_dao_open.moc"
