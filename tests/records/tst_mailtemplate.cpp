// The template store over the real database: windows by type, load, find,
// create, copy, replace and delete, with names that must stay values.

#include "SheetFixture.h"

#include "core/modPairweave.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "records/SiteNames.h"
#include "records/clsMailTemplate.h"

#include <QTest>

using namespace vb;

// Calls clsMailTemplate directly and checks three things that can differ: its public fields, the
// row current in rsData and the stored table. LoadMessageNames or BuildNewQuery chooses the window
// of templates; GetMessage moves to a key and fills the fields, while FindMessage only moves.
// EditMode then decides whether Update adds a row or writes over the current one, so the order of
// these calls matters. init stores four templates beside the seeded DEFAULT, five rows in all.
class tst_MailTemplate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listByType_data();
    void listByType();
    void getMessage_data();
    void getMessage();
    void findMessage_data();
    void findMessage();
    void createCopyReplace();
    void longNamesAreCut();
    void deleteMovesAndEmpties();
    void failuresReturnFalse();

private:
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Keys of the templates added in init; the digit is the template's type.
    qint32 q1 = 0, a1 = 0, b1 = 0, x2 = 0;
};

void tst_MailTemplate::init()
{
    QVERIFY(recfix::openFreshDatabase());
    m_dialogs = std::make_unique<ScriptedDialogs>();
    setDialogService(m_dialogs.get());
    // Added in this order, so x2 is the highest key. It also shares its name with a1 under another
    // type, so a name alone does not tell the two apart.
    a1 = sheetfix::addTemplate(1, QStringLiteral("alpha"));
    // Quotes, an apostrophe and SQL text in one name: it has to be stored, listed and found as
    // plain text.
    q1 = sheetfix::addTemplate(1, QStringLiteral("Say \"Hi\" it's; DROP TABLE tblSites"));
    b1 = sheetfix::addTemplate(1, QStringLiteral("Beta ✓"));
    x2 = sheetfix::addTemplate(2, QStringLiteral("alpha"));
}

void tst_MailTemplate::cleanup()
{
    // The service is taken away before the object it points to is destroyed.
    setDialogService(nullptr);
    m_dialogs.reset();
    recfix::closeDatabase();
}

void tst_MailTemplate::listByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("names");
    // The seeded DEFAULT is a type-1 template; names come in name order.
    QTest::newRow("type 1") << 1 << QStringList{"alpha", "Beta ✓", "DEFAULT", "Say \"Hi\" it's; DROP TABLE tblSites"};
    QTest::newRow("type 2") << 2 << QStringList{"alpha"};
    // An empty result is still a success: the call returns true and the list keeps what it had.
    QTest::newRow("a type without templates adds nothing") << 7 << QStringList{};
    QTest::newRow("0 lists every template")
        << 0 << QStringList{"alpha", "alpha", "Beta ✓", "DEFAULT", "Say \"Hi\" it's; DROP TABLE tblSites"};
}

void tst_MailTemplate::listByType()
{
    // Names are ordered without regard to letter case: "Beta ✓" stands between "alpha" and
    // "DEFAULT", where a plain code order would put both capitals first.
    QFETCH(int, type);
    QFETCH(QStringList, names);
    clsMailTemplate store;
    ComboBox box;
    box.AddItem(QStringLiteral("(kept)"));
    QVERIFY(store.LoadMessageNames(box, qint16(type)));
    QStringList got;
    // Item 0 was there before the call, so the templates start at 1.
    for (int i = 1; i < box.ListCount(); ++i) {
        got << box.List(i);
        // The item's data is the template's key.
        QCOMPARE(sheetfix::field("tblMailMessages", "MessageID", box.ItemData(i), "Template").toString(), box.List(i));
    }
    QCOMPARE(box.List(0), QStringLiteral("(kept)"));
    QCOMPARE(got, names);
    // Twice appends twice.
    QVERIFY(store.LoadMessageNames(box, qint16(type)));
    // For type 1 that is 1 + 2 * 4 = 9 items; for type 7 it stays at 1.
    QCOMPARE(box.ListCount(), 1 + 2 * names.size());
}

void tst_MailTemplate::getMessage_data()
{
    // -1 opens the window of all types here, while LoadMessageNames takes 0 for the same.
    QTest::addColumn<int>("window"); // type given to BuildNewQuery
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<bool>("found");
    QTest::newRow("null") << -1 << QVariant() << false;
    QTest::newRow("empty text") << -1 << QVariant(QString()) << false;
    QTest::newRow("zero") << -1 << QVariant(0) << false;
    QTest::newRow("a key that does not exist") << -1 << QVariant(424242) << false;
    QTest::newRow("another type's key after narrowing") << 1 << QVariant(-2) << false; // filled in below
    QTest::newRow("own type") << 1 << QVariant(-1) << true;
    QTest::newRow("any type in the window of all") << -1 << QVariant(-2) << true;
}

