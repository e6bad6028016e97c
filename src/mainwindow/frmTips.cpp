/*
 * Shows one tip at a time from a tips database, starting with a randomly drawn one. showAtStartup
 * runs the whole life of the window: Form_Load opens the database, lays out and places the window
 * and picks a tip, the modal loop handles the buttons, and Form_Unload closes the database and
 * stores the check box's choice. CurrentTip holds the number being looked up, while rsTips stands
 * on the record being shown. m_unloaded makes the unloading happen once, whichever way the window
 * ends.
 */
#include "mainwindow/frmTips.h"

#include "core/Trap.h"
#include "core/clsDAO.h"
#include "core/frmErrorMessage.h"
#include "core/frmResources.h"
#include "core/modErrorHandler.h"
#include "core/modPairweave.h"
#include "mainwindow/frmMain.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/VbError.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>

namespace {

const QString kModule = QStringLiteral("frmTips");

// Holds an optional replacement for the random draw. While it is empty, Form_Load uses Qt's
// generator.
std::function<int(int)> &tipDraw()
{
    static std::function<int(int)> draw;
    return draw;
}

double dpiX() { return vb::Screen::logicalDpiX(); }
double dpiY() { return vb::Screen::logicalDpiY(); }
int px(int twips) { return vb::twipsToPixels(twips, dpiX()); }
int pxY(int twips) { return vb::twipsToPixels(twips, dpiY()); }
int tw(int pixels) { return vb::pixelsToTwips(pixels, dpiX()); }
int twY(int pixels) { return vb::pixelsToTwips(pixels, dpiY()); }

// A tips file that cannot be opened is worth one report, never the end of
// the program: the error goes to the log and the error dialog, and the
// start-up carries on.
void reportOnce(const vb::VbError &e, int step)
{
    core::ignoreErrors([&] {
        RecordError(kModule, QStringLiteral("Form_Load"), e, step);
        LogError(frmErrorMessage::detailsText(gErrorHandler()));
    });
    core::ignoreErrors([] { ShowErrorDialog(vb::vbExclamation); });
}

} // namespace

// The function given here receives the number of tips, and its result is looked up as the tip's
// ID, so it should answer from 1 up to that number.
void frmTips::setTipDraw(std::function<int(int)> draw) { tipDraw() = std::move(draw); }

// Only creates the controls. Their places, the title and the tip texts come from Form_Load, so the
// window is not ready to show before that has succeeded.
frmTips::frmTips(frmMain *main) : QDialog(main), m_main(main)
{
    setObjectName(QStringLiteral("frmTips"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setAutoFillBackground(true);
    QPalette white = Shape1->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    Shape1->setPalette(white);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(icons::icon(QStringLiteral("tip")).pixmap(32, 32));
    Image1->setAlignment(Qt::AlignCenter);

    Header = new QLabel(this);
    Header->setObjectName(QStringLiteral("Header"));
    Header->setTextFormat(Qt::PlainText);
    Header->setWordWrap(true);
    QFont bold = Header->font();
    bold.setPointSizeF(9.75);
    bold.setBold(true);
    Header->setFont(bold);
    // The header lies on the white panel, so it shares the fixed black on white instead of
    // following the desktop's colours.
    Header->setPalette(white);

    Body = new QLabel(this);
    Body->setObjectName(QStringLiteral("Body"));
    Body->setTextFormat(Qt::PlainText);
    Body->setWordWrap(true);
    Body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Body->setAutoFillBackground(true);
    QPalette window = Body->palette();
    // The label is painted with the Window and WindowText roles, so the desktop's colours for text
    // fields are copied into those two.
    window.setColor(QPalette::Window, window.color(QPalette::Base));
    window.setColor(QPalette::WindowText, window.color(QPalette::Text));
    Body->setPalette(window);

    // Never shown: it carries the help context of the current tip from DisplayCurrentTip to the
    // More Info button.
    HelpIndex = new QLabel(QStringLiteral("0"), this);
    HelpIndex->setObjectName(QStringLiteral("HelpIndex"));
    HelpIndex->hide();

    TipOption = new QCheckBox(QStringLiteral("Show Tips On Startup"), this);
    TipOption->setObjectName(QStringLiteral("TipOption"));
    TipOption->setAccessibleName(TipOption->text());
    TipOption->setChecked(true);

    const char *captions[] = {"&Next Tip >>", "&Close", "&More Info"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("buttonTips_%1").arg(i));
        QString plain = b->text();
        b->setAccessibleName(plain.remove(u'&'));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { buttonTips_Click(i); });
        buttonTips[size_t(i)] = b;
    }
    buttonTips[1]->setDefault(true);
    buttonTips[2]->setEnabled(false);
}

