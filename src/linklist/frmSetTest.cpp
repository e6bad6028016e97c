#include "linklist/frmSetTest.h"

#include "core/frmResources.h"
#include "core/modPairweave.h"
#include "platform/runtime/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

frmSetTest::frmSetTest(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSetTest"));
    lblInstruction = new QLabel(QStringLiteral("Use check boxes to select or unselect all links for testing."), this);
    lblInstruction->setObjectName(QStringLiteral("lblInstruction"));
    QFont bold = lblInstruction->font();
    bold.setBold(true);
    lblInstruction->setFont(bold);
    fraStatus = new QGroupBox(QStringLiteral("Status"), this);
    fraStatus->setObjectName(QStringLiteral("fraStatus"));
    auto *boxes = new QVBoxLayout(fraStatus);
    for (int i = 0; i < 6; ++i) {
        StatusToTest[size_t(i)] = new QCheckBox(fraStatus);
        StatusToTest[size_t(i)]->setObjectName(QStringLiteral("StatusToTest_%1").arg(i));
        boxes->addWidget(StatusToTest[size_t(i)]);
    }
    SelectAllSites = new QCheckBox(QStringLiteral("Include all sites."), this);
    SelectAllSites->setObjectName(QStringLiteral("SelectAllSites"));
    SelectAllSites->setAccessibleName(SelectAllSites->text());
    const char *captions[] = {"&Cancel", "&Select", "&Unselect", "&Help"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("buttonLinks_%1").arg(i));
        QString plain = b->text();
        plain.remove(u'&');
        b->setAccessibleName(plain);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { buttonLinks_Click(i); });
        buttonLinks[size_t(i)] = b;
    }
    UserChoice = new QLineEdit(QStringLiteral("0"), this);
    UserChoice->setObjectName(QStringLiteral("UserChoice"));
    UserChoice->hide();

    auto *grid = new QGridLayout(this);
    grid->addWidget(lblInstruction, 0, 0, 1, 3);
    grid->addWidget(fraStatus, 1, 0, 1, 3);
    grid->addWidget(SelectAllSites, 2, 0, 1, 2);
    grid->addWidget(buttonLinks[3], 2, 2);
    grid->addWidget(buttonLinks[1], 3, 0);
    grid->addWidget(buttonLinks[2], 3, 1);
    grid->addWidget(buttonLinks[0], 3, 2);
    // A fixed dialog: as large as its contents, not sizable.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

frmSetTest &frmSetTest::instance(QWidget *owner)
{
    static QPointer<frmSetTest> dialog;
    // The QPointer turns null when the owner destroys the dialog, so the next call builds a new
    // one. The owner argument counts only when one is built.
    if (!dialog || !vb::Forms::isLoaded(dialog)) {
        dialog = new frmSetTest(owner);
        vb::Forms::Load(dialog);
        dialog->Form_Load();
    }
    return *dialog;
}

void frmSetTest::Form_Load()
{
    // A second run would put the check boxes back to their defaults and lose the user's choice.
    if (m_loaded)
        return;
    m_loaded = true;
    setWindowTitle(QStringLiteral("Set Links for Testing"));
    for (int i = 0; i < 6; ++i) {
        StatusToTest[size_t(i)]->setText(gsStatusNames[size_t(i)]);
        StatusToTest[size_t(i)]->setAccessibleName(gsStatusNames[size_t(i)]);
        // The default ticks go by name, not position, so they follow their statuses if the order
        // of gsStatusNames changes.
        StatusToTest[size_t(i)]->setChecked(gsStatusNames[size_t(i)] == QLatin1String("Active")
                                            || gsStatusNames[size_t(i)] == QLatin1String("Broken"));
    }
    SelectAllSites->setChecked(false);
    adjustSize();
}

void frmSetTest::showDialog()
{
    // Clears the last answer; an old "1" would otherwise still read as Select.
    UserChoice->setText(QStringLiteral("0"));
    if (QWidget *owner = parentWidget()) {
        const QRect o = owner->frameGeometry();
        // With the owner's left edge at 100 and width 800, a dialog 300 wide goes to 100 + 500 / 2
        // = 350.
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    vb::dialogs().runModal(*this);
}

void frmSetTest::buttonLinks_Click(int Index)
{
    if (Index == 3) {
        frmResources::instance().ShowHelpContext(112);
        return;
    }
    // Set before done(), so the answer is in place when the modal run returns.
    UserChoice->setText(QString::number(Index));
    hide();
    done(Index);
}

void frmSetTest::reject()
{
    buttonLinks_Click(0);
}

void frmSetTest::closeEvent(QCloseEvent *e)
{
    // The close box is Cancel; the dialog stays loaded.
    e->ignore();
    buttonLinks_Click(0);
}
