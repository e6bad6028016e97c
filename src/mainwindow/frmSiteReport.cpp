/*
 * Offers a site report for the current site or for all sites and passes the choice to the main
 * window's SiteReport. The constructor builds the controls, then fills in the name, then sizes
 * everything from the measured texts. A button click arrives in Command1_Click with its index,
 * which starts the report if one was asked for and then ends the dialog. The site name is read
 * from gsCurrentSite whenever it is needed, with no copy kept here.
 */
#include "mainwindow/frmSiteReport.h"

#include "core/Trap.h"
#include "core/modPairweave.h"
#include "mainwindow/frmMain.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
int px(int twips) { return vb::twipsToPixels(twips, vb::Screen::logicalDpiX()); }
int pxY(int twips) { return vb::twipsToPixels(twips, vb::Screen::logicalDpiY()); }
} // namespace

frmSiteReport::frmSiteReport(frmMain *owner) : QDialog(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("frmSiteReport"));
    setWindowTitle(QStringLiteral("Site Report"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Current Site:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCurrentSite = new QLabel(this);
    lblCurrentSite->setObjectName(QStringLiteral("lblCurrentSite"));
    lblCurrentSite->setAccessibleName(QStringLiteral("Current Site"));
    // Plain text keeps a site name that contains markup characters from being drawn as rich text.
    lblCurrentSite->setTextFormat(Qt::PlainText);
    QPalette blue = lblCurrentSite->palette();
    blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    lblCurrentSite->setPalette(blue);

    const char *captions[] = {"&Print Current Site", "Print &All Sites", "&Cancel"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("Command1_%1").arg(i));
        QString plain = b->text();
        b->setAccessibleName(plain.remove(u'&'));
        // With autoDefault off, a focused button does not take over as the default, so Enter stays
        // with the one chosen after the loop.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        Command1[size_t(i)] = b;
    }
    Command1[0]->setDefault(true);
    Form_Load();
    arrange();
}

void frmSiteReport::Form_Load()
{
    lblCurrentSite->setText(gsCurrentSite);
    lblCurrentSite->setToolTip(gsCurrentSite);
}

void frmSiteReport::arrange()
{
    // The designed places, grown where this platform's font needs more room:
    // the buttons keep one width, the name keeps the rest of the line.
    int buttonW = px(1545);
    // All three buttons take the width of the widest caption, but never less than the designed
    // 1545 twips.
    for (QPushButton *b : Command1)
        buttonW = std::max(buttonW, b->sizeHint().width());
    const int buttonH = std::max(pxY(375), Command1[0]->sizeHint().height());
    const int gap = px(120);
    const int left = px(135);
    for (int i = 0; i < 3; ++i)
        Command1[size_t(i)]->setGeometry(left + i * (buttonW + gap), pxY(630), buttonW, buttonH);
    // At 96 dpi a pixel is 15 twips, so the designed buttons need 2*9 + 3*103 + 2*8 = 343 pixels
    // against 342 for the designed client width, and the larger wins.
    const int clientW = std::max(px(kClientWidth), left * 2 + 3 * buttonW + 2 * gap);
    const int labelH = std::max(pxY(195), Label1->sizeHint().height());
    const int labelW = std::max(px(1275), Label1->sizeHint().width());
    Label1->setGeometry(px(45), pxY(180), labelW, labelH);
    // The designed label ends at 45 + 1275, and a gap of 120 gives exactly 1440; a wider label
    // pushes the name to the right.
    const int nameLeft = std::max(px(1440), px(45) + labelW + px(120));
    lblCurrentSite->setGeometry(nameLeft, pxY(180), clientW - nameLeft - px(210), labelH);
    // A long name is cut with an ellipsis; its whole text is the tooltip.
    const QFontMetrics fm(lblCurrentSite->font());
    // The cut needs the width set just above, and starts from gsCurrentSite, not from the label's
    // text, which may already be shortened.
    lblCurrentSite->setText(fm.elidedText(gsCurrentSite, Qt::ElideRight, lblCurrentSite->width()));
    const int clientH = std::max(pxY(kClientHeight), pxY(630) + buttonH + pxY(180));
    setFixedSize(clientW, clientH);
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(clientW / 2, clientH / 2));
    }
}

void frmSiteReport::showModal(frmMain *owner)
{
    frmSiteReport dlg(owner);
    vb::dialogs().runModal(dlg);
}

void frmSiteReport::Command1_Click(int Index)
{
    // The report handles its own errors.
    if (m_owner) {
        // An empty name asks for all sites. Index 2 matches neither branch and just closes.
        if (Index == 0)
            m_owner->SiteReport(gsCurrentSite);
        else if (Index == 1)
            m_owner->SiteReport(QString());
    }
    // Each button ends with Accepted, so the dialog's result does not tell a cancel from a report.
    core::ignoreErrors([this] { done(QDialog::Accepted); });
}