void tst_MailTemplate::getMessage()
{
    QFETCH(int, window);
    QFETCH(QVariant, key);
    QFETCH(bool, found);
    // The data rows are built before init has added any template, so -1 and -2 stand in for q1 and
    // x2 until here.
    if (key == QVariant(-1))
        key = q1;
    else if (key == QVariant(-2))
        key = x2;
    clsMailTemplate store;
    QVERIFY(store.BuildNewQuery(qint16(window)));
    // A template loaded before keeps the fields when the next key misses.
    QVERIFY(store.GetMessage(window == 1 ? b1 : b1));
    QCOMPARE(store.GetMessage(key), found);
    if (!found) {
        // A miss leaves both name and key of the template loaded before, so the fields never hold
        // half of one and half of another.
        QCOMPARE(store.Template, QStringLiteral("Beta ✓"));
        QCOMPARE(store.MessageID, b1);
        return;
    }
    QCOMPARE(store.MessageID, key.toInt());
    QCOMPARE(store.Template, sheetfix::field("tblMailMessages", "MessageID", key, "Template").toString());
    // The fixture makes subject and body from the name, so a field read from the wrong row or
    // column shows up.
    QCOMPARE(store.Subject, store.Template + QStringLiteral(" subject"));
    QCOMPARE(store.Body, QStringLiteral("Body of ") + store.Template);
    QVERIFY(store.AttachedFile.isEmpty());
    QVERIFY(store.LastModified.has_value());
    // A load leaves no pending edit and no edit mode behind.
    QVERIFY(!store.Dirty);
    QVERIFY(store.EditMode.isEmpty());
}

void tst_MailTemplate::findMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("other letter case") << "ALPHA" << true;
    QTest::newRow("double quotes and SQL inside") << "say \"hi\" IT'S; drop table tblSites" << true;
    QTest::newRow("non-ASCII") << "Beta ✓" << true;
    // A lone quote must simply not be found; it must not upset the search.
    QTest::newRow("a quote alone") << "\"" << false;
    // Taken as a pattern, this would match "alpha".
    QTest::newRow("a pattern is no wildcard") << "a*" << false;
}

void tst_MailTemplate::findMessage()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    clsMailTemplate store;
    ComboBox box;
    QVERIFY(store.LoadMessageNames(box, 1));
    QVERIFY(store.GetMessage(b1));
    // Without KeepRecordPos a hit moves rsData to the row found, while a miss leaves it on b1.
    QCOMPARE(store.FindMessage(name), found);
    if (found)
        QVERIFY(sitenames::sameName(store.rsData.value(QStringLiteral("Template")).toString(), name));
    else
        QCOMPARE(store.rsData.value(QStringLiteral("MessageID")).toInt(), b1);
    // With KeepRecordPos the loaded template is current again, found or not.
    QCOMPARE(store.FindMessage(name, true), found);
    // The second argument turns the search into a mere question: "ALPHA" is found, yet b1 is
    // current again afterwards.
    QCOMPARE(store.rsData.value(QStringLiteral("MessageID")).toInt(), b1);
    QCOMPARE(store.Template, QStringLiteral("Beta ✓")); // the fields never change
}

void tst_MailTemplate::createCopyReplace()
{
    clsMailTemplate store;
    ComboBox box;
    QVERIFY(store.LoadMessageNames(box, 1));
    // The template loaded here is the one KeepRecordPos returns to further down, even after a new
    // row has been added.
    QVERIFY(store.GetMessage(a1));
    // New: a row of its own, its key known at once.
    store.NewRecord();
    QCOMPARE(store.EditMode, QStringLiteral("New"));
    // The date is present but holds an invalid QVariant, which stands for Null.
    QVERIFY(!store.LastModified->isValid()); // null after ClearFields
    store.TemplateType = 1;
    store.Template = QStringLiteral("Fresh \"one\"");
    store.Subject = QStringLiteral("Hello [PartnerName]");
    store.Body = QStringLiteral("Line 1\r\nLine 2");
    store.AttachedFile = QStringLiteral("/tmp/file with blanks.pdf");
    QVERIFY(store.Update());
    // Update puts the new row's key into MessageID, so no search for the row is needed.
    const qint32 fresh = store.MessageID;
    QVERIFY(fresh > x2);
    QVERIFY(store.EditMode.isEmpty());
    QCOMPARE(sheetfix::field("tblMailMessages", "MessageID", fresh, "Body").toString(), QStringLiteral("Line 1\r\nLine 2"));
    // The test never set a date, so Update itself stamps the row.
    QVERIFY(!sheetfix::field("tblMailMessages", "MessageID", fresh, "LastModified").isNull());
    // After the new row, KeepRecordPos goes back to the template loaded before.
    QVERIFY(store.FindMessage(QStringLiteral("Beta ✓"), true));
    QCOMPARE(store.rsData.value(QStringLiteral("MessageID")).toInt(), a1);

    // Copy of the current row adds a row and leaves the old one alone.
    QVERIFY(store.GetMessage(a1));
    // The other fields still hold what GetMessage loaded, so only the name differs in the copy.
    store.EditMode = QStringLiteral("Copy");
    store.Template = QStringLiteral("alpha copy");
    QVERIFY(store.Update());
    QVERIFY(store.MessageID != a1);
    QCOMPARE(sheetfix::field("tblMailMessages", "MessageID", a1, "Template").toString(), QStringLiteral("alpha"));

    // Replace writes into whichever row is current: after a search that kept
    // the position, that is the loaded template.
    QVERIFY(store.GetMessage(b1));
    // "alpha" is found but b1 becomes current again. Without true the search would stay on alpha,
    // and Replace would overwrite the wrong row.
    QVERIFY(store.FindMessage(QStringLiteral("alpha"), true));
    store.EditMode = QStringLiteral("Replace");
    store.Subject = QStringLiteral("Replaced");
    QVERIFY(store.Update());
    QCOMPARE(store.MessageID, b1);
    QCOMPARE(sheetfix::field("tblMailMessages", "MessageID", b1, "Subject").toString(), QStringLiteral("Replaced"));
    QCOMPARE(sheetfix::field("tblMailMessages", "MessageID", a1, "Subject").toString(), QStringLiteral("alpha subject"));
    // Letter case counts in the edit mode: "new" replaces too.
    store.EditMode = QStringLiteral("new");
    // Counted just before the update, so a row added by the lower-case "new" would show.
    const int rows = recfix::column(QStringLiteral("tblMailMessages"), QStringLiteral("MessageID")).size();
    QVERIFY(store.Update());
    QCOMPARE(recfix::column(QStringLiteral("tblMailMessages"), QStringLiteral("MessageID")).size(), rows);
}

