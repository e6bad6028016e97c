/*
 * Shows the printer's present name, page size and orientation in a form and writes the choices
 * back on confirmation. The constructor fills the controls from the printer once; after that the
 * controls hold the pending choice and the printer stays untouched until apply() runs. The Set Up
 * button reaches apply() through accept(), while Cancel goes to reject() and writes nothing.
 */
#include "platform/runtime/PrinterSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vb {

namespace {
// Offered when the printer cannot say which sizes it takes.
const QPageSize::PageSizeId kCommonSizes[] = {QPageSize::Letter, QPageSize::Legal,     QPageSize::Executive,
                                              QPageSize::Tabloid, QPageSize::A3,      QPageSize::A4,
                                              QPageSize::A5,     QPageSize::B5,       QPageSize::Envelope10,
                                              QPageSize::EnvelopeDL};

// Setting the layout hands it to the box and makes the box the parent of the widgets laid out in
// it, so the callers may create layouts without a parent.
QGroupBox *group(const QString &title, QLayout *inside, QWidget *parent)
{
    auto *g = new QGroupBox(title, parent);
    g->setLayout(inside);
    return g;
}
} // namespace

// The printer is held by reference and written to later, so it must outlive the dialog.
PrinterSetupDialog::PrinterSetupDialog(QPrinter &printer, std::function<void()> help, QWidget *parent)
    : QDialog(parent), m_printer(printer), m_help(std::move(help))
{
    setObjectName(QStringLiteral("PrinterSetupDialog"));
    setWindowTitle(QStringLiteral("Print Setup"));
    // Blocks its own window only, so that the help it opens can be read.
    if (parent)
        setWindowModality(Qt::WindowModal);

    cboPrinter = new QComboBox(this);
    cboPrinter->setObjectName(QStringLiteral("cboPrinter"));
    cboPrinter->setAccessibleName(QStringLiteral("Name:"));
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    cboPrinter->addItems(printers);
    if (printers.isEmpty()) {
        cboPrinter->addItem(QStringLiteral("(no printer installed)"));
        cboPrinter->setEnabled(false);
    } else {
        // A printer without a name is shown as the system default. That is display only: apply()
        // writes a name only if the user picks another entry.
        const QString current = printer.printerName().isEmpty() ? QPrinterInfo::defaultPrinterName() : printer.printerName();
        // indexOf gives -1 for a name that is not in the list; the lower bound of 0 then selects
        // the first entry instead of leaving the box blank.
        cboPrinter->setCurrentIndex(std::max<int>(0, int(printers.indexOf(current))));
    }
    // Taken after the initial selection is made, since apply() compares against it to tell whether
    // the user chose another printer.
    m_shownPrinter = cboPrinter->currentIndex();

    cboPaperSize = new QComboBox(this);
    cboPaperSize->setObjectName(QStringLiteral("cboPaperSize"));
    cboPaperSize->setAccessibleName(QStringLiteral("Size:"));
    QList<QPageSize> sizes = printers.isEmpty() ? QList<QPageSize>() : QPrinterInfo::printerInfo(cboPrinter->currentText()).supportedPageSizes();
    if (sizes.isEmpty())
        for (QPageSize::PageSizeId id : kCommonSizes)
            sizes << QPageSize(id);
    const QPageSize currentSize = printer.pageLayout().pageSize();
    // Sizes are compared by their dimensions, not their names. A current size missing from the
    // list is put in front, so that confirming an untouched form does not change the paper to some
    // other size.
    if (!std::any_of(sizes.begin(), sizes.end(), [&](const QPageSize &s) { return s.isEquivalentTo(currentSize); }))
        sizes.prepend(currentSize);
    for (const QPageSize &s : sizes) {
        // The page size travels as the item's data, so apply() reads it back without interpreting
        // the displayed name.
        cboPaperSize->addItem(s.name(), QVariant::fromValue(s));
        if (s.isEquivalentTo(currentSize))
            cboPaperSize->setCurrentIndex(cboPaperSize->count() - 1);
    }

    // The two buttons exclude each other because they share a parent, which stays true when both
    // move into the Orientation box below.
    optPortrait = new QRadioButton(QStringLiteral("P&ortrait"), this);
    optPortrait->setObjectName(QStringLiteral("optPortrait"));
    optLandscape = new QRadioButton(QStringLiteral("L&andscape"), this);
    optLandscape->setObjectName(QStringLiteral("optLandscape"));
    (printer.pageLayout().orientation() == QPageLayout::Landscape ? optLandscape : optPortrait)->setChecked(true);

    auto *printerForm = new QFormLayout;
    // The form layout makes its label the buddy of the field, so the marked letter moves the focus
    // to the combo box.
    printerForm->addRow(QStringLiteral("&Name:"), cboPrinter);
    auto *paperForm = new QFormLayout;
    paperForm->addRow(QStringLiteral("Si&ze:"), cboPaperSize);
    auto *orientation = new QVBoxLayout;
    orientation->addWidget(optPortrait);
    orientation->addWidget(optLandscape);
    auto *lower = new QHBoxLayout;
    lower->addWidget(group(QStringLiteral("Paper"), paperForm, this), 1);
    lower->addWidget(group(QStringLiteral("Orientation"), orientation, this));

    auto *buttons = new QDialogButtonBox(this);
    cmdOK = buttons->addButton(QStringLiteral("&Set Up"), QDialogButtonBox::AcceptRole);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = buttons->addButton(QDialogButtonBox::Cancel);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // The argument was moved into the member, so the member is what must be tested here. Without a
    // callback cmdHelp stays null.
    if (m_help) {
        cmdHelp = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
        cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Asking for help neither closes the dialog nor writes to the printer.
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        if (m_help)
            m_help();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group(QStringLiteral("Printer"), printerForm, this));
    layout->addLayout(lower);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void PrinterSetupDialog::apply()
{
    // A printer is chosen by choosing it: confirming what was shown keeps
    // the output where it goes (a file, too).
    if (cboPrinter->isEnabled() && cboPrinter->currentIndex() != m_shownPrinter)
        m_printer.setPrinterName(cboPrinter->currentText());
    // Size and orientation are written after the name, so that they are set on the printer just
    // chosen.
    m_printer.setPageSize(cboPaperSize->currentData().value<QPageSize>());
    m_printer.setPageOrientation(optLandscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// The printer is updated before the base class closes the dialog, so whoever waits for the
// accepted result already finds the new settings in it.
void PrinterSetupDialog::accept()
{
    apply();
    QDialog::accept();
}

} // namespace vb