// Covers a window destroyed without passing through done. After a failed load the flag is already
// set, so the ShowTips setting is left as it was.
frmTips::~frmTips()
{
    if (!m_unloaded)
        Form_Unload();
}

void frmTips::showAtStartup(frmMain *main)
{
    frmTips tips(main);
    if (!tips.Form_Load())
        return;
    vb::dialogs().runModal(tips);
    if (!tips.m_unloaded)
        tips.Form_Unload();
}

// Returns false only when the database or its table cannot be opened. Errors in the later steps go
// to the trap under their step number.
bool frmTips::Form_Load()
{
    // The tips file is opened here, not through the data-access class,
    // whose answer to a missing file or a wrong password is to end the
    // program.
    try {
        dbTips = gWorkspace.OpenDatabase(vb::App::PathOf(QStringLiteral("Tips.mdb")), false, false,
                                         clsDAO::connectString());
        rsTips = dbTips.OpenRecordset(QStringLiteral("tblTips"), dao::dbOpenDynaset);
    } catch (const vb::VbError &e) {
        // Each close has its own guard because the failure may have come before either object was
        // open. Empty objects then replace both, so no half-opened handle remains.
        core::ignoreErrors([this] { rsTips.Close(); });
        core::ignoreErrors([this] { dbTips.Close(); });
        rsTips = dao::Recordset();
        dbTips = dao::Database();
        reportOnce(e, 1);
        m_unloaded = true; // nothing to unload: the window is never shown
        return false;
    }

    core::Trap trap(kModule, QStringLiteral("Form_Load"));
    trap(2, [this] { setWindowTitle(gsProgramTitle + QStringLiteral(" Tips")); });
    // arrange fixes the window's size, and place needs that size to centre it.
    trap(3, [this] {
        arrange();
        place();
    });
    int count = 0;
    trap(4, [&] {
        // A DAO dynaset counts only the records visited so far, so going to the last one makes
        // RecordCount complete. The bookmark then taken is that of the first record, the fallback
        // for the search below.
        rsTips.MoveLast();
        rsTips.MoveFirst();
        count = rsTips.RecordCount();
        SavedBookmark = rsTips.Bookmark();
    });
    trap(5, [&] {
        // bounded(count) gives 0 to count - 1, and adding 1 makes it a tip number: with 12 tips, a
        // draw of 0 is tip 1 and a draw of 11 is tip 12.
        const int drawn = tipDraw() ? tipDraw()(count) : int(QRandomGenerator::global()->bounded(count)) + 1;
        CurrentTip = qint16(drawn);
    });
    trap(6, [this] {
        rsTips.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), int(CurrentTip)));
        // IDs can have gaps. After a failed find the current record cannot be relied on, so the
        // first tip is shown instead.
        if (rsTips.NoMatch())
            rsTips.setBookmark(SavedBookmark);
    });
    trap(7, [this] { DisplayCurrentTip(); });
    return true;
}

// Copies the current record into the labels, and leaves them unchanged when the recordset is
// closed or stands on no record.
void frmTips::DisplayCurrentTip()
{
    if (!rsTips.isOpen() || rsTips.Eof() || rsTips.Bof())
        return;
    Header->setText(rsTips.value(QStringLiteral("Header")).toString());
    QString body = rsTips.value(QStringLiteral("Body")).toString();
    while (body.endsWith(u' '))
        body.chop(1);
    Body->setText(body);
    const vb::Variant help = rsTips.value(QStringLiteral("HelpIndex"));
    // A tip with Null or 0 as its help index has no further information, so More Info is enabled
    // only for a context above 0.
    const qint32 context = vb::IsNull(help) ? 0 : vb::CLng(help);
    HelpIndex->setText(QString::number(context));
    buttonTips[2]->setEnabled(context > 0);
    // The new texts may wrap to a different number of lines, so the layout is worked out again for
    // each tip.
    arrange();
}

