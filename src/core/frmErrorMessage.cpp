/*
 * Builds and runs a modal error box whose layout is reckoned in twips and turned into pixels for
 * the screen in use. The constructor creates the widgets and records the program's mouse pointer;
 * the caller then sets text and icon, and run() shows the box. Showing it triggers Form_Activate,
 * which places everything from the height of the message label, so the message must be set before
 * that. The Details button only changes the window height. The recorded pointer goes back once, on
 * a real hide or on destruction.
 */
#include "core/frmErrorMessage.h"

#include "core/modErrorHandler.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"

#include <QApplication>
#include <QHideEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// An inch has 1440 twips, so at 96 dpi a pixel is 15 twips and the 6105 wide window becomes 407
// pixels. Without any screen 96 dpi is assumed.
double pixelsPerTwip(const QWidget *w)
{
    const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return dpi / 1440.0;
}

int px(const QWidget *w, int twips) { return qRound(twips * pixelsPerTwip(w)); }
int tw(const QWidget *w, int pixels) { return qRound(pixels / pixelsPerTwip(w)); }

} // namespace

frmErrorMessage::frmErrorMessage(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmErrorMessage"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(vb::App::Title() + QStringLiteral(" error"));
    // The pointer must be read here, before Form_Activate sets the default one, or there would be
    // nothing to give back.
    setModal(true);
    // The pointer of whatever was running when the error came; the dialog
    // gives it back when it closes.
    m_savedPointer = vb::Screen::mousePointer();

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    // Plain text keeps angle brackets in a message from being taken as markup.
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const QIcon pictures[2] = {style()->standardIcon(QStyle::SP_MessageBoxWarning),
                               style()->standardIcon(QStyle::SP_MessageBoxCritical)};
    for (int i = 0; i < 2; ++i) {
        ImageIcon[i] = new QLabel(this);
        ImageIcon[i]->setObjectName(QStringLiteral("ImageIcon_%1").arg(i));
        ImageIcon[i]->setPixmap(pictures[i].pixmap(px(this, 480), px(this, 480)));
        ImageIcon[i]->setGeometry(px(this, 180), px(this, 180), px(this, 480), px(this, 480));
        // Both pictures share one spot and start hidden; Form_Activate shows the one that fits the
        // icon number.
        ImageIcon[i]->hide();
    }

    errorButton[0] = new QPushButton(QStringLiteral("&OK"), this);
    errorButton[1] = new QPushButton(QStringLiteral("&Details >"), this);
    for (int i = 0; i < 2; ++i) {
        errorButton[i]->setObjectName(QStringLiteral("errorButton_%1").arg(i));
        connect(errorButton[i], &QPushButton::clicked, this, [this, i] { errorButton_Click(i); });
    }
    errorButton[0]->setDefault(true);

    txtDetails = new QPlainTextEdit(this);
    txtDetails->setObjectName(QStringLiteral("txtDetails"));
    txtDetails->setReadOnly(true);
    txtDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDetails->viewport()->setCursor(Qt::ArrowCursor);

    // Only the width is final here. The height depends on the message and is set when the dialog
    // is shown.
    setFixedWidth(px(this, kWidth));
    setMessage(standardMessage());
}

QString frmErrorMessage::standardMessage()
{
    return QStringLiteral("An error has occured in this application.\r\n\r\nIf this error persists, exit ")
        + vb::App::Title()
        + QStringLiteral(" and restart the program.\r\nIf it still persists, please contact Technical Support Services.");
}

QString frmErrorMessage::detailsText(const clsErrorHandler &e)
{
    const QString nl = QStringLiteral("\r\n");
    return QStringLiteral("The following run-time error occured:") + nl
        + QStringLiteral("Error Number: \t") + QString::number(e.Number) + nl
        + QStringLiteral("Description: \t") + e.Description + nl
        + QStringLiteral("Source:     \t") + e.Source + nl
        + QStringLiteral("Module:     \t") + e.ModuleName + nl
        + QStringLiteral("Sub/Func: \t") + e.SubName + nl
        + QStringLiteral("Line Number: \t") + QString::number(e.LineNumber);
}