void tst_MailTemplate::longNamesAreCut()
{
    clsMailTemplate store;
    store.NewRecord();
    store.TemplateType = 3;
    const QString name = QString(80, QLatin1Char('n'));
    const QString subject = QString(300, QLatin1Char('s'));
    store.Template = name;
    store.Subject = subject;
    QVERIFY(store.Update());
    // The table takes 50 characters of the name and 255 of the subject: 80 becomes 50 and 300
    // becomes 255, and the save still succeeds.
    QCOMPARE(sheetfix::field("tblMailMessages", "MessageID", store.MessageID, "Template").toString(), name.left(50));
    QCOMPARE(sheetfix::field("tblMailMessages", "MessageID", store.MessageID, "Subject").toString(), subject.left(255));
    QCOMPARE(store.Template, name); // the public field keeps the whole text
    // Only loading the row again brings the cut name into the field.
    QVERIFY(store.GetMessage(store.MessageID));
    QCOMPARE(store.Template, name.left(50));
}

void tst_MailTemplate::deleteMovesAndEmpties()
{
    clsMailTemplate store;
    ComboBox box;
    QVERIFY(store.LoadMessageNames(box, 1)); // alpha, Beta, DEFAULT, Say...
    QVERIFY(store.GetMessage(a1));           // the first row
    QVERIFY(store.Delete());
    // After a delete the next row becomes current: alpha goes, Beta ✓ follows.
    QCOMPARE(store.rsData.value(QStringLiteral("Template")).toString(), QStringLiteral("Beta ✓"));
    QVERIFY(store.GetMessage(q1)); // the last row
    QVERIFY(store.Delete());
    // There is no row after the last one, so the position falls back to the one before it.
    QCOMPARE(store.rsData.value(QStringLiteral("Template")).toString(), QStringLiteral("DEFAULT"));
    QCOMPARE(store.Template, QStringLiteral("Say \"Hi\" it's; DROP TABLE tblSites")); // fields keep the deleted one

    // Type 2 has a single template, so deleting it empties the window. That case clears the
    // fields, unlike the deletes above.
    QVERIFY(store.LoadMessageNames(box, 2));
    QVERIFY(store.GetMessage(x2));
    // Edit mode and Dirty are set first, so that their being cleared can be seen.
    store.EditMode = QStringLiteral("Copy");
    store.Dirty = true;
    QVERIFY(store.Delete());
    QVERIFY(store.Template.isEmpty());
    QVERIFY(store.EditMode.isEmpty());
    QVERIFY(store.LastModified.has_value() && !store.LastModified->isValid());
    QVERIFY(!store.Dirty);
    // This text is what the fixture returns when no row has the key, so the template is really
    // gone.
    QVERIFY(sheetfix::field("tblMailMessages", "MessageID", x2, "Template").toString() == QStringLiteral("<missing>"));
}

void tst_MailTemplate::failuresReturnFalse()
{
    clsMailTemplate store;
    ComboBox box;
    QVERIFY(store.LoadMessageNames(box, 1));
    // No current row right after listing: Update and Delete are refused and
    // reported.
    m_dialogs->answerWindow([](QDialog &) {});
    // One window per refused call; both must be queued before the calls that bring them up.
    m_dialogs->answerWindow([](QDialog &) {});
    QVERIFY(!store.Update());
    QVERIFY(!store.Delete());
    QCOMPARE(m_dialogs->shown().size(), 2);
    // Both refusals left the table alone: four templates from init and the seeded DEFAULT.
    QCOMPARE(recfix::column(QStringLiteral("tblMailMessages"), QStringLiteral("MessageID")).size(), 5);
}

QTEST_MAIN(tst_MailTemplate)
#include "tst_mailtemplate.moc"
