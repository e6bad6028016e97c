/*
 * Builds a fixed-size modal information box whose geometry is worked out in twips and turned into
 * pixels only where a widget is measured or placed. The constructor creates the controls, some
 * with placeholder texts, and Form_Load then sets the real texts, calls arrange to stack the
 * controls by the height those texts need, and calls centre. That order matters: arrange measures
 * the texts as they stand and leaves the outer size in m_outer, which centre reads. Button clicks
 * come through signals, and a click on the home page label comes through eventFilter.
 */
#include "mainwindow/frmAbout.h"

#include "core/Trap.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "mainwindow/Presentation.h"
#include "mainwindow/ProductArt.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/system/Desktop.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

using namespace presentation;

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text, const QFont &font)
{
    return captionLabel(parent, name, text, font);
}

// The accessible name is a separate property that does not follow the text, so both are set here;
// otherwise a screen reader could go on reading a placeholder such as "0.0".
void setText(QLabel *l, const QString &text)
{
    l->setText(text);
    l->setAccessibleName(text);
}

QWidget *rule(QWidget *parent, const QString &name, quint32 colour)
{
    // The widget shows nothing but its background. Without autoFillBackground a child widget does
    // not paint its Window colour and the box would show through.
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, vbColor(colour));
    w->setPalette(pal);
    return w;
}

// The height (twips) a word-wrapped label needs at a width (twips).
int wrappedHeight(const QLabel *l, int widthTwips)
{
    // An empty text counts as no height, so the minimum given by the caller decides, as for
    // lblDisclaimer, which is created empty. The label works in pixels, hence a conversion on the
    // way in and another on the way out.
    return l->text().isEmpty() ? 0 : twY(l->heightForWidth(pxX(widthTwips)));
}

// Room the window system's frame takes from the drawn outer size (twips),
// as this style draws a dialog's frame and title bar.
QSize decoration(const QWidget *w)
{
    // The style is asked because the window is not on screen yet and has no frame to measure. The
    // frame counts on both sides: 4 pixels of frame and a 24 pixel title bar make 8 by 32 pixels.
    const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return {twX(2 * frame), twY(title + 2 * frame)};
}

} // namespace

frmAbout::frmAbout(QWidget *mainWindow) : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    const QFont arial9 = designFont(QStringLiteral("Arial"), 9);
    const QFont sans = designFont(QStringLiteral("MS Sans Serif"), 8.25);
    // The two buttons are given no font of their own, so they inherit this one.
    setFont(sans);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setAccessibleName(vb::App::ProductName());
    picIcon->setGeometry(pxRect(135, 90, 480, 480));
    // The label's width is read back here, so its geometry has to be set first; before that a new
    // widget reports a default size.
    picIcon->setPixmap(art::programIcon(picIcon->width(), devicePixelRatioF()));

    lblTitle = label(this, "lblTitle", QStringLiteral("Application Title"), designFont(QStringLiteral("Arial"), 9.75, true));
    Label1[2] = label(this, "Label1_2", QStringLiteral("Release:"), arial9);
    lblVersion = label(this, "lblVersion", QStringLiteral("0.0"), arial9);
    Label1[1] = label(this, "Label1_1", QStringLiteral("Build:"), arial9);
    lblBuild = label(this, "lblBuild", QStringLiteral("00"), arial9);
    for (int i : {1, 2})
        Label1[i]->setAlignment(Qt::AlignRight | Qt::AlignTop);

    Label2 = label(this, "Label2", homePageAddress(), designFont(QStringLiteral("MS Sans Serif"), 8.25, false, true));
    QPalette link = Label2->palette();
    link.setColor(QPalette::WindowText, vbColor(0x00FF0000));
    Label2->setPalette(link);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->setToolTip(homePageAddress());
    Label2->installEventFilter(this);

    Label5 = label(this, "Label5", creditsHeading(), sans);
    Label6 = label(this, "Label6", creditsText(), sans);
    lblDescription = label(this, "lblDescription", QString(), sans);
    Label1[0] = label(this, "Label1_0", supportText(supportMailbox()), sans);
    lblDisclaimer = label(this, "lblDisclaimer", QString(), sans);
    // Word wrap is what lets wrappedHeight ask these labels for a height at a given width. Without
    // it QLabel answers -1.
    for (QLabel *l : {Label5, Label6, lblDescription, Label1[0], lblDisclaimer}) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // Each etched rule is a grey strip with a white one below it: 2 and 3 make the upper rule, 4
    // and 6 the lower. The slots 0, 1 and 5 stay null, so code that walks the whole array must
    // test for that.
    Line1[2] = rule(this, QStringLiteral("Line1_2"), 0x00808080);
    Line1[3] = rule(this, QStringLiteral("Line1_3"), 0x00FFFFFF);
    Line1[4] = rule(this, QStringLiteral("Line1_4"), 0x00808080);
    Line1[6] = rule(this, QStringLiteral("Line1_6"), 0x00FFFFFF);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAccessibleName(QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setAccessibleName(QStringLiteral("System Info..."));
    // An auto-default button takes over the Enter key while it has the focus. With this off, Enter
    // stays with OK.
    cmdSysInfo->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    Form_Load();
}

