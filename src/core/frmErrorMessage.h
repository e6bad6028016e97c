#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QPlainTextEdit;
class clsErrorHandler;

// The error dialog: the message, a warning or critical picture, OK, and a
// Details button that opens the details box below. Sizes are kept in twips
// as the layout was drawn; the pure functions below hold the arithmetic.
class frmErrorMessage : public QDialog {
    Q_OBJECT
public:
    explicit frmErrorMessage(QWidget *parent = nullptr);
    ~frmErrorMessage() override;

    QLabel *lblMessage;
    std::array<QLabel *, 2> ImageIcon;
    std::array<QPushButton *, 2> errorButton;
    QPlainTextEdit *txtDetails;

    void setIconImage(qint16 icon) { m_icon = icon; }
    qint16 IconImage() const { return m_icon; }
    static int IconIndex(qint16 icon) { return icon == 16 ? 1 : 0; }

    void setMessage(const QString &text);
    void setDetails(const QString &text);
    bool detailsShown() const { return m_detailsShown; }

    // Shows the dialog modally (through the dialog service).
    int run();

    void errorButton_Click(int index);

    // Window height and positions in twips, from the label's height.
    static constexpr int kWidth = 6105;
    static constexpr int kLabelTop = 225;
    static int activatedHeight(int labelHeight) { return labelHeight + 1435; }
    static int buttonTop(int labelHeight) { return kLabelTop + labelHeight + 435; }
    static int detailsTop(int labelHeight) { return kLabelTop + labelHeight + 930; }
    static int toggledHeight(int labelHeight, bool detailsWereShown)
    {
        return detailsWereShown ? labelHeight + 1440 : labelHeight + 3395;
    }

    // Outer window height in twips, as last set.
    int heightTwips() const { return m_heightTwips; }
    int labelHeightTwips() const;

    static QString standardMessage();
    static QString detailsText(const clsErrorHandler &e);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void Form_Activate();
    void setHeightTwips(int twips);
    void restorePointer();

    qint16 m_icon = 48;
    bool m_detailsShown = false;
    int m_heightTwips = 0;
    // The program's pointer when the dialog was made, and whether the dialog
    // has put the default one in its place.
    int m_savedPointer = 0;
    bool m_pointerTaken = false;
};
