/*
 * Builds a small modal dialog that asks which links to export. The constructor makes the widgets,
 * fixes the window size and routes the buttons to their handlers. OK simply accepts and leaves the
 * chosen radio button as the answer. Cancel and Escape both end in Command1_Click(0), which first
 * moves the choice to the hidden third button. The answer therefore lives in optExport and not
 * only in the dialog's result code.
 */
#include "web/frmExportOption.h"

#include "core/Trap.h"
#include "core/frmResources.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/Screen.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Drops the mnemonic marker for screen readers: "&OK" becomes "OK".
QString plain(QString caption) { return caption.remove(u'&'); }
} // namespace

frmExportOption::frmExportOption(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmExportOption"));
    setWindowTitle(QStringLiteral("Export"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Select what active links you wish to export:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    const char *options[3] = {"Only those added since the last export", "Export all links", "User Canceled"};
    for (int i = 0; i < 3; ++i) {
        optExport[i] = new QRadioButton(QString::fromLatin1(options[i]), this);
        optExport[i]->setObjectName(QStringLiteral("optExport_%1").arg(i));
        optExport[i]->setAccessibleName(optExport[i]->text());
    }
    optExport[0]->setChecked(true);
    // Only Cancel selects it; the user never sees it.
    optExport[2]->hide();

    // OK is created before Cancel despite its higher index, because Qt's Tab order follows the
    // order of creation.
    Command1[1] = new QPushButton(QStringLiteral("&OK"), this);
    Command1[0] = new QPushButton(QStringLiteral("&Cancel"), this);
    HelpButton = new QPushButton(icons::icon(QStringLiteral("help")), QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAccessibleName(plain(HelpButton->text()));
    for (int i = 0; i < 2; ++i) {
        Command1[i]->setObjectName(QStringLiteral("Command1_%1").arg(i));
        Command1[i]->setAccessibleName(plain(Command1[i]->text()));
        Command1[i]->setAutoDefault(false);
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    // With auto-default off on all three buttons, Enter goes to OK even while Cancel or Help has
    // the focus.
    HelpButton->setAutoDefault(false);
    Command1[1]->setDefault(true);
    connect(HelpButton, &QPushButton::clicked, this, &frmExportOption::HelpButton_Click);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(2);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(Label1);
    left->addWidget(optExport[0]);
    left->addWidget(optExport[1]);
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->setSpacing(3);
    right->addWidget(Command1[1]);
    right->addWidget(Command1[0]);
    right->addWidget(HelpButton);
    right->addStretch(1);
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->setColumnStretch(0, 1);

    // The designed size is where it starts; text that needs more room
    // makes the window larger, never the font smaller.
    const double dpi = vb::Screen::logicalDpiX();
    // At 96 dpi, 4515 by 1305 twips (1440 to the inch) come to 301 by 87 pixels; taking off 30
    // leaves a height of 57 to compare with what the layout needs.
    const QSize designed(vb::twipsToPixels(kWidth, dpi), vb::twipsToPixels(kHeight, dpi));
    const QSize need = grid->sizeHint();
    setFixedSize(std::max(designed.width(), need.width()), std::max(designed.height() - 30, need.height()));
}

void frmExportOption::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (QWidget *owner = parentWidget()) {
        const QRect o = owner->frameGeometry();
        const QSize s = frameGeometry().size();
        move(o.left() + (o.width() - s.width()) / 2, o.top() + (o.height() - s.height()) / 2);
    }
}

void frmExportOption::Command1_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] {
        if (Index == 0) {
            // The radio buttons share a parent, so Qt unchecks the other two here. The base
            // class's reject is named outright: the override calls this method with 0 and would
            // recurse without end.
            optExport[2]->setChecked(true);
            QDialog::reject();
        } else {
            accept();
        }
    });
}

void frmExportOption::HelpButton_Click()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [] { frmResources::instance().ShowHelpContext(kHelpContext); });
}

void frmExportOption::reject()
{
    // Escape answers as Cancel does.
    Command1_Click(0);
}