QString frmAbout::descriptionText(const QString &programTitle)
{
    return programTitle
        + QStringLiteral(" is designed to assist you in managing reciprocal website links from your initial offering "
                         "to the testing of each implemented link.  We expect you to follow proper Internet etiquette "
                         "in its use.");
}

QString frmAbout::supportText(const QString &mailbox)
{
    return QStringLiteral("For technical support and other related questions, send email to ") + mailbox + u'.';
}

QString frmAbout::creditsHeading() { return QStringLiteral("Built with free software and artwork:"); }

QString frmAbout::creditsText()
{
    // A further line of credits needs no new coordinates: arrange measures this text and moves
    // what lies below it.
    return QStringLiteral("Qt 6: GNU LGPL 3\n"
                          "SQLCipher: BSD licence\n"
                          "Hunspell: MPL 1.1, GPL 2 or LGPL 2.1\n"
                          "Tango icons: public domain");
}

// Each text is set in a step of its own, so one that fails does not keep the others from being
// set. The sizes come after the texts because they depend on them.
void frmAbout::Form_Load()
{
    // A text that cannot be set keeps the label's design text.
    core::ignoreErrors([this] { setWindowTitle(QStringLiteral("About ") + gsProgramTitle); });
    core::ignoreErrors([this] { setText(lblVersion, versionText(vb::App::Major(), vb::App::Minor())); });
    core::ignoreErrors([this] { setText(lblBuild, buildText(vb::App::Revision())); });
    core::ignoreErrors([this] { setText(lblTitle, gsProgramTitle + QChar(0x2122)); });
    core::ignoreErrors([this] { setText(lblDescription, descriptionText(gsProgramTitle)); });
    arrange();
    core::ignoreErrors([this] { centre(); });
}

