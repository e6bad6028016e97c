#pragma once

#include <QDialog>
#include <QRect>
#include <array>

class QLineEdit;
class QListWidget;
class QPushButton;

// The pick-list window of clsSelectionDialog: entries, OK, Cancel and Help.
// The answer is left in the hidden txtSelectionMade: the chosen position in
// decimal, or empty when the user cancelled.
class frmSelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectionDialog(QWidget *parent = nullptr);

    QListWidget *lstSelections;
    std::array<QPushButton *, 3> buttonSelection;
    QLineEdit *txtSelectionMade;

    // The first use loads the window, which empties the answer.
    void ensureLoaded();
    bool isLoaded() const { return m_loaded; }

    void buttonSelection_Click(int index);
    void lstSelections_DblClick();

    // The drawn layout in twips (outer window size; places in the client
    // area), kept as pure values so that tests can read them.
    static constexpr int kWidth = 4920;
    static constexpr int kHeight = 2430;
    static QRect listRect() { return {120, 120, 3270, 1665}; }
    static QRect buttonRect(int index) { return {3540, 120 + index * 480, 1215, 375}; }
    // Top-left of a window of the given outer size centred over an owner.
    static QPoint centredOver(const QRect &owner, const QSize &size);

    static constexpr int kHelpContext = 107;

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    void Form_Load();
    void Form_Activate();
    void layOut();
    bool m_loaded = false;
};