void frmTips::buttonTips_Click(int Index)
{
    core::Trap trap(kModule, QStringLiteral("buttonTips_Click"));
    switch (Index) {
    case 0:
        trap(1, [this] {
            // Taken before the search, so a number without a record brings back the tip now on
            // show. CurrentTip still moves on: from tip 3 with no ID 4, the first click shows tip
            // 3 again and the next one looks for 5.
            SavedBookmark = rsTips.Bookmark();
            ++CurrentTip;
            // After the last number the round starts again: with 10 tips, 10 becomes 11 and then
            // 1.
            if (CurrentTip > rsTips.RecordCount())
                CurrentTip = 1;
            rsTips.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), int(CurrentTip)));
            if (rsTips.NoMatch())
                rsTips.setBookmark(SavedBookmark);
        });
        trap(2, [this] { DisplayCurrentTip(); });
        break;
    case 1:
        // reject ends in done, which does the unloading, so nothing needs closing here.
        trap(3, [this] { reject(); });
        break;
    case 2:
        trap(4, [this] { frmResources::instance().ShowHelpContext(HelpIndex->text().toInt()); });
        break;
    default: break;
    }
}

// The Close button, Escape and the title bar's close box all pass through here, so the choice is
// saved and the database closed before the dialog ends.
void frmTips::done(int r)
{
    if (!m_unloaded)
        Form_Unload();
    QDialog::done(r);
}

void frmTips::Form_Unload()
{
    // Set before anything else, so that done, showAtStartup and the destructor do not unload a
    // second time.
    m_unloaded = true;
    // The recordset is closed before the database it was opened from, and a failure in one does
    // not stop the other.
    core::ignoreErrors([this] { rsTips.Close(); });
    core::ignoreErrors([this] { dbTips.Close(); });
    rsTips = dao::Recordset();
    dbTips = dao::Database();
    const bool show = TipOption->isChecked();
    gSettings.ShowTips = show ? QStringLiteral("Yes") : QStringLiteral("No");
    core::ignoreErrors([this, show] {
        // The menu entry mirrors the check box, and is skipped when there is no main window or no
        // such entry.
        if (m_main && m_main->HelpMenuElement[4])
            m_main->HelpMenuElement[4]->setChecked(show);
    });
}

