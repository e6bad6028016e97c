/*
 * Lets the user pick a site and add, rename or delete its link categories in a grid that writes
 * rows to the database as they are left. showModal loads the form, opens the site table and runs
 * the dialog; the first show fills the site list and selects the current site if it is listed.
 * Choosing a site points Data1 at that site's rows and sets m_boundSite, which stamps the rows
 * written afterwards and decides whether gbCategoriesChanged is set. For that reason a half-typed
 * row is finished before the site changes, a new row is added or the form unloads.
 */
#include "records/frmCategories.h"

#include "core/Trap.h"
#include "core/frmResources.h"
#include "core/modPairweave.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Variant.h"
#include "platform/runtime/VbError.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString kForm = QStringLiteral("frmCategories");
constexpr int kHelpTopic = 312;
} // namespace

frmCategories::frmCategories(QWidget *parent) : QDialog(parent)
{
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("Categories"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    Label4 = new QLabel(QStringLiteral("Select a site:"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    cboxSites = new vb::ComboBox(this);
    cboxSites->setObjectName(QStringLiteral("cboxSites"));
    cboxSites->setAccessibleName(QStringLiteral("Select a site"));
    Label4->setBuddy(cboxSites);

    m_model = new BoundTableModel(Data1, {QStringLiteral("Category"), QStringLiteral("SiteID")}, {true, false}, this);
    // These two callbacks lead from the model back to the form: the first may alter the values of
    // a row on their way to the database, the second hears of the change afterwards.
    m_model->beforeUpdate = [this](QMap<QString, QVariant> &values) { gridCategory_BeforeUpdate(values); };
    m_model->afterChange = [this] { gridCategory_AfterChange(); };

    gridCategory = new BoundGrid(this);
    gridCategory->setObjectName(QStringLiteral("gridCategory"));
    gridCategory->setAccessibleName(QStringLiteral("Categories"));
    gridCategory->setModel(m_model);
    gridCategory->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridCategory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridCategory->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    gridCategory->horizontalHeader()->setStretchLastSection(true);
    // Row height and column widths come from the font, so the grid still fits its text when the
    // user has a larger system font.
    gridCategory->verticalHeader()->setDefaultSectionSize(gridCategory->fontMetrics().height() + 6);
    gridCategory->verticalHeader()->setMinimumWidth(gridCategory->fontMetrics().horizontalAdvance(QStringLiteral("MM")));
    gridCategory->setColumnWidth(0, gridCategory->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 16);
    // The site a row belongs to is the one chosen above, and every row is
    // stamped with it when written: the user has nothing to read or type there.
    gridCategory->setColumnHidden(1, true);
    gridCategory->hide();
    // The grid writes the row the user was editing as soon as he leaves it.
    connect(gridCategory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &, const QModelIndex &previous) {
            // Connected after setModel, because setModel gives the view a new selection model and
            // a connection to the former one would be lost. The row test matters: only a pending
            // row that is the one just left gets written, not one the cursor has moved to.
            if (previous.isValid() && m_model->pendingRow() == previous.row())
                writePendingRow();
        });

    Label1 = new QFrame(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFrameShape(QFrame::Box);
    Label1->setFrameShadow(QFrame::Plain);

    Label2 = new QLabel(QStringLiteral("Note: All changes are permanent."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    QPalette red = Label2->palette();
    red.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    Label2->setPalette(red);

    const char *captions[] = {"&Close", "&Add", "&Delete"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("cmdButton_%1").arg(i));
        // Without this, Enter pressed in the dialog could click one of the buttons, as QDialog
        // makes its push buttons auto-default.
        b->setAutoDefault(false);
        // The position in captions is the index that cmdButton_Click switches on: 0 closes, 1
        // adds, 2 deletes. The array order and that switch must change together.
        connect(b, &QPushButton::clicked, this, [this, i] { cmdButton_Click(i); });
        cmdButton[size_t(i)] = b;
    }
    // Add and Delete need a bound site, so they stay off until cboxSites_Click has bound one.
    cmdButton[1]->setEnabled(false);
    cmdButton[2]->setEnabled(false);
    HelpButton = new QPushButton(icons::icon(QStringLiteral("help")), QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAutoDefault(false);
    connect(HelpButton, &QPushButton::clicked, this, &frmCategories::HelpButton_Click);
    connect(cboxSites, &vb::ComboBox::Click, this, &frmCategories::cboxSites_Click);

    auto *gridArea = new QStackedLayout;
    // StackAll leaves the visibility of both widgets to the form. The default mode would show just
    // the current one, and the show and hide calls in cboxSites_Click would work against it.
    gridArea->setStackingMode(QStackedLayout::StackAll);
    gridArea->addWidget(gridCategory);
    gridArea->addWidget(Label1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(HelpButton);
    buttons->addStretch(1);
    buttons->addWidget(cmdButton[1]);
    buttons->addWidget(cmdButton[2]);
    buttons->addWidget(cmdButton[0]);
    auto *v = new QVBoxLayout(this);
    v->addWidget(Label4);
    v->addWidget(cboxSites);
    v->addLayout(gridArea, 1);
    v->addWidget(Label2);
    v->addLayout(buttons);
    // Until a site is chosen only the empty panel stands there.
    gridCategory->hide();

    const QSize designed(gridCategory->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 30, 0);
    // Leaves room for twelve rows plus 120 pixels for the other controls: with a 16 pixel font a
    // row is 22, which gives 22 * 12 + 120 = 384.
    resize(designed.width(), gridCategory->verticalHeader()->defaultSectionSize() * 12 + 120);
    // The size is fixed, so it must not fall below what the layout needs, or controls would be cut
    // off with no way to enlarge the window.
    setFixedSize(size().expandedTo(minimumSizeHint()));
}

frmCategories::~frmCategories() = default;

QString frmCategories::noSitesText()
{
    return QStringLiteral("There are no sites available.  You must add a new site before setting link categories.");
}

QString frmCategories::deleteHintText()
{
    return QStringLiteral("To delete a record, click on the button directly to the\r\n"
                          "left of the appropriate row to highlight the item.");
}

void frmCategories::showModal(QWidget *owner)
{
    // The guarded pointer turns null if the form is destroyed during one of the calls below. The
    // form may also be unloaded from inside runModal, by the Close button or by Form_Activate when
    // there are no sites, so both conditions are tested again before the final Unload.
    QPointer<frmCategories> f = new frmCategories(owner);
    vb::Forms::Load(f);
    f->Form_Load();
    if (f && vb::Forms::isLoaded(f))
        vb::dialogs().runModal(*f);
    if (f && vb::Forms::isLoaded(f))
        vb::Forms::Unload(f);
}

void frmCategories::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The list is filled when the editor first shows; later activations
    // (after a message box) must not refill it.
    if (!m_activated) {
        m_activated = true;
        Form_Activate();
    }
}

// Esc and the title bar's close button arrive here. They go through Forms::Unload like the Close
// button, since QDialog::reject alone would merely hide the window; it serves as the way out once
// the form is no longer loaded.
void frmCategories::reject()
{
    if (vb::Forms::isLoaded(this))
        vb::Forms::Unload(this, vb::vbFormControlMenu);
    else
        QDialog::reject();
}

void frmCategories::Form_Load()
{
    core::Trap trap(kForm, QStringLiteral("Form_Load"));
    trap(1, [&] {
        if (!objDAO)
            objDAO = std::make_unique<clsDAO>();
        auto rs = objDAO->OpenTable(gDB, QStringLiteral("tblSites"));
        if (!rs)
            vb::raise(vb::err::ObjectInvalid);
        rsSites = *rs;
    });
}

void frmCategories::Form_Activate()
{
    core::Trap trap(kForm, QStringLiteral("Form_Activate"));
    bool none = false;
    int current = -1;
    // A recordset that Form_Load could not open is treated like an empty one, so the user gets the
    // same message and the form unloads.
    trap(1, [&] { none = !rsSites.isOpen() || rsSites.RecordCount() == 0; });
    if (trap.leaving())
        return;
    if (none) {
        trap(2, [&] {
            vb::MsgBox(noSitesText(), vb::vbExclamation);
            vb::Forms::Unload(this);
        });
        return;
    }
    trap(3, [&] {
        for (rsSites.MoveFirst(); !rsSites.Eof(); rsSites.MoveNext()) {
            const QString site = vb::NzText(rsSites.value(QStringLiteral("SiteID")));
            cboxSites->AddItem(site);
            // Remembers the position but does not select yet; the choice is made once the list is
            // complete. If gsCurrentSite is not in the table, current stays -1 and the user starts
            // with the empty panel.
            if (site == gsCurrentSite)
                current = cboxSites->NewIndex();
        }
    });
    trap(4, [&] {
        if (current >= 0)
            cboxSites->setListIndex(current);
    });
}

// The order matters: the typed row needs Data1 and m_boundSite, so it is written first and Data1
// is closed last. Each step ignores its own errors, so one that fails does not keep the later ones
// from running.
void frmCategories::Form_Unload(bool &)
{
    // Closing the window leaves the cell being typed open.
    core::ignoreErrors([&] { finishTypedRow(); });
    core::ignoreErrors([&] {
        if (rsSites.isOpen())
            rsSites.Close();
    });
    rsSites = dao::Recordset();
    objDAO.reset();
    core::ignoreErrors([&] { Data1.Close(); });
}

void frmCategories::finishTypedRow()
{
    // Must come before the write: text still in the cell editor is not yet part of the pending row
    // and would be left out.
    gridCategory->commitEdit();
    writePendingRow();
}

void frmCategories::writePendingRow()
{
    if (!m_model->hasPending())
        return;
    core::Trap trap(kForm, QStringLiteral("gridCategory_Update"));
    trap(1, [&] { m_model->writePending(); });
    // A row still pending after the write means the write failed.
    if (m_model->hasPending())
        m_model->revertPending();
}

// Moves the grid to the chosen site. m_boundSite still names the former site while the typed row
// is finished, so a row typed under site A and left by picking B is stored with A.
void frmCategories::cboxSites_Click()
{
    core::Trap trap(kForm, QStringLiteral("cboxSites_Click"));
    // A row the user left unfinished belongs to the site it was typed for;
    // it is written (or dropped) before the grid shows another site.
    trap(1, [&] { finishTypedRow(); });
    const QString site = cboxSites->Text();
    trap(2, [&] { Data1.DatabaseName = QDir(gSettings.DataPath).filePath(MainDatabaseFileName()); });
    trap(3, [&] { Data1.Connect = QStringLiteral(";Pwd=") + gSettings.DatabasePassword; });
    trap(4, [&] {
        Data1.RecordSource = QStringLiteral("tblCategory");
        Data1.FilterField = QStringLiteral("SiteID");
        Data1.FilterValue = site;
    });
    trap(5, [&] {
        Data1.Refresh();
        // Set after Refresh, so a Refresh that throws leaves the former site's name here. It must
        // be in place before the user can edit, because gridCategory_BeforeUpdate stamps rows with
        // it.
        m_boundSite = site;
        m_model->rebind();
        gridCategory->setEnabled(true);
        gridCategory->show();
        Label1->hide();
    });
    if (trap.leaving())
        return;
    trap(6, [&] {
        cmdButton[1]->setEnabled(true);
        cmdButton[2]->setEnabled(true);
    });
}

void frmCategories::cmdButton_Click(int index)
{
    core::Trap quiet = core::Trap::quiet();
    switch (index) {
    case 0:
        quiet(1, [&] { vb::Forms::Unload(this); });
        break;
    case 1:
        // The row being typed is finished: it is written before the cursor
        // goes to the new row, which would otherwise still be this one.
        quiet(2, [&] { finishTypedRow(); });
        quiet(3, [&] {
            gridCategory->setUpdatesEnabled(false);
            gridCategory->setFocus();
            // addRow returns the number of the new row; column 0 is Category, the one column the
            // user sees, so typing can begin there at once.
            const QModelIndex add = m_model->index(m_model->addRow(), 0);
            gridCategory->setCurrentIndex(add);
            gridCategory->scrollTo(add);
            gridCategory->edit(add);
        });
        // Stands outside the trapped step so that the grid paints again even when adding the row
        // failed.
        gridCategory->setUpdatesEnabled(true);
        break;
    case 2:
        quiet(4, [&] {
            // selectedRows lists a row only if all its cells are selected, as a click on the row
            // header does. A single selected cell gives an empty list, and the user sees the hint
            // instead.
            const QModelIndexList selected = gridCategory->selectionModel()->selectedRows();
            if (selected.isEmpty()) {
                vb::MsgBox(deleteHintText(), vb::vbInformation);
                return;
            }
            // The row numbers are copied out first, because model indexes may no longer be valid
            // once rows are removed.
            QList<int> rows;
            for (const QModelIndex &i : selected)
                rows << i.row();
            m_model->deleteRows(rows);
            gridCategory->clearSelection();
        });
        break;
    default:
        break;
    }
}

void frmCategories::gridCategory_BeforeUpdate(QMap<QString, QVariant> &values)
{
    core::Trap trap(kForm, QStringLiteral("gridCategory_BeforeUpdate"));
    // The row belongs to the site the grid shows, whatever its SiteID cell
    // held.
    trap(1, [&] { values.insert(QStringLiteral("SiteID"), m_boundSite); });
}

// Edits to a site other than the current one leave the flag as it is. It is only ever set here,
// not cleared, so one change is remembered however many follow.
void frmCategories::gridCategory_AfterChange()
{
    core::ignoreErrors([&] {
        if (m_boundSite == gsCurrentSite)
            gbCategoriesChanged = true;
    });
}

void frmCategories::HelpButton_Click()
{
    core::ignoreErrors([&] { frmResources::instance().ShowHelpContext(kHelpTopic); });
}
