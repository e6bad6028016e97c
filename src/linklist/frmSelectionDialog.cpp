/*
 * Shows a list of texts in a modal window of fixed size and leaves the position of the chosen one,
 * as decimal text, in a hidden line edit. The buttons, a double-click and Escape all end in
 * buttonSelection_Click, which sets or clears that text before it closes the dialog. The geometry
 * is worked out once in the constructor and again at each show, when the entries and the real
 * window frame can be taken into account.
 */
#include "linklist/frmSelectionDialog.h"

#include "core/frmResources.h"
#include "platform/runtime/Screen.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

namespace {

// Falls back from the widget's own screen to the primary one, and to 96 when there is none.
double dpiOf(const QWidget *w)
{
    const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInch() : 96.0;
}

QString withoutAmpersand(QString caption) { return caption.remove(QLatin1Char('&')); }

} // namespace

frmSelectionDialog::frmSelectionDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmSelectionDialog"));
    setWindowTitle(QStringLiteral("#"));
    setModal(true);
    setSizeGripEnabled(false);

    lstSelections = new QListWidget(this);
    lstSelections->setObjectName(QStringLiteral("lstSelections"));
    lstSelections->setSelectionMode(QAbstractItemView::SingleSelection);
    // Still the placeholder title here; the windowTitleChanged connection below keeps the name in
    // step with the caption set later.
    lstSelections->setAccessibleName(windowTitle());
    connect(lstSelections, &QListWidget::itemDoubleClicked, this, [this] { lstSelections_DblClick(); });

    const char *captions[3] = {"&OK", "&Cancel", "&Help"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("buttonSelection_%1").arg(i));
        b->setAccessibleName(withoutAmpersand(b->text()));
        // Otherwise a focused Cancel or Help would take over as default button, and Enter would no
        // longer mean OK.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { buttonSelection_Click(i); });
        buttonSelection[i] = b;
    }
    buttonSelection[0]->setDefault(true);

    txtSelectionMade = new QLineEdit(this);
    txtSelectionMade->setObjectName(QStringLiteral("txtSelectionMade"));
    txtSelectionMade->hide();

    connect(this, &QWidget::windowTitleChanged, lstSelections, &QWidget::setAccessibleName);
    layOut();
}

// An owner 800 wide at left 100 and a dialog 300 wide give 100 + 250 = 350. A dialog larger than
// its owner gets a negative offset and overhangs evenly on both sides.
QPoint frmSelectionDialog::centredOver(const QRect &owner, const QSize &size)
{
    return {owner.left() + (owner.width() - size.width()) / 2, owner.top() + (owner.height() - size.height()) / 2};
}

void frmSelectionDialog::layOut()
{
    const double dpi = dpiOf(this);
    QRect list = vb::twipsToPixels(listRect(), dpi);
    // An entry that does not fit widens the list (the buttons and the window
    // move out with it), never cuts the entry: a scroll bar, when the
    // entries outgrow the list's height, takes its share too.
    const int frame = 2 * lstSelections->frameWidth();
    // An empty list has no row 0 to measure. The height is reckoned as if each row were as high as
    // the first.
    const bool scrolls = lstSelections->count() > 0
        && lstSelections->count() * lstSelections->sizeHintForRow(0) > list.height() - frame;
    const int scrollBar = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lstSelections) : 0;
    // With a list 200 wide, an entry of 230, a frame of 2 and a scroll bar of 17, grow is 49; when
    // all fits it is 0.
    const int grow = std::max(0, lstSelections->sizeHintForColumn(0) + frame + scrollBar - list.width());
    list.setWidth(list.width() + grow);
    lstSelections->setGeometry(list);
    int buttonWidth = vb::twipsToPixels(buttonRect(0).width(), dpi);
    // A caption that does not fit widens the buttons, never shrinks the font.
    for (QPushButton *b : buttonSelection)
        buttonWidth = std::max(buttonWidth, b->sizeHint().width());
    for (int i = 0; i < 3; ++i) {
        QRect r = vb::twipsToPixels(buttonRect(i), dpi);
        r.translate(grow, 0);
        r.setWidth(buttonWidth);
        r.setHeight(std::max(r.height(), buttonSelection[i]->sizeHint().height()));
        buttonSelection[i]->setGeometry(r);
    }
    // The drawn size is the outer size: take off the frame the window system
    // adds, or a usual title bar while it has not told us.
    int frameH = frameGeometry().height() - geometry().height();
    int frameW = frameGeometry().width() - geometry().width();
    if (!isVisible() || frameH <= 0) {
        frameH = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frameW = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    }
    // The second value is a floor: widened buttons, like the list's bottom edge below, keep 8
    // pixels to the window's edge even if the drawn size is smaller.
    const int w = std::max(vb::twipsToPixels(kWidth, dpi) - frameW + grow, buttonSelection[0]->geometry().right() + 8);
    const int h = std::max(vb::twipsToPixels(kHeight, dpi) - frameH, list.bottom() + 8);
    setFixedSize(w, h);
}

void frmSelectionDialog::ensureLoaded()
{
    if (!m_loaded) {
        // Set before the call, so that Form_Load runs once even if it should lead back here.
        m_loaded = true;
        Form_Load();
    }
}

void frmSelectionDialog::Form_Load() { txtSelectionMade->clear(); }

void frmSelectionDialog::Form_Activate() { lstSelections->setFocus(Qt::OtherFocusReason); }

void frmSelectionDialog::showEvent(QShowEvent *e)
{
    ensureLoaded();
    QDialog::showEvent(e);
    // Must come before the move, since centring uses the final size.
    layOut();
    if (QWidget *owner = parentWidget())
        move(centredOver(owner->frameGeometry(), frameGeometry().size()));
    Form_Activate();
}

// index is the button's place in the captions array: 0 OK, 1 Cancel, 2 Help. Help leaves the
// dialog open and the answer untouched.
void frmSelectionDialog::buttonSelection_Click(int index)
{
    switch (index) {
    case 0: {
        const QList<QListWidgetItem *> chosen = lstSelections->selectedItems();
        // OK with nothing chosen is a Cancel: the callers index their arrays
        // with the answer, and -1 indexes nothing.
        if (chosen.isEmpty()) {
            txtSelectionMade->clear();
            QDialog::reject();
            return;
        }
        // Positions count from 0, so the third entry answers "2". The text is set before accept,
        // ready for whoever reads it once the dialog closes.
        txtSelectionMade->setText(QString::number(lstSelections->row(chosen.first())));
        accept();
        return;
    }
    case 1:
        txtSelectionMade->clear();
        // The base class is named on purpose: the override below calls this method with 1, so a
        // plain reject() would recurse without end.
        QDialog::reject();
        return;
    case 2:
        frmResources::instance().ShowHelpContext(kHelpContext);
        return;
    default:
        return;
    }
}

void frmSelectionDialog::lstSelections_DblClick() { buttonSelection_Click(0); }

// Goes through the Cancel branch so that the answer is cleared as well.
void frmSelectionDialog::reject()
{
    // Escape closes the window as Cancel does.
    buttonSelection_Click(1);
}
