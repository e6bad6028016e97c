// A whole send run over 500 queued links of five sites (queue, site and
// template lookup, tag replacement, footer, write-back, results log)
// against the mail engine alone sending the same 500 composed messages to
// the same local aiosmtpd. Both run in turns, several rounds; prints the
// median times and the ratio of the run to the engine alone, whose excess
// is the run's own work.
//
//     bench_mail_run [--count N] [--rounds R]
#include "core/modPairweave.h"
#include "mail/clsMail.h"
#include "mail/clsMailEngine.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/Variant.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

const QString kConnect = QStringLiteral(";pwd=VazoZoda");

// A port a site's 16-bit mail port field can hold.
quint16 sitePort()
{
    for (int i = 0; i < 200; ++i) {
        const quint16 p = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, p))
            return p;
    }
    return 0;
}

// A started process is not yet a listening one, so this tries to connect until the server accepts.
// It gives up after 300 tries, or sooner if the process has ended, with a wait of up to 100 ms and
// a pause of 50 ms per try.
bool waitListening(quint16 port, QProcess &proc)
{
    for (int i = 0; i < 300 && proc.state() == QProcess::Running; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (probe.waitForConnected(100))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Delivered messages lie as single files in the new folder of a maildir. Removing them while
// counting makes the next count cover only what was sent since.
int countAndClear(const QString &maildir)
{
    QDir d(QDir(maildir).filePath(QStringLiteral("new")));
    const QStringList files = d.entryList(QDir::Files);
    for (const QString &f : files)
        d.remove(f);
    return int(files.size());
}

// Appends one record with the given fields. Nothing is stored until Update, and the recordset is
// opened and closed per call, which is acceptable because it is used for preparation outside the
// timing.
void add(dao::Database &db, const QString &table, const QList<QPair<QString, QVariant>> &row)
{
    dao::Recordset rs = db.OpenRecordset(table);
    rs.AddNew();
    for (const auto &[f, v] : row)
        rs.setValue(f, v);
    rs.Update();
    rs.Close();
}

// All templates share this body, so each message has the same set of bracketed tags to replace
// whichever type it is.
const QString kBody = QStringLiteral(
    "Hello [PartnerName],\r\n\r\nI visited [PartnerSiteTitle] ([PartnerHomePage]) and would like to exchange links.\r\n"
    "My site is [MySiteTitle] at [MyHomePage]: [MySiteDescription].\r\n\r\nHere is the HTML for my link:\r\n"
    "[MyLinkHTML]\r\n[MyGraphicHTML]\r\n\r\nOnce your link is up on [PartnerLinkPage] I will add yours to "
    "[MyLinkPage].\r\n[MySpecialText]\r\n\r\n[MySignature]\r\n[MyName] <[MyEmail]>\r\n");

// One finished message for the engine alone. The id finds the link again for the write-back, and
// offer tells whether its Offers count has to go up as well.
struct Composed {
    qint32 id;
    bool offer;
    QString domain, sender, recipient, title, subject, body, attached;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // The list must hold at least one value. That is ensured by the lower limit of 1 on the
    // rounds, since each round adds a time to every list.
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 500;
    int rounds = 5;
    const QStringList args = app.arguments();
    // An option standing last without a value is ignored and its default stays.
    if (const qsizetype i = args.indexOf(QStringLiteral("--count")); i >= 0 && i + 1 < args.size())
        count = args.at(i + 1).toInt();
    if (const qsizetype i = args.indexOf(QStringLiteral("--rounds")); i >= 0 && i + 1 < args.size())
        rounds = std::max(1, args.at(i + 1).toInt());

    QTemporaryDir home;
    // Set before LoadProgramSettings below, so settings and data come from the temporary folder,
    // which disappears when main returns.
    qputenv("PAIRWEAVE_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    const QString maildir = QDir(home.path()).filePath(QStringLiteral("maildir"));
    // These are the three folders a maildir consists of; new is the one countAndClear looks in.
    for (const char *sub : {"new", "cur", "tmp"})
        QDir().mkpath(QDir(maildir).filePath(QLatin1String(sub)));
    QDir().mkpath(QDir(home.path()).filePath(QStringLiteral("Data")));
    const QString dbPath = QDir(home.path()).filePath(QStringLiteral("Data/Tandrel.mdb"));
    if (!QFile::copy(QStringLiteral(PW_PREPARED_DB), dbPath)) {
        std::fprintf(stderr, "no prepared database at %s\n", PW_PREPARED_DB);
        return 1;
    }
    // QFile::copy carries the permissions over, so a write-protected source would give a copy that
    // cannot be changed.
    QFile::setPermissions(dbPath, QFile::ReadOwner | QFile::WriteOwner);
    const QString banner = QDir(home.path()).filePath(QStringLiteral("banner.gif"));
    {
        // The content is only filler to give the attachment a size of 2 kB. The inner block closes
        // the file, so its bytes are on disk before a message attaches it.
        QFile f(banner);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2048, 'G'));
    }

    // This port goes to the server, into each site record and to the engine, so both sides of the
    // comparison talk to the same server.
    const quint16 port = sitePort();
    QProcess server;
    // The -n option keeps aiosmtpd from switching to another user, which would need root rights.
    // The Mailbox handler stores each accepted message in the maildir given as the last argument.
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"), QStringLiteral("-l"),
                  QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-c"),
                  QStringLiteral("aiosmtpd.handlers.Mailbox"), maildir});
    if (!server.waitForStarted() || !waitListening(port, server)) {
        std::fprintf(stderr, "aiosmtpd did not start\n");
        return 1;
    }

    gsProgramTitle = BuildProgramTitle();
    // Loaded before the assignments that follow, so loading cannot overwrite the values this run
    // needs.
    LoadProgramSettings();
    gSettings.IncludeAd = QStringLiteral("Yes");
    gSettings.PlaySoundComplete = QStringLiteral("No");
    gSettings.ClearResultsLog = QStringLiteral("Yes");
    giSortColumn = 14;
    gWorkspace = dao::DBEngine::CreateWorkspace();
    gDB = gWorkspace.OpenDatabase(dbPath, false, false, kConnect);

    // Five sites, a template for every message type each (the first
    // site's offer with a small attachment), links in blocks by site.
    const int sites = 5;
    for (int s = 0; s < sites; ++s) {
        // The links below build their SiteName from the same pattern, and the lookup by SiteID
        // depends on the two being equal, including the dash and the umlaut.
        const QString id = QStringLiteral("Site %1 \u2013 G\u00e4rten").arg(s);
        QList<QPair<QString, QVariant>> site = {
            {QStringLiteral("SiteID"), id},
            {QStringLiteral("SiteName"), id + QStringLiteral(" title")},
            {QStringLiteral("SiteDescription"), QStringLiteral("Plants & flowers")},
            {QStringLiteral("HomePage"), QStringLiteral("http://site%1.example/").arg(s)},
            {QStringLiteral("LinkPage"), QStringLiteral("http://site%1.example/links.html").arg(s)},
            {QStringLiteral("FullName"), QStringLiteral("J\u00fcrgen %1").arg(s)},
            {QStringLiteral("Email"), QStringLiteral("owner%1@site.example").arg(s)},
            {QStringLiteral("Sender"), QStringLiteral("J\u00fcrgen %1").arg(s)},
            {QStringLiteral("SignatureBlock"), QStringLiteral("-- J\u00fcrgen")},
            {QStringLiteral("HostName"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("MailPort"), int(port)},
            {QStringLiteral("LinkHTML"), QStringLiteral("<a href=\"http://site%1.example/\">Site</a>").arg(s)},
            {QStringLiteral("GraphicHTML"), QStringLiteral("<img src=\"http://site%1.example/b.gif\">").arg(s)},
        };
        for (int type = 1; type <= 8; ++type) {
            // Only the first type of the first site gets the banner. With 500 links that makes 13
            // messages with an attachment: numbers 0, 8 and so on up to 96.
            add(gDB, QStringLiteral("tblMailMessages"),
                {{QStringLiteral("Type"), type},
                 {QStringLiteral("Template"), QStringLiteral("S%1 T%2").arg(s).arg(type)},
                 {QStringLiteral("Subject"), QStringLiteral("[MySiteTitle] and [PartnerSiteTitle]")},
                 {QStringLiteral("Body"), kBody},
                 {QStringLiteral("AttachedFile"), s == 0 && type == 1 ? banner : QString()}});
            // The new template's MessageID is read back from the last record of the table and kept
            // in the site's field for that type, EMessage1 to EMessage8.
            dao::Recordset m = gDB.OpenRecordset(QStringLiteral("tblMailMessages"));
            m.MoveLast();
            site.append({QStringLiteral("EMessage%1").arg(type), m.value(QStringLiteral("MessageID"))});
            m.Close();
        }
        // The site is stored after its templates because its record holds their IDs.
        add(gDB, QStringLiteral("tblSites"), site);
    }
    // Integer division puts the links in blocks: of 500, numbers 0 to 99 belong to site 0, 100 to
    // site 1 and 499 to site 4. The type cycles from 1 to 8, so link 100 uses type 5.
    for (int k = 0; k < count; ++k)
        add(gDB, QStringLiteral("tblLinkList"),
            {{QStringLiteral("SiteName"), QStringLiteral("Site %1 \u2013 G\u00e4rten").arg(k * sites / count)},
             {QStringLiteral("Title"), QStringLiteral("Partner %1").arg(k)},
             {QStringLiteral("Description"), QStringLiteral("Partner site number %1").arg(k)},
             {QStringLiteral("HomePage"), QStringLiteral("http://partner%1.example/").arg(k)},
             {QStringLiteral("LinkPage"), QStringLiteral("http://partner%1.example/links.html").arg(k)},
             {QStringLiteral("FullName"), QStringLiteral("Ren\u00e9e %1").arg(k)},
             {QStringLiteral("Email"), QStringLiteral("partner%1@partner.example").arg(k)},
             {QStringLiteral("Message"), k % 8 + 1},
             {QStringLiteral("EmailQueue"), 1}});

    // The messages the run composes, for the engine alone: taken from a
    // preview-free reading of the same records, outside the timing.
    QList<MailTag> tags;
    {
        dao::Recordset t = gDB.OpenRecordset(QStringLiteral("tblTagList"));
        for (t.MoveFirst(); !t.Eof(); t.MoveNext())
            tags.append({vb::NzText(t.value(QStringLiteral("FieldTag"))), vb::NzText(t.value(QStringLiteral("TableMap"))),
                         vb::NzText(t.value(QStringLiteral("FieldMap")))});
    }
    clsMail session;
    // Taken from the mail session itself, so the messages for the engine alone end with the
    // session's footer text.
    const QString footer = session.footer();
    std::vector<Composed> composed;
    {
        dao::Recordset links = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
        dao::Recordset sitesRs = gDB.OpenRecordset(QStringLiteral("tblSites"));
        dao::Recordset templates = gDB.OpenRecordset(QStringLiteral("tblMailMessages"));
        for (links.MoveFirst(); !links.Eof(); links.MoveNext()) {
            // The order matters: the link selects the site, and the site's field for the message
            // type selects the template. Link 100, for instance, leads to Site 1 and from there to
            // the template in EMessage5.
            sitesRs.FindFirst(dao::Criterion::equals(QStringLiteral("SiteID"), links.value(QStringLiteral("SiteName"))));
            const int type = links.value(QStringLiteral("Message")).toInt();
            templates.FindFirst(dao::Criterion::equals(QStringLiteral("MessageID"),
                                                       sitesRs.value(QStringLiteral("EMessage%1").arg(type))));
            // Looks up a tag's value in the records the recordsets stand on at that moment, so
            // both searches have to be done before. A table other than tblSites is read from the
            // link.
            auto value = [&](const QString &table, const QString &field) {
                return table == QLatin1String("tblSites") ? sitesRs.value(field) : links.value(field);
            };
            // Types 1 and 2 count as offers, 126 of 500 links. The footer is added after the tags
            // are replaced, so its own text is not searched for tags.
            composed.push_back({links.value(QStringLiteral("ID")).toInt(), type <= 2,
                                vb::NzText(sitesRs.value(QStringLiteral("Email"))),
                                vb::NzText(sitesRs.value(QStringLiteral("Sender"))),
                                vb::NzText(links.value(QStringLiteral("Email"))),
                                vb::NzText(links.value(QStringLiteral("Title"))),
                                ReplaceFieldTags(vb::NzText(templates.value(QStringLiteral("Subject"))), tags, value),
                                ReplaceFieldTags(vb::NzText(templates.value(QStringLiteral("Body"))), tags, value) + footer,
                                vb::NzText(templates.value(QStringLiteral("AttachedFile")))});
        }
    }

    // Both sides write to the same log widget, so the cost of showing the status is part of both
    // times.
    QPlainTextEdit results;
    session.setStatusLog(&results);
    clsMailEngine engine;
    engine.setStatusLog(&results);
    std::vector<double> runTimes, engineTimes, storedTimes;
    for (int r = 0; r < rounds; ++r) {
        // Puts all links back in the queue with their offers at 0, so each round starts from the
        // same state. This, emptying the mailbox and clearing the log happen before the clock
        // starts.
        gDB.Execute(QStringLiteral("UPDATE tblLinkList SET EmailQueue = 1, Offers = 0"));
        countAndClear(maildir);
        results.clear();
        QElapsedTimer t;
        t.start();
        session.SendMail();
        runTimes.push_back(double(t.nsecsElapsed()) / 1e9);
        // Counted after the time has been taken, so listing and deleting the files is not part of
        // it.
        const int byRun = countAndClear(maildir);

        // The engine alone, then the engine with the write-back each sent
        // message needs (one durable edit of its link): the second shows
        // how much of the run's excess is the database's commit.
        for (const bool withWriteBack : {false, true}) {
            gDB.Execute(QStringLiteral("UPDATE tblLinkList SET EmailQueue = 1, Offers = 0"));
            // Opened and set to the first record ahead of the clock in both passes, so the two
            // differ only by the write-back itself.
            dao::Recordset rows = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
            rows.MoveFirst();
            results.clear();
            t.restart();
            for (const Composed &c : composed) {
                engine.DomainName = c.domain;
                engine.HostName = QStringLiteral("127.0.0.1");
                // The conversion keeps the value, as sitePort stays within the signed 16-bit
                // range.
                engine.MailPort = qint16(port);
                engine.Sender = c.sender;
                engine.XMailer = clsMail::xMailerText();
                engine.Recipient = c.recipient;
                engine.Title = c.title;
                engine.MessageSubject = c.subject;
                engine.MessageBody = c.body;
                engine.AttachedFile = c.attached;
                // InitSMTP reports success with 0 and SendMessage with true. It is called again
                // for each message, so that cost belongs to the engine's time. A single failure
                // ends the program, as a partial run could not be compared.
                if (engine.InitSMTP() != 0 || !engine.SendMessage()) {
                    std::fprintf(stderr, "the engine alone failed at %s\n", qPrintable(c.title));
                    return 1;
                }
                if (withWriteBack) {
                    // The links come in the queue's order, which is the
                    // table's: the next row is the one just sent.
                    while (!rows.Eof() && rows.value(QStringLiteral("ID")).toInt() != c.id)
                        rows.MoveNext();
                    // The record must be in edit mode before fields are set, and Update stores
                    // them. Offers goes up by one for an offer only, while the queue mark is
                    // cleared for each link.
                    rows.Edit();
                    if (c.offer)
                        rows.setValue(QStringLiteral("Offers"), rows.value(QStringLiteral("Offers")).toInt() + 1);
                    rows.setValue(QStringLiteral("EmailQueue"), 0);
                    rows.Update();
                }
            }
            (withWriteBack ? storedTimes : engineTimes).push_back(double(t.nsecsElapsed()) / 1e9);
            rows.Close();
            // The server must have stored one message per link on both sides. Otherwise the times
            // would stand for different amounts of work, so no figures are printed and the program
            // returns 1.
            const int byEngine = countAndClear(maildir);
            if (byRun != count || byEngine != count) {
                std::fprintf(stderr, "stored %d by the run and %d by the engine (expected %d each)\n", byRun,
                             byEngine, count);
                return 1;
            }
        }
    }
    // Asks the server to end and gives it up to three seconds before the program goes on to close
    // the database, then its workspace.
    server.terminate();
    server.waitForFinished(3000);
    gDB.Close();
    gWorkspace.Close();

    const double run = median(runTimes), alone = median(engineTimes), stored = median(storedTimes);
    std::printf("send run over %d queued links of %d sites to aiosmtpd, median of %d rounds\n", count, sites, rounds);
    // Seconds over the whole count become milliseconds per link: 5 s for 500 links are 10 ms each.
    std::printf("  whole mail run          %8.3f s  (%.2f ms/link)\n", run, run * 1000 / count);
    std::printf("  engine alone            %8.3f s  (%.2f ms/message)\n", alone, alone * 1000 / count);
    std::printf("  engine + write-back     %8.3f s  (%.2f ms/message)\n", stored, stored * 1000 / count);
    // The share added is the ratio less one: a run of 6 s against 5 s for the engine alone gives
    // 1.200 and 20 percent.
    std::printf("  ratio run/engine alone: %.3f  (the run adds %.1f%%; goal under 25%%)\n", run / alone,
                (run / alone - 1) * 100);
    std::printf("  ratio run/(engine + write-back): %.3f  (besides the database commits the run adds %.1f%%)\n",
                run / stored, (run / stored - 1) * 100);
    return 0;
}