// The label gets a fixed width and whatever height the wrapped text needs at that width. The
// buttons, the details box and the window are not moved here, so a message set while the dialog is
// showing leaves them where they were.
void frmErrorMessage::setMessage(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lblMessage->setText(shown);
    const int w = px(this, 5070);
    lblMessage->setGeometry(px(this, 900), px(this, kLabelTop), w, lblMessage->heightForWidth(w));
}

void frmErrorMessage::setDetails(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    txtDetails->setPlainText(shown);
}

int frmErrorMessage::labelHeightTwips() const { return tw(this, lblMessage->height()); }

// Takes an outer height, while Qt wants the height without the frame. With 2035 twips at 96 dpi
// and a frame of 30 pixels, the inside becomes 136 - 30 = 106 pixels. The lower bound of 1 keeps
// the height positive.
void frmErrorMessage::setHeightTwips(int twips)
{
    m_heightTwips = twips;
    // The drawn sizes are outer sizes: take the title bar off when the
    // window system has told us how big it is.
    int frame = isVisible() ? frameGeometry().height() - geometry().height() : 0;
    if (frame <= 0) // no window manager (yet): allow for a usual title bar
        frame = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    setFixedHeight(std::max(1, px(this, twips) - frame));
}

// Lays out the closed state. A label of 600 twips gives a window of 2035, buttons at 1260 and the
// details box at 1755.
void frmErrorMessage::Form_Activate()
{
    const int lblH = labelHeightTwips();
    setHeightTwips(activatedHeight(lblH));
    if (const QScreen *s = screen()) {
        const QRect r = s->availableGeometry();
        // move() places the outer frame, so the centring uses the outer height and not height(),
        // which leaves the title bar out.
        move(r.center() - QPoint(width() / 2, px(this, m_heightTwips) / 2));
    }
    const int index = IconIndex(m_icon);
    ImageIcon[index]->show();
    ImageIcon[1 - index]->hide();
    errorButton[0]->setGeometry(px(this, 2460), px(this, buttonTop(lblH)), px(this, 1185), px(this, 330));
    errorButton[1]->setGeometry(px(this, 4770), px(this, buttonTop(lblH)), px(this, 1095), px(this, 330));
    // The details box is never hidden: it lies below the buttons and comes into view when the
    // window grows.
    txtDetails->setGeometry(px(this, 60), px(this, detailsTop(lblH)), px(this, 5985), px(this, 1785));
    // The program-wide pointer (an hourglass of a run or a shut-down) would
    // hide the dialog's own arrow.
    vb::Screen::setMousePointer(vb::vbDefault);
    m_pointerTaken = true;
}

void frmErrorMessage::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Form_Activate();
}

void frmErrorMessage::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // Minimising is a spontaneous hide; only a real close gives the pointer back.
    if (!e->spontaneous())
        restorePointer();
}

// Covers a dialog destroyed while still showing: once the base destructor runs, this class's
// hideEvent can no longer be reached.
frmErrorMessage::~frmErrorMessage() { restorePointer(); }

void frmErrorMessage::restorePointer()
{
    if (!m_pointerTaken)
        return;
    // Cleared first, so that the destructor after a normal close does not set the pointer a second
    // time over one chosen since.
    m_pointerTaken = false;
    vb::Screen::setMousePointer(m_savedPointer);
}

void frmErrorMessage::errorButton_Click(int index)
{
    if (index == 0) {
        accept();
        return;
    }
    const int lblH = labelHeightTwips();
    // The height is worked out from the state before the click, so the flag may flip only
    // afterwards. For a label of 600 twips, opening gives 3995 and closing 2040.
    setHeightTwips(toggledHeight(lblH, m_detailsShown));
    m_detailsShown = !m_detailsShown;
    errorButton[1]->setText(m_detailsShown ? QStringLiteral("< &Details") : QStringLiteral("&Details >"));
}

int frmErrorMessage::run()
{
    return vb::dialogs().runModal(*this);
}
