/*
 * Warns about queued links that have no links-page address although their site has the test for
 * the user's link switched on, and asks whether to go on with the test. checkTestRules is the way
 * in: it builds the dialog, fills the list through Form_Load, shows it modally and reads the
 * answer from the hidden check box chkCancel. Both buttons and the Escape key end in
 * Command1_Click, which sets that box and closes the dialog.
 */
#include "web/frmCheckTestRules.h"

#include "core/Trap.h"
#include "core/clsDAO.h"
#include "core/modPairweave.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Variant.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Wrapping is switched off for the step numbers "1." and "2.", which should stay on one line
// beside their wrapped texts.
QLabel *label(QWidget *parent, const char *name, const QString &text, bool wrap = true)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(wrap);
    return l;
}

// Null reads as the empty text, so a field never filled in and one emptied later are treated
// alike.
QString textOf(const vb::Variant &v) { return v.isNull() ? QString() : vb::CStr(v); }

} // namespace

// The window flags ask for a title bar without a close button, so the answer comes from the two
// buttons or from Escape.
frmCheckTestRules::frmCheckTestRules(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmCheckTestRules"));
    setWindowTitle(QStringLiteral("Test Rules Validation"));
    setModal(true);
    setSizeGripEnabled(false);

    Label1 = label(this, "Label1",
                   QStringLiteral("Each reciprocal website below has no link page address listed in its properties:"));
    LinkList = new QListWidget(this);
    LinkList->setObjectName(QStringLiteral("LinkList"));
    LinkList->setAccessibleName(Label1->text());
    Label1->setBuddy(LinkList);
    Label6 = label(this, "Label6",
                   QStringLiteral("These links will fail the link test.  To correct, do either of the following -- "));
    Label3 = label(this, "Label3", QStringLiteral("1."), false);
    Label2 = label(this, "Label2",
                   QStringLiteral("Double click on each specified reciprocal website from the main screen and enter the "
                                  "proper link page address as a property; or"));
    Label5 = label(this, "Label5", QStringLiteral("2."), false);
    Label4 = label(this, "Label4",
                   QStringLiteral("Double click on your corresponding site in the My Sites list of the main screen, "
                                  "click on the Test Rules tab, and uncheck the rule:"));
    Label7 = label(this, "Label7", QStringLiteral("\"Test for my link on the Reciprocal site's link page\""));
    QFont bold = Label7->font();
    bold.setBold(true);
    Label7->setFont(bold);
    Label8 = label(this, "Label8",
                   QStringLiteral("(Note: this will turn off ALL link testing at reciprocal sites for that website, so "
                                  "be sure this is really what you want to do!)"));
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Plain);

    // The position in this array is the Index given to Command1_Click: 0 goes on, 1 cancels.
    // Reordering the captions would swap the answers.
    const char *captions[2] = {"&OK - Continue with Test", "&Cancel Test"};
    for (int i = 0; i < 2; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("Command1_%1").arg(i));
        // text() returns a copy, so the shortcut mark is removed from the spoken name only and the
        // caption keeps it.
        b->setAccessibleName(b->text().remove(u'&'));
        // In a dialog Qt makes buttons auto-default, and the focused one would then take the Enter
        // key. With that off, Enter goes to the OK button made default below.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        Command1[size_t(i)] = b;
    }
    Command1[0]->setDefault(true);

    // Never shown or placed in a layout; it only carries the answer from Command1_Click to
    // checkTestRules.
    chkCancel = new QCheckBox(QStringLiteral("Cancel test"), this);
    chkCancel->setObjectName(QStringLiteral("chkCancel"));
    chkCancel->hide();

    // The texts decide the size: nothing is cut off in this platform's fonts.
    auto *steps = new QGridLayout;
    // The text column takes all the extra width, so the step numbers keep to their narrow column.
    steps->setColumnStretch(1, 1);
    steps->addWidget(Label3, 0, 0, Qt::AlignTop);
    steps->addWidget(Label2, 0, 1);
    steps->addWidget(Label5, 1, 0, Qt::AlignTop);
    steps->addWidget(Label4, 1, 1);
    steps->addWidget(Label7, 2, 1);
    steps->addWidget(Label8, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1[0]);
    buttons->addWidget(Command1[1]);
    buttons->addStretch(1);
    auto *all = new QVBoxLayout(this);
    all->addWidget(Label1);
    // The stretch of 1 gives extra height to the list when the dialog is enlarged.
    all->addWidget(LinkList, 1);
    all->addWidget(Label6);
    all->addLayout(steps);
    all->addWidget(Line1);
    all->addLayout(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 80);
    LinkList->setMinimumHeight(fontMetrics().height() * 6);
}

