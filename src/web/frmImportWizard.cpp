/*
 * Leads the user through harvesting the links of a web page into a site's link list. The six
 * panels are numbered 0 to 5 and m_panel holds the one shown; Command1_Click validates a panel and
 * calls advance, goBack or addLinks. Reaching panel 3 starts ImportWebLinks, which fetches the
 * page with an engine of its own while events keep running, so a click on Cancel can arrive in the
 * middle of it. What it lists on panel 4 is judged again by addLinks before it is stored.
 * Form_Load and Form_Unload open and close the two recordsets that these steps share.
 */
#include "web/frmImportWizard.h"

#include "core/Trap.h"
#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modPairweave.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/App.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/VbError.h"
#include "web/FetchWait.h"
#include "web/clsHTTPEngine.h"
#include "web/modFileIO.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace {

const QString kModule = QStringLiteral("frmImportWizard");
const QString kExamplePage = QStringLiteral("http://www.example.com/links.htm");

// Removes the mnemonic mark, so that "&Next >" is announced as "Next >".
QString plain(QString caption) { return caption.remove(u'&'); }

QLabel *wrapped(const QString &text, QWidget *parent, const QString &name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    // Some of these labels show site names and addresses typed by the user, which must not be read
    // as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

} // namespace

// The hints leave a title bar without a close button, so the window is left through its buttons or
// Escape. The panels are built first because Form_Load fills the site list.
frmImportWizard::frmImportWizard(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmImportWizard"));
    setWindowTitle(QStringLiteral("Link Harvest"));
    setModal(true);
    buildPanels();
    Form_Load();
}

frmImportWizard::~frmImportWizard() { Form_Unload(); }