// Works from top to bottom, each part starting from the measured end of the one above. It runs
// once on loading and again for each tip displayed, so it must give the same result when repeated.
void frmTips::arrange()
{
    // The designed places; the panel and the window grow when a tip's text
    // needs more room than the design gives it.
    Image1->setGeometry(px(225), pxY(180), px(480), pxY(480));
    const int textW = px(5190);
    Header->setGeometry(px(900), pxY(270), px(4605), std::max(pxY(285), Header->heightForWidth(px(4605))));
    const int headerBottom = Header->geometry().bottom() + 1;
    // A header of the designed height ends at 270 + 285 = 555, and with the gap of 60 the body
    // could start at 615, so the designed 630 holds. A header 480 high moves the body down to 810.
    const int bodyTop = std::max(pxY(630), headerBottom + pxY(60));
    const int bodyH = std::max(pxY(1545), Body->heightForWidth(textW));
    Body->setGeometry(px(900), bodyTop, textW, bodyH);
    // The designed bottom is 2355. A body starting at 630 with 90 below it reaches that at a
    // height of 1635; only a taller one stretches the panel.
    const int panelBottom = std::max(pxY(90 + 2265), bodyTop + bodyH + pxY(90));
    Shape1->setGeometry(px(180), pxY(90), px(6090), panelBottom - pxY(90));
    // The panel fills its background, so it has to stay behind the labels that lie over it.
    Shape1->lower();

    // Keeps the designed distance of 120 twips between panel and buttons, however far the panel
    // has grown.
    const int rowTop = panelBottom + pxY(2475 - 90 - 2265);
    int buttonW = px(1250);
    for (QPushButton *b : buttonTips)
        buttonW = std::max(buttonW, b->sizeHint().width());
    const int buttonH = std::max(pxY(330), buttonTips[0]->sizeHint().height());
    const int lefts[] = {px(2115), px(3465), px(4995)};
    // The check box keeps its whole caption: the buttons move right of it.
    const QSize box = TipOption->sizeHint();
    int next = px(90) + box.width() + px(120);
    for (int i = 0; i < 3; ++i) {
        // Each button takes its designed place or the first free one, whichever is further right.
        // At width 1250 the second is free from 2115 + 1250 + 100 = 3465, exactly its designed
        // place; wider buttons push the later ones along.
        const int left = std::max(lefts[i], next);
        buttonTips[size_t(i)]->setGeometry(left, rowTop, buttonW, buttonH);
        next = left + buttonW + px(100);
    }
    TipOption->setGeometry(px(90), rowTop + (buttonH - box.height()) / 2, box.width(), box.height());
    // QRect's right() is the last pixel inside the rectangle, so 1 is added to get the edge before
    // the margin of 90.
    const int clientW = std::max({px(kWidth) - px(90), Shape1->geometry().right() + 1 + px(90),
                                  buttonTips[2]->geometry().right() + 1 + px(90)});
    const int clientH = std::max(pxY(kHeight), rowTop + buttonH + pxY(90));
    setFixedSize(clientW, clientH);
}

// Works in twips on its arguments alone. With no main rectangle the window is centred on the
// screen.
QRect frmTips::placement(const QRect &mainTwips, const QRect &screenTwips, QSize sizeTwips)
{
    const int w = sizeTwips.width();
    const int h = sizeTwips.height();
    int left = 0, top = 0;
    if (mainTwips.isEmpty()) {
        left = screenTwips.left() + (screenTwips.width() - w) / 2;
        top = screenTwips.top() + (screenTwips.height() - h) / 2;
    } else {
        left = mainTwips.left() + (mainTwips.width() - w) / 2;
        // Leaving 1000 twips out of the height puts the window 500 above the true middle: a main
        // window 9000 high at top 0 and tips 3000 high give a top of 2500.
        top = mainTwips.top() + (mainTwips.height() - 1000 - h) / 2;
    }
    if (!screenTwips.isEmpty()) {
        // Keeps the window on the screen. If it is wider than the screen, the inner max makes both
        // limits equal, as std::clamp needs a lower limit no greater than the upper, and the left
        // edge stays visible.
        left = std::clamp(left, screenTwips.left(), std::max(screenTwips.left(), screenTwips.right() + 1 - w));
        top = std::clamp(top, screenTwips.top(), std::max(screenTwips.top(), screenTwips.bottom() + 1 - h));
    }
    return QRect(left, top, w, h);
}

void frmTips::place()
{
    // The main window's normal rectangle: a main window that starts
    // minimised or maximised still gives the tips a place over it.
    QRect mainPx;
    // A main window that is hidden and has no normal rectangle leaves mainPx empty, which
    // placement takes as a request for the screen's centre.
    if (m_main && (m_main->isVisible() || !m_main->normalGeometry().isEmpty())) {
        mainPx = m_main->isMinimized() || m_main->isMaximized() ? m_main->normalGeometry() : m_main->frameGeometry();
        if (mainPx.isEmpty())
            mainPx = m_main->normalGeometry();
    }
    QRect screenPx;
    if (QScreen *s = QGuiApplication::primaryScreen())
        screenPx = s->availableGeometry();
    auto toTwips = [](const QRect &r) {
        // An empty rectangle is passed on as empty, because placement tests for that to choose its
        // case.
        return r.isEmpty() ? QRect() : QRect(tw(r.left()), twY(r.top()), tw(r.width()), twY(r.height()));
    };
    const QRect at = placement(toTwips(mainPx), toTwips(screenPx), QSize(tw(width()), twY(height())));
    move(px(at.left()), pxY(at.top()));
}