void frmAbout::arrange()
{
    // The design's numbers are minimums: a title that needs 3000 twips gets 3000, one that needs
    // 2000 keeps 2415.
    lblTitle->setGeometry(pxRect(1980, 135, std::max(2415, twX(lblTitle->sizeHint().width())),
                                 std::max(240, twY(lblTitle->sizeHint().height()))));
    placeRow({Label1[2], lblVersion, Label1[1], lblBuild}, {1980, 2775, 3135, 3630}, 405);

    // Below the title block the controls stack: one whose text needs more
    // height than the design gives it pushes the rest (and the box) down.
    const int creditsWidth = kWidth - decoration(this).width() - 1980 - 120;
    const int gap = 45;
    const int h2 = std::max(210, twY(Label2->sizeHint().height()));
    const int h5 = wrappedHeight(Label5, creditsWidth);
    const int h6 = wrappedHeight(Label6, creditsWidth);
    const int hDesc = std::max(675, wrappedHeight(lblDescription, 5265));
    const int hSupport = std::max(450, wrappedHeight(Label1[0], 5265));
    // The first list holds each row's design start and height, and each row ends where the next
    // begins: 1650 + 375 = 2025. The second list holds the heights needed now, in the same order.
    // The rows are the home page, credits heading, credits, upper rule, description, support text,
    // lower rule, and the block with disclaimer and buttons. The code below picks starts by these
    // positions, so adding a row means renumbering them.
    const Flow f = flow({{1650, 375}, {2025, 225}, {2250, 285}, {2535, 90}, {2625, 735}, {3360, 675}, {4035, 105}, {4140, 0}},
                        {h2, h5 + gap / 2, h6 + 2 * gap, 30, hDesc + gap, hSupport + gap, 30, 0});

    Label2->setGeometry(pxRect(1980, f.starts[0], std::max(1905, twX(Label2->sizeHint().width())), h2));
    Label5->setGeometry(pxRect(1980, f.starts[1], creditsWidth, h5));
    Label6->setGeometry(pxRect(1980, f.starts[2], creditsWidth, h6));
    lblDescription->setGeometry(pxRect(240, f.starts[4], 5265, hDesc));
    Label1[0]->setGeometry(pxRect(240, f.starts[5], 5265, hSupport));
    const int last = f.starts[7];
    lblDisclaimer->setGeometry(pxRect(240, last, 3855, std::max(1185, wrappedHeight(lblDisclaimer, 3855))));
    // In the design the buttons start at 4365 and the disclaimer at 4140. Keeping the difference
    // of 225 moves them together: with last at 4500 the buttons start at 4725.
    const int buttonsTop = last + (4365 - 4140);
    cmdOK->setGeometry(pxRect(4305, buttonsTop, std::max(1260, twX(cmdOK->sizeHint().width())), 345));
    cmdSysInfo->setGeometry(pxRect(4305, buttonsTop + 450, std::max(1245, twX(cmdSysInfo->sizeHint().width())), 345));

    QPoint end;
    const QList<const QWidget *> outermost = {lblTitle, lblBuild, Label2, cmdOK, cmdSysInfo};
    // QRect's right() and bottom() name the last pixel inside, so 1 is added to get the edge: a
    // widget at 10 that is 5 wide has right() 14 and ends at 15.
    for (const QWidget *w : outermost)
        end = QPoint(std::max(end.x(), twX(w->geometry().right() + 1)), std::max(end.y(), twY(w->geometry().bottom() + 1)));
    const QSize deco = decoration(this);
    const QSize client = clientSize(QSize(kWidth, kHeight + f.growth), deco, end, 120);
    // centre needs the size with the frame, while setFixedSize below takes the size without it.
    m_outer = client + deco;

    // The etched rules run across the box, as far from its right edge as drawn.
    const int right = client.width() - (kWidth - deco.width());
    // The white strip starts 15 lower, right under the grey one. With a client area 200 twips
    // wider than designed, the width is 5624 - 60 + 200 = 5764.
    Line1[2]->setGeometry(pxRect(60, f.starts[3], 5624 - 60 + right, 15));
    Line1[3]->setGeometry(pxRect(60, f.starts[3] + 15, 5624 - 60 + right, 30));
    Line1[4]->setGeometry(pxRect(90, f.starts[6], 5654 - 90 + right, 15));
    Line1[6]->setGeometry(pxRect(90, f.starts[6] + 15, 5654 - 90 + right, 30));
    // The layout is worked out once, from Form_Load, so the user must not be able to resize the
    // box.
    setFixedSize(pxX(client.width()), pxY(client.height()));
}

void frmAbout::centre()
{
    QRect owner;
    // The owner's frameGeometry includes its frame, as m_outer does, so like is compared with
    // like. With neither a parent nor a screen, owner stays an empty rectangle.
    if (const QWidget *main = parentWidget()) {
        const QRect r = main->frameGeometry();
        owner = QRect(twX(r.x()), twY(r.y()), twX(r.width()), twY(r.height()));
    } else if (const QScreen *s = screen()) {
        const QRect a = s->availableGeometry();
        owner = QRect(twX(a.x()), twY(a.y()), twX(a.width()), twY(a.height()));
    }
    const QPoint at = centredOver(owner, m_outer);
    move(pxX(at.x()), pxY(at.y()));
}

void frmAbout::showModal(QWidget *mainWindow)
{
    // The box lives on the stack and is destroyed with its controls on return, so runModal has to
    // be finished with it by then.
    frmAbout box(mainWindow);
    vb::dialogs().runModal(box);
}

void frmAbout::cmdOK_Click()
{
    core::ignoreErrors([this] { accept(); });
}

void frmAbout::cmdSysInfo_Click()
{
    core::ignoreErrors([this] { StartSysInfo(); });
}

void frmAbout::Label2_Click()
{
    // OpenWebBrowser reports an address it cannot open.
    core::ignoreErrors([] { OpenWebBrowser(homePageAddress()); });
}

void frmAbout::StartSysInfo()
{
    // Linux has no registry naming the program: the desktop's own
    // system-information programs are looked for on PATH instead.
    bool started = false;
    // The flag stays false both when no program was started and when the call itself fails, so
    // either way the user gets the message.
    core::ignoreErrors([&] { started = sys::StartSystemInfo(); });
    if (!started)
        vb::MsgBox(unavailableMessage(), vb::vbOKOnly, vb::App::Title());
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // The release counts rather than the press, and only inside the label, so a user can press on
    // the link, drag away and let go without opening it. The event's position is in the label's
    // own coordinates, as is rect(). Everything else goes on to QDialog.
    if (watched == Label2 && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && Label2->rect().contains(me->position().toPoint())) {
            Label2_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