// Fills picFrame with the panels and adds the button row below them. The texts of Label1 2, 4 and
// 6 stay empty here and are set later, when the choices or counts they report are known.
void frmImportWizard::buildPanels()
{
    auto *stackHost = new QWidget(this);
    auto *stack = new QStackedLayout(stackHost);
    for (int i = 0; i < 6; ++i) {
        picFrame[i] = new QWidget(stackHost);
        picFrame[i]->setObjectName(QStringLiteral("picFrame_%1").arg(i));
        // The order of adding gives each panel its stack index, and showPanel relies on that index
        // being the picFrame number.
        stack->addWidget(picFrame[i]);
    }

    // Panel 0: the site and the page.
    {
        QWidget *p = picFrame[0];
        Label1[0] = wrapped(QStringLiteral("Select the site where the harvested links are be imported into:"), p,
                            QStringLiteral("Label1_0"));
        comboSiteList = new QComboBox(p);
        comboSiteList->setObjectName(QStringLiteral("comboSiteList"));
        comboSiteList->setEditable(false);
        comboSiteList->setAccessibleName(Label1[0]->text());
        Label1[1] = wrapped(QStringLiteral("Enter the URL that contains the links to harvest:"), p, QStringLiteral("Label1_1"));
        txtURL = new QLineEdit(p);
        txtURL->setObjectName(QStringLiteral("txtURL"));
        txtURL->setAccessibleName(Label1[1]->text());
        PreviewURL = new QToolButton(p);
        PreviewURL->setObjectName(QStringLiteral("PreviewURL"));
        PreviewURL->setIcon(icons::icon(QStringLiteral("site-selected")));
        PreviewURL->setToolTip(QStringLiteral("Preview Link Page..."));
        PreviewURL->setAccessibleName(PreviewURL->toolTip());
        connect(PreviewURL, &QToolButton::clicked, this, &frmImportWizard::PreviewURL_Click);
        Label2 = new QLabel(QStringLiteral("(Example: ") + kExamplePage + u')', p);
        Label2->setObjectName(QStringLiteral("Label2"));
        Label2->setStyleSheet(QStringLiteral("color: grey;"));

        auto *v = new QVBoxLayout(p);
        v->addWidget(Label1[0]);
        v->addWidget(comboSiteList);
        v->addSpacing(12);
        v->addWidget(Label1[1]);
        auto *row = new QHBoxLayout;
        row->addWidget(txtURL, 1);
        row->addWidget(PreviewURL);
        v->addLayout(row);
        v->addWidget(Label2);
        v->addStretch(1);
    }
    // Panel 1: the filters.
    {
        QWidget *p = picFrame[1];
        Label1[3] = wrapped(QStringLiteral("This Wizard can filter out links containing the same base URL as the link page that "
                                           "contains the links to harvest.  (These addresses will typically be links referencing "
                                           "pages within the same website; such as a \"Contact Us\" page.)  It can also filter out "
                                           "duplicate links found on that page.  "),
                            p, QStringLiteral("Label1_3"));
        Label1[7] = wrapped(QStringLiteral("To enable these features, check the appropriate boxes below:"), p, QStringLiteral("Label1_7"));
        FilterBaseURL = new QCheckBox(QStringLiteral("Filter links containing the same base URL"), p);
        FilterBaseURL->setObjectName(QStringLiteral("FilterBaseURL"));
        FilterDuplicates = new QCheckBox(QStringLiteral("Filter duplicate links"), p);
        FilterDuplicates->setObjectName(QStringLiteral("FilterDuplicates"));
        FilterBaseURL->setChecked(true);
        FilterDuplicates->setChecked(true);
        auto *v = new QVBoxLayout(p);
        v->addWidget(Label1[3]);
        v->addSpacing(8);
        v->addWidget(Label1[7]);
        v->addWidget(FilterBaseURL);
        v->addWidget(FilterDuplicates);
        v->addStretch(1);
    }
    // Panel 2: the summary; panel 3: harvesting.
    {
        Label1[2] = wrapped(QString(), picFrame[2], QStringLiteral("Label1_2"));
        auto *v = new QVBoxLayout(picFrame[2]);
        v->addWidget(Label1[2]);
        v->addStretch(1);
        Label1[5] = wrapped(QStringLiteral("Harvesting links, please standby..."), picFrame[3], QStringLiteral("Label1_5"));
        auto *w = new QVBoxLayout(picFrame[3]);
        w->addStretch(1);
        // Across the whole panel, so that the text is never cut short.
        Label1[5]->setAlignment(Qt::AlignCenter);
        w->addWidget(Label1[5]);
        w->addStretch(2);
    }
    // Panel 4: the addresses to add.
    {
        QWidget *p = picFrame[4];
        Label1[6] = wrapped(QString(), p, QStringLiteral("Label1_6"));
        LinkList = new QListWidget(p);
        LinkList->setObjectName(QStringLiteral("LinkList"));
        // Selecting rows and ticking them are separate: addLinks goes by the ticks alone.
        LinkList->setSelectionMode(QAbstractItemView::ExtendedSelection);
        LinkList->setUniformItemSizes(true);
        LinkList->setAccessibleName(QStringLiteral("Harvested links"));
        auto *v = new QVBoxLayout(p);
        v->addWidget(Label1[6]);
        v->addWidget(LinkList, 1);
    }
    // Panel 5: what was added.
    {
        QWidget *p = picFrame[5];
        Label1[4] = wrapped(QString(), p, QStringLiteral("Label1_4"));
        Label1[8] = wrapped(QStringLiteral("To ensure the links that you have just harvested contain appropriate information, step "
                                           "through the properties of each new link and complete the information needed."),
                            p, QStringLiteral("Label1_8"));
        Label1[9] = wrapped(QStringLiteral("To help you gather this information, you may wish to use the preview button located to "
                                           "the right of the Home Page URL in each Link property screen."),
                            p, QStringLiteral("Label1_9"));
        auto *v = new QVBoxLayout(p);
        v->addWidget(Label1[4]);
        v->addSpacing(8);
        v->addWidget(Label1[8]);
        v->addSpacing(4);
        v->addWidget(Label1[9]);
        v->addStretch(1);
    }

    HelpButton = new QPushButton(icons::icon(QStringLiteral("help")), QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAccessibleName(plain(HelpButton->text()));
    // In a dialog a focused auto-default button takes the Enter key. With this off, Enter goes to
    // Next, the default button.
    HelpButton->setAutoDefault(false);
    connect(HelpButton, &QPushButton::clicked, this, &frmImportWizard::HelpButton_Click);
    // The position in this array is the Index that Command1_Click receives: 0 Cancel, 1 Next, 2
    // Back. On screen Back stands before Next.
    const char *captions[3] = {"&Cancel", "&Next >", "< &Back"};
    for (int i = 0; i < 3; ++i) {
        Command1[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        Command1[i]->setObjectName(QStringLiteral("Command1_%1").arg(i));
        Command1[i]->setAccessibleName(plain(Command1[i]->text()));
        Command1[i]->setAutoDefault(false);
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    Command1[1]->setDefault(true);
    Command1[2]->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(HelpButton);
    buttons->addStretch(1);
    buttons->addWidget(Command1[0]);
    buttons->addSpacing(12);
    buttons->addWidget(Command1[2]);
    buttons->addWidget(Command1[1]);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(stackHost, 1);
    outer->addWidget(rule);
    outer->addLayout(buttons);

    const double dpi = vb::Screen::logicalDpiX();
    // A twip is 1/1440 inch, so 1500 twips at 96 dpi make 100 pixels. The larger of the designed
    // size and what the layout needs is taken in each direction, so that larger fonts still find
    // room.
    const QSize designed(vb::twipsToPixels(kWidth, dpi), vb::twipsToPixels(kHeight, dpi) - 30);
    const QSize need = outer->sizeHint();
    setFixedSize(std::max(designed.width(), need.width()), std::max(designed.height(), need.height()));
    showPanel(0);
}

// Opens both tables and fills the site list. A table that could not be opened leaves its recordset
// closed, which the steps below test with isOpen.
void frmImportWizard::Form_Load()
{
    core::Trap trap(kModule, QStringLiteral("Form_Load"));
    m_panel = 0;
    clsDAO dao;
    trap(1, [&] {
        if (auto rs = dao.OpenTable(gDB, QStringLiteral("tblLinkList")))
            m_links = *rs;
    });
    trap(2, [&] {
        if (auto rs = dao.OpenTable(gDB, QStringLiteral("tblSites")))
            m_sites = *rs;
    });
    trap(3, [&] {
        // Kept for harvest::Judge, which is given this size with each address, because addLinks
        // stores the address as the title too. Without the table it is 0.
        m_titleSize = m_links.isOpen() ? m_links.Fields(QStringLiteral("Title")).Size() : 0;
    });
    trap(4, [&] {
        if (!m_sites.isOpen() || m_sites.RecordCount() == 0)
            return;
        // Each entry carries its site's name exactly as stored: what is
        // shown may be read back trimmed, the item data never is.
        const dao::FieldValue id = m_sites.Fields(QStringLiteral("SiteID"));
        // id is fetched once and reads the field of whichever row is current, so moving through
        // the rows is enough.
        for (m_sites.MoveFirst(); !m_sites.Eof(); m_sites.MoveNext()) {
            const QString site = vb::NzText(id.Value());
            comboSiteList->addItem(site, site);
        }
    });
    trap(5, [&] {
        // With no match the list is left without a choice, and panel 0 asks for one before going
        // on.
        int pick = -1;
        for (int i = 0; i < comboSiteList->count(); ++i)
            if (comboSiteList->itemData(i).toString() == gsCurrentSite) {
                pick = i;
                break;
            }
        comboSiteList->setCurrentIndex(pick);
    });
}

void frmImportWizard::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    core::ignoreErrors([&] {
        if (m_links.isOpen())
            m_links.Close();
    });
    core::ignoreErrors([&] {
        if (m_sites.isOpen())
            m_sites.Close();
    });
}

void frmImportWizard::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (QWidget *owner = parentWidget()) {
        const QRect o = owner->frameGeometry();
        const QSize s = frameGeometry().size();
        // Centred over the owner: with an owner 1000 pixels wide at 200 and a window of 400, the
        // left edge comes to 200 + 600 / 2 = 500.
        move(o.left() + (o.width() - s.width()) / 2, o.top() + (o.height() - s.height()) / 2);
    }
}

QString frmImportWizard::chosenSite() const
{
    const int i = comboSiteList->currentIndex();
    return i < 0 ? QString() : comboSiteList->itemData(i).toString();
}

// Leaves the buttons alone; callers set them afterwards. The cast holds because buildPanels gives
// the host a QStackedLayout.
void frmImportWizard::showPanel(int panel)
{
    m_panel = panel;
    static_cast<QStackedLayout *>(picFrame[0]->parentWidget()->layout())->setCurrentIndex(panel);
}

// Of the three buttons, Back is off on panel 0, Cancel alone is on during panel 3, and Next alone
// is on at panel 5, by then reading Finish, so that links already added cannot be added again.
void frmImportWizard::setButtons()
{
    Command1[2]->setEnabled(m_panel == 1 || m_panel == 2 || m_panel == 4);
    // Cancel stays usable while the page is being fetched: it ends the
    // fetch at once.
    Command1[0]->setEnabled(m_panel != 5);
    Command1[1]->setEnabled(m_panel != 3);
}

// Reaching panel 3 runs the whole harvest before this returns. The buttons are set first, so the
// right ones work during the fetch.
void frmImportWizard::advance()
{
    if (m_panel < 5)
        showPanel(m_panel + 1);
    setButtons();
    if (m_panel == 3)
        harvestNow();
}

void frmImportWizard::harvestNow()
{
    // Lets panel 3 be painted before the fetch takes over.
    vb::DoEvents();
    vb::Screen::setMousePointer(vb::vbArrowHourglass);
    ImportWebLinks();
    vb::Screen::setMousePointer(vb::vbDefault);
    if (m_cancelled) {
        // Calls the base class, because the reject of this class would go through Command1_Click
        // and ask the user to confirm a cancel already made.
        QDialog::reject();
        return;
    }
    if (!m_failed) {
        showPanel(4);
        Label1[6]->setText(harvest::HarvestedText(LinkList->count()));
    }
    Command1[0]->setEnabled(true);
    Command1[1]->setEnabled(true);
    Command1[2]->setEnabled(true);
}

void frmImportWizard::goBack()
{
    // Panel 3 is no place to stop at, so from the list on 4 the way back leads to the summary on
    // 2; elsewhere it is one step, such as 2 to 1.
    if (m_panel > 0)
        showPanel(m_panel == 4 ? 2 : m_panel - 1);
    Command1[2]->setEnabled(m_panel > 0);
    Command1[0]->setEnabled(true);
    Command1[1]->setEnabled(true);
}

// Leaves a note for harvestNow, which otherwise goes on to panel 4. Callers pass 2, the summary,
// from where Next starts another try.
void frmImportWizard::failTo(int panel)
{
    m_failed = true;
    showPanel(panel);
}

void frmImportWizard::Command1_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    switch (Index) {
    case 0:
        quiet(1, [&] {
            // The engine pointer is set while ImportWebLinks is running, so this click arrives
            // from inside its work. The window is not closed here: harvestNow does that once the
            // fetch has returned.
            if (m_engine) {
                // Ends both waits of the fetch at once: the connection
                // wait sees an error number, the page wait the flag.
                m_cancelled = true;
                m_engine->ErrNumber = -1;
                m_engine->EndConnectToServer();
                web::wakeFetchWait();
                return;
            }
            if (vb::MsgBox(QStringLiteral("Are you sure you wish to cancel this import?"), vb::vbYesNo + vb::vbQuestion)
                == vb::vbYes)
                QDialog::reject();
        });
        break;
    case 1:
        quiet(2, [&] {
            // The caption doubles as the state of the button: addLinks sets exactly this text,
            // ampersand included, and the next click closes the wizard as accepted.
            if (Command1[1]->text() == QStringLiteral("&Finish")) {
                accept();
                return;
            }
            switch (m_panel) {
            case 0:
                if (comboSiteList->currentIndex() < 0) {
                    vb::MsgBox(QStringLiteral("You must select a site to continue."), vb::vbExclamation);
                    return;
                }
                if (txtURL->text().isEmpty()) {
                    vb::MsgBox(QStringLiteral("You must enter the URL you wish to import before continuing."), vb::vbExclamation);
                    return;
                }
                if (!HasURLScheme(txtURL->text())) {
                    vb::MsgBox(QStringLiteral("The URL is improperly formatted.  (Example: ") + kExamplePage + u')',
                               vb::vbExclamation);
                    return;
                }
                advance();
                return;
            case 1:
                // Built anew each time panel 1 is left, so changes made after going back show up
                // in the summary.
                Label1[2]->setText(harvest::SummaryText(comboSiteList->currentText(), txtURL->text(),
                                                        {FilterBaseURL->isChecked(), FilterDuplicates->isChecked()}));
                advance();
                return;
            case 4:
                addLinks();
                return;
            default:
                advance();
                return;
            }
        });
        break;
    case 2:
        quiet(3, [&] { goBack(); });
        break;
    default: break;
    }
}

