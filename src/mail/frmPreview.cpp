#include "mail/frmPreview.h"

#include "core/Trap.h"
#include "core/frmResources.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>

namespace {

double dpiOf(const QWidget *w)
{
    const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInch() : 96.0;
}

QString withoutAmpersand(QString caption) { return caption.remove(QLatin1Char('&')); }

} // namespace

frmPreview::frmPreview(QWidget *parent) : QDialog(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Preview E-mail"));
    setModal(false);
    setSizeGripEnabled(true);

    txtPreview = new vb::TextBox(this);
    txtPreview->setObjectName(QStringLiteral("txtPreview"));
    txtPreview->setReadOnly(true);
    txtPreview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtPreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPreview->viewport()->setCursor(Qt::ArrowCursor);
    txtPreview->setAccessibleName(QStringLiteral("Message"));

    txtReply = new QLineEdit(this);
    txtReply->setObjectName(QStringLiteral("txtReply"));
    txtReply->hide();

    ButtonHolder = new QWidget(this);
    ButtonHolder->setObjectName(QStringLiteral("ButtonHolder"));
    const char *captions[4] = {nullptr, "&OK", "&Do not send", "&Cancel"};
    for (int i = 1; i <= 3; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(captions[i]), ButtonHolder);
        b->setObjectName(QStringLiteral("Command1_%1").arg(i));
        b->setAccessibleName(withoutAmpersand(b->text()));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        Command1[size_t(i)] = b;
    }
    Command1[1]->setDefault(true);

    buttonHelp = new QPushButton(QStringLiteral("&Help"), this);
    buttonHelp->setObjectName(QStringLiteral("buttonHelp"));
    buttonHelp->setAccessibleName(QStringLiteral("Help"));
    buttonHelp->setAutoDefault(false);
    connect(buttonHelp, &QPushButton::clicked, this, [this] { buttonHelp_Click(); });

    // Buttons whose captions do not fit this platform's fonts grow; the
    // row grows with them and stays centred.
    const double dpi = dpiOf(this);
    int holder = 0;
    for (int i = 1; i <= 3; ++i) {
        const int designed = buttonRect(i).width();
        const int needed = vb::pixelsToTwips(Command1[size_t(i)]->sizeHint().width(), dpi);
        holder += std::max(designed, needed);
        m_buttonHeight = std::max(m_buttonHeight, vb::pixelsToTwips(Command1[size_t(i)]->sizeHint().height(), dpi));
    }
    m_holderWidth = std::max(5100, holder + (1710 - 1590) + (3555 - 1710 - 1545));

    // Narrower than the centred button row with the Help button left of it,
    // the row would slide over Help: the window stops there, above the
    // smallest size the layout itself allows.
    const QSize minimum = vb::twipsToPixels(QSize(kSmallest, kSmallest), dpi) - frameExtra();
    const int helpRight = 90 + vb::pixelsToTwips(buttonHelp->sizeHint().width(), dpi);
    const int rowMinimum = 2 * (std::max(helpRight, 795) + 60 + 45) + m_holderWidth;
    setMinimumSize(std::max(minimum.width(), vb::twipsToPixels(rowMinimum, dpi) - frameExtra().width()), minimum.height());
    resize(vb::twipsToPixels(QSize(kWidth, kHeight), dpi) - frameExtra());
    Form_Resize();
}

QRect frmPreview::buttonRect(int Index)
{
    switch (Index) {
    case 1: return {0, 0, 1590, 330};
    case 2: return {1710, 0, 1545, 330};
    case 3: return {3555, 0, 1545, 330};
    default: return {};
    }
}

frmPreview::Layout frmPreview::layoutFor(QSize outer, int holderWidth)
{
    Layout l;
    const int h = outer.height() > kSmallest ? outer.height() : kSmallest;
    const int w = outer.width() > kSmallest ? outer.width() : kSmallest;
    l.window = QSize(w, h);
    l.preview = QRect(0, 45, w - 140, h - 975);
    l.buttonHolder = QRect(w / 2 - holderWidth / 2 - 45, h - 810, holderWidth, 375);
    l.help = QRect(90, h - 810, 705, 330);
    return l;
}

QSize frmPreview::frameExtra() const
{
    // The drawn sizes are outer sizes: the frame the window system adds, or
    // a usual title bar while it has not told us.
    int frameH = frameGeometry().height() - geometry().height();
    int frameW = frameGeometry().width() - geometry().width();
    if (!isVisible() || frameH <= 0) {
        frameH = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frameW = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    }
    return {frameW, frameH};
}

QSize frmPreview::outerTwips() const
{
    const double dpi = dpiOf(this);
    const QSize outer = size() + frameExtra();
    return {vb::pixelsToTwips(outer.width(), dpi), vb::pixelsToTwips(outer.height(), dpi)};
}

void frmPreview::Form_Resize()
{
    core::ignoreErrors([&] {
        const double dpi = dpiOf(this);
        const Layout l = layoutFor(outerTwips(), m_holderWidth);
        txtPreview->setGeometry(vb::twipsToPixels(l.preview, dpi));
        const int buttonH = vb::twipsToPixels(m_buttonHeight, dpi);
        QRect holder = vb::twipsToPixels(l.buttonHolder, dpi);
        holder.setHeight(std::max(holder.height(), buttonH));
        ButtonHolder->setGeometry(holder);
        // The buttons keep their designed gaps; a wider one pushes the next.
        int x = 0;
        for (int i = 1; i <= 3; ++i) {
            const QRect designed = vb::twipsToPixels(buttonRect(i), dpi);
            const int width = std::max(designed.width(), Command1[size_t(i)]->sizeHint().width());
            if (i > 1)
                x += vb::twipsToPixels(buttonRect(i).left() - buttonRect(i - 1).right() - 1, dpi);
            Command1[size_t(i)]->setGeometry(x, 0, width, buttonH);
            x += width;
        }
        QRect help = vb::twipsToPixels(l.help, dpi);
        help.setWidth(std::max(help.width(), buttonHelp->sizeHint().width()));
        help.setHeight(buttonH);
        buttonHelp->setGeometry(help);
    });
}

void frmPreview::Form_Load()
{
    core::ignoreErrors([&] {
        const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!s)
            return;
        const QRect area = s->availableGeometry();
        const QSize outer = size() + frameExtra();
        move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
    });
}

int frmPreview::reply() const { return txtReply->text().trimmed().toInt(); }

void frmPreview::Command1_Click(int Index)
{
    core::ignoreErrors([&] {
        txtReply->setText(QString::number(Index));
        // The waiting run looks at the answer at once.
        vb::WakeWaits();
    });
}

void frmPreview::buttonHelp_Click()
{
    core::ignoreErrors([] { frmResources::instance().ShowHelpContext(kHelpContext); });
}

void frmPreview::Form_QueryUnload(bool &cancel, int unloadMode)
{
    // The session unloads the window when its run ends. A close by the user
    // is the Cancel answer; the window stays until the run has ended.
    if (unloadMode == vb::vbFormControlMenu) {
        Command1_Click(3);
        cancel = true;
    }
}

void frmPreview::closeEvent(QCloseEvent *e)
{
    // A loaded window's close box reaches Form_QueryUnload; this is for a
    // window that was never loaded as a form.
    Command1_Click(3);
    e->ignore();
}

void frmPreview::reject()
{
    // Escape answers as Cancel does.
    Command1_Click(3);
}

void frmPreview::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    Form_Resize();
}
