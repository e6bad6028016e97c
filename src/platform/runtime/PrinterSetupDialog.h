#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QPrinter;
class QPushButton;
class QRadioButton;

namespace vb {

// The printer set-up form: which printer, which paper and which way round
// the page goes. It prints nothing: confirming writes the choice into the
// printer it was opened on, for the printouts that follow.
class PrinterSetupDialog : public QDialog {
    Q_OBJECT
public:
    // help runs when the Help button is pressed; without it there is no
    // Help button.
    PrinterSetupDialog(QPrinter &printer, std::function<void()> help, QWidget *parent = nullptr);

    QComboBox *cboPrinter;
    QComboBox *cboPaperSize;
    QRadioButton *optPortrait;
    QRadioButton *optLandscape;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QPushButton *cmdHelp = nullptr;

    // Writes the choice into the printer; also done by confirming.
    void apply();
    void accept() override;

private:
    QPrinter &m_printer;
    std::function<void()> m_help;
    int m_shownPrinter = -1;
};

} // namespace vb