void frmImportWizard::reject()
{
    // Escape answers as the Cancel button does, when it may.
    if (Command1[0]->isEnabled())
        Command1_Click(0);
}

void frmImportWizard::HelpButton_Click()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [] { frmResources::instance().ShowHelpContext(kHelpContext); });
}

void frmImportWizard::PreviewURL_Click()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] { OpenWebBrowser(txtURL->text()); });
}

// Fetches the page and fills LinkList. Whether it was cancelled or sent back to another panel is
// left in m_cancelled and m_failed for harvestNow; messages to the user are shown here. Both flags
// and the list are reset first, because the user may go back and harvest again.
void frmImportWizard::ImportWebLinks()
{
    core::Trap trap(kModule, QStringLiteral("ImportWebLinks"));
    m_failed = false;
    m_cancelled = false;
    LinkList->clear();

    QString address;
    qint16 port = 80;
    QString proxy;
    trap(2, [&] {
        address = txtURL->text();
        while (address.endsWith(u' '))
            address.chop(1);
    });
    trap(3, [&] {
        clsDAO dao;
        // A successful search leaves m_sites on the site's row, from which port and proxy are
        // read. Without one, port 80 and no proxy are used.
        if (m_sites.isOpen() && dao.Search(m_sites, dao::Criterion::equals(QStringLiteral("SiteID"), chosenSite()))) {
            const vb::Variant p = m_sites.value(QStringLiteral("HTTPPort"));
            port = vb::IsNull(p) ? qint16(80) : vb::CInt(p);
            proxy = vb::NzText(m_sites.value(QStringLiteral("ProxyServer")));
        }
    });
    if (trap.leaving())
        return;

    clsHTTPEngine engine;
    m_engine = &engine;
    // Declared after the engine and so destroyed before it: on every return from here on the
    // connection is closed and m_engine is nulled while the engine still exists. A later Cancel
    // then asks for confirmation again.
    struct Release {
        frmImportWizard *w;
        clsHTTPEngine &e;
        ~Release()
        {
            core::ignoreErrors([&] { e.EndConnectToServer(); });
            w->m_engine = nullptr;
        }
    } release{this, engine};

    engine.setParent(this);
    engine.HTTPPort = port;
    engine.ProxyServer = proxy;
    engine.setLocalFile(vb::App::PathOf(QStringLiteral("$$$http.tmp")));

    auto noConnection = [&] {
        vb::MsgBox(QStringLiteral("Could not establish a connected to the Internet."), vb::vbExclamation);
        failTo(2);
    };
    // A page on this computer needs no Internet connection.
    bool online = true;
    trap(5, [&] { online = harvest::IsLoopbackAddress(address) || EnsureInternetConnection(); });
    if (trap.leaving())
        return;
    if (!online) {
        noConnection();
        return;
    }
    trap(6, [&] {
        // The control adds to the lists, so entries already there would mix with the new ones; a
        // GetComplete still set would end the page wait at once.
        engine.AnchorListBox->clear();
        engine.ImageFileListBox->clear();
        engine.GetComplete = false;
    });
    trap(7, [&] { engine.setURL(harvest::RequestAddress(address)); });
    if (address.isEmpty() || trap.leaving())
        return;

    bool started = false;
    trap(9, [&] { started = engine.ConnectToServer(); });
    if (trap.leaving())
        return;
    // Stopped or cancelled: nothing of this page is listed, nothing added.
    auto ended = [&] {
        // A cancel closes the whole wizard in harvestNow, while a stop returns to the summary.
        if (m_cancelled)
            return true;
        if (gbStopRequested) {
            failTo(2);
            return true;
        }
        return false;
    };
    // Asked before the error number is looked at, because Cancel sets that number to -1 and would
    // otherwise bring up an error text.
    if (ended())
        return;
    if (!started && engine.ErrNumber == 0) {
        noConnection();
        return;
    }
    if (engine.ErrNumber != 0) {
        vb::MsgBox(SocketErrorText(qint16(engine.ErrNumber)));
        return;
    }

    web::FetchWait([&] { return engine.GetComplete || m_cancelled; });
    if (ended())
        return;
    if (!engine.GetComplete) {
        vb::MsgBox(QStringLiteral("Could not connect to ") + engine.URL() + u'.', vb::vbExclamation);
        failTo(2);
        return;
    }

    trap(13, [&] {
        QListWidget *anchors = engine.AnchorListBox;
        if (anchors->count() == 0) {
            vb::MsgBox(QStringLiteral("A connection was established, but no links were found."), vb::vbExclamation);
            return;
        }
        QStringList found;
        found.reserve(anchors->count());
        for (int i = 0; i < anchors->count(); ++i)
            found << anchors->item(i)->text();
        const QStringList listed = harvest::ListedAddresses(
            found, engine.HostName, {FilterBaseURL->isChecked(), FilterDuplicates->isChecked()});
        // Ticked only what the import would take: the same rule, judged
        // against the same links of the site.
        const QSet<QString> known = refusedAsDuplicates();
        LinkList->setUpdatesEnabled(false);
        for (const QString &a : listed) {
            auto *item = new QListWidgetItem(a);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // Rows that would be refused are listed unticked, so the user sees them and may still
            // tick them; addLinks then judges them again.
            const bool taken = harvest::Judge(a, m_titleSize, known) == harvest::Refusal::None;
            item->setCheckState(taken ? Qt::Checked : Qt::Unchecked);
            LinkList->addItem(item);
        }
        LinkList->setUpdatesEnabled(true);
        if (LinkList->count() > 0)
            LinkList->setCurrentRow(0);
    });
}