// Title A with home page B gives "A -- B". An empty home page, or one equal to the title, gives A
// alone, and an empty title gives B. With both empty the caption is empty too.
QString frmCheckTestRules::LinkCaption(const QString &Title, const QString &HomePage)
{
    if (Title.isEmpty())
        return HomePage;
    if (HomePage.isEmpty() || HomePage == Title)
        return Title;
    return Title + QStringLiteral(" -- ") + HomePage;
}

// Lists the links in three stages: open the queue, open the sites, then pick the links whose
// address is empty while their site's rule is on. checkTestRules calls it before the dialog is
// shown.
void frmCheckTestRules::Form_Load()
{
    core::Trap trap(QStringLiteral("frmCheckTestRules"), QStringLiteral("Form_Load"));
    dao::Recordset rs;
    dao::Recordset sites;
    clsDAO dao;
    trap(1, [this] { chkCancel->setChecked(false); });
    trap(2, [&] {
        // The same query and sort field as in the link test, so the list follows the order in
        // which the links would be tested.
        dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryTestLinks"));
        dao::Recordset unsorted = q.OpenRecordset(dao::dbOpenDynaset);
        const QString field = SortFieldName();
        if (!field.isEmpty())
            unsorted.setSort(field);
        // Opened a second time even without a sort field, so that rs is always separate from the
        // recordset closed below.
        rs = unsorted.OpenRecordset(dao::dbOpenDynaset);
        q.Close();
        unsorted.Close();
    });
    trap(3, [&] {
        // If the table cannot be opened, sites stays closed, each rule then reads as off and no
        // link is listed.
        if (auto s = dao.OpenTable(gDB, QStringLiteral("tblSites")))
            sites = *s;
    });
    trap(4, [&] {
        if (rs.RecordCount() == 0)
            return;
        // Each link fails by the rule of its own site, so each is listed by
        // that rule too.
        QHash<QString, bool> firstRule;
        // Remembers the answer for each site, so fifty links of two sites cost two searches. A
        // site that is not found, or whose flag is null, counts as off and is remembered as well.
        const auto ruleOf = [&](const QString &site) {
            const auto known = firstRule.constFind(site);
            if (known != firstRule.cend())
                return known.value();
            bool on = false;
            if (sites.isOpen() && dao.Search(sites, dao::Criterion::equals(QStringLiteral("SiteID"), site))) {
                const vb::Variant v = sites.value(QStringLiteral("TestForMyLinkAtRecipSite"));
                on = !v.isNull() && vb::CBool(v);
            }
            firstRule.insert(site, on);
            return on;
        };
        for (rs.MoveFirst(); !rs.Eof() && !gbStopRequested; rs.MoveNext()) {
            // Tested before the rule because it needs no search: a link with an address is passed
            // over without looking up its site.
            if (!textOf(rs.value(QStringLiteral("LinkPage"))).isEmpty())
                continue;
            if (!ruleOf(textOf(rs.value(QStringLiteral("SiteName")))))
                continue;
            LinkList->addItem(LinkCaption(textOf(rs.value(QStringLiteral("Title"))),
                                          textOf(rs.value(QStringLiteral("HomePage")))));
        }
    });
    // Outside the trapped steps, and guarded by isOpen, so that whatever was opened is closed even
    // if a step above failed.
    core::ignoreErrors([&] {
        if (rs.isOpen())
            rs.Close();
        if (sites.isOpen())
            sites.Close();
    });
}

void frmCheckTestRules::Command1_Click(int Index)
{
    core::ignoreErrors([&] {
        // The box is set before done ends the modal run, because checkTestRules reads it as soon
        // as that run returns.
        if (Index == 1)
            chkCancel->setChecked(true);
        hide();
        done(Index == 1 ? QDialog::Rejected : QDialog::Accepted);
    });
}

// Centres the dialog on its owner each time it is shown: an owner at left 100 and 800 wide puts a
// dialog 400 wide at 300. Without an owner the position is left as it is.
void frmCheckTestRules::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (QWidget *owner = parentWidget()) {
        const QRect o = owner->frameGeometry();
        const QSize s = frameGeometry().size();
        move(o.left() + (o.width() - s.width()) / 2, o.top() + (o.height() - s.height()) / 2);
    }
}

// Escape arrives here. The base class would close the dialog without setting chkCancel, and
// checkTestRules would then report that the test may go on. Command1_Click ends with done, not
// reject, so this does not call itself.
void frmCheckTestRules::reject() { Command1_Click(1); }

// Returns true when the test should go on. The answer is taken from chkCancel, not from the
// dialog's result code, and the dialog is shown whatever the list holds.
bool frmCheckTestRules::checkTestRules(QWidget *owner)
{
    frmCheckTestRules dlg(owner);
    dlg.Form_Load();
    vb::dialogs().runModal(dlg);
    return !dlg.chkCancel->isChecked();
}