// Collects the home pages that the query returns for one site. They are read from the database at
// each call, so links added since the last one count as well.
QSet<QString> frmImportWizard::knownAddresses(const QString &site) const
{
    QSet<QString> known;
    dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryLinkList"));
    q.Parameters(QStringLiteral("Site")).setValue(site);
    q.Parameters(QStringLiteral("StatusLow")).setValue(-1);
    q.Parameters(QStringLiteral("StatusHigh")).setValue(6);
    dao::Recordset rs = q.OpenRecordset(dao::dbOpenDynaset);
    if (rs.RecordCount() > 0) {
        const dao::FieldValue home = rs.Fields(QStringLiteral("HomePage"));
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            known.insert(vb::NzText(home.Value()));
    }
    rs.Close();
    q.Close();
    return known;
}

QSet<QString> frmImportWizard::refusedAsDuplicates() const
{
    QSet<QString> known;
    // With the filter off, or when the query fails, the set stays empty and holds no address to
    // refuse as already known.
    if (FilterDuplicates->isChecked())
        core::ignoreErrors([&] { known = knownAddresses(chosenSite()); });
    return known;
}

// Stores the ticked addresses as new rows of the chosen site, counts what was taken and what was
// refused, and turns to the last panel. One bad row does not stop the others.
void frmImportWizard::addLinks()
{
    m_counts = {};
    const QString site = chosenSite();
    // Read again and not kept from the listing, as the site's links may have changed in between.
    QSet<QString> known = refusedAsDuplicates();
    const QString comment = QStringLiteral("Link was added via the Link Harvest Wizard on ")
        + vb::FormatDate(QDateTime::currentDateTime(), QStringLiteral("Long Date"));

    // One transaction for the whole list: a row the database refuses is
    // left out and the others still go in.
    const bool inTransaction = core::ignoreErrors([] { gWorkspace.BeginTrans(); });
    std::optional<std::array<dao::FieldValue, 6>> fields;
    core::ignoreErrors([&] {
        // The order here is the index used in the loop: 0 site, 1 title, 2 home page, 3 message, 4
        // status, 5 comment. If the lookup fails, fields stays empty and each row that passes the
        // judgement is counted as refused by the store.
        fields = std::array<dao::FieldValue, 6>{m_links.Fields(QStringLiteral("SiteName")), m_links.Fields(QStringLiteral("Title")),
                                                m_links.Fields(QStringLiteral("HomePage")), m_links.Fields(QStringLiteral("Message")),
                                                m_links.Fields(QStringLiteral("Status")), m_links.Fields(QStringLiteral("Comments"))};
    });
    const vb::Variant siteValue(site), commentValue(comment), one(1), offer(0);
    for (int i = 0; i < LinkList->count(); ++i) {
        const QListWidgetItem *item = LinkList->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const QString address = item->text();
        // Judged per row because the set grows: with the filter on and the same address ticked
        // twice, the first is stored and added to known, so the second meets itself there.
        const harvest::Refusal why = harvest::Judge(address, m_titleSize, known);
        if (why != harvest::Refusal::None) {
            m_counts.count(why);
            continue;
        }
        // Caught here rather than through a wrapped call: this runs once a row.
        bool stored = false;
        if (fields) {
            try {
                const auto &f = *fields;
                const vb::Variant a(address);
                m_links.AddNew();
                f[0].setValue(siteValue);
                f[1].setValue(a);
                f[2].setValue(a);
                f[3].setValue(one);
                f[4].setValue(offer);
                f[5].setValue(commentValue);
                m_links.Update();
                // Reached once Update has gone through; an error at any point before it leaves
                // stored false.
                stored = true;
            } catch (const std::exception &) {
            }
        }
        if (stored) {
            ++m_counts.added;
            if (FilterDuplicates->isChecked())
                known.insert(address);
        } else {
            core::ignoreErrors([&] {
                // An AddNew that was not completed is dropped, so the next row starts afresh.
                if (m_links.editMode() != 0)
                    m_links.CancelUpdate();
            });
            ++m_counts.refusedByStore;
        }
    }
    // If the commit fails, the rows are rolled back and their count moves over: 12 added and 1
    // refused become 0 added and 13 refused. Without a transaction there is nothing to commit and
    // the counts stand.
    if (inTransaction && !core::ignoreErrors([] { gWorkspace.CommitTrans(); })) {
        core::ignoreErrors([] { gWorkspace.Rollback(); });
        m_counts.refusedByStore += m_counts.added;
        m_counts.added = 0;
    }

    gbLinksImported = true;
    Command1[1]->setText(QStringLiteral("&Finish"));
    Command1[1]->setAccessibleName(QStringLiteral("Finish"));
    Label1[4]->setText(harvest::FinishText(site, m_counts, m_titleSize));
    advance();
}
