#pragma once

#include "platform/runtime/Forms.h"

#include <QDialog>
#include <array>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
namespace vb {
class CheckBox;
class LineBox;
class TextBox;
} // namespace vb

// The program options: the options of section "General", the defaults for
// new sites, and the titles and offer flags of the eight message types.
// A property sheet of its own: a changed flag, Apply enabled exactly while
// there are unsaved changes, OK saving and closing, Cancel discarding, and
// a question when closed with unsaved changes.
class frmOptions : public QDialog, public vb::FormHooks {
    Q_OBJECT
public:
    // setTipsMark puts the check mark of the main window's tip-of-the-day
    // item, which follows the tips option whenever it is saved.
    explicit frmOptions(QWidget *owner = nullptr, std::function<void(bool)> setTipsMark = {});
    ~frmOptions() override;

    // Creates, loads and shows the dialog modally; it is gone afterwards.
    static void showModal(QWidget *owner, std::function<void(bool)> setTipsMark);

    QTabWidget *SSTab1;
    // 0 OK, 1 Cancel, 2 Apply, 3 Help, 4 choose a sound, 5 play it.
    std::array<QPushButton *, 6> buttonOptions{};
    std::array<QGroupBox *, 3> Frame1{};
    QGroupBox *Frame2;
    QGroupBox *Frame3;
    QGroupBox *Frame4;
    QGroupBox *Frame5;
    std::array<vb::CheckBox *, 5> ProgramOpt{};
    vb::LineBox *txtNumDays;
    std::array<vb::LineBox *, 1> AudioFile{};
    std::array<QRadioButton *, 2> OptBCC{};
    vb::LineBox *txtFullName;
    vb::LineBox *txtEmail;
    vb::LineBox *txtSender;
    vb::TextBox *txtSignatureBlock;
    vb::LineBox *txtHostName;
    vb::LineBox *txtMailPort;
    vb::LineBox *txtProxyServer;
    vb::LineBox *txtHTTPPort;
    // Indexed 1 to 8 by message type (0 unused).
    std::array<vb::LineBox *, 9> txtMessageType{};
    std::array<vb::CheckBox *, 9> chkboxOffer{};

    void Form_Load();
    void SSTab1_Click(int tab);
    void ProgramOpt_Click(int Index);
    void buttonOptions_Click(int Index);
    void Form_QueryUnload(bool &cancel, int unloadMode) override;
    void UpdateApplyButton();
    // Validates, then writes the message types (in one transaction) and the
    // settings, and reloads the message types. False when nothing or not
    // everything could be written; what was stored before then stays.
    bool SaveOptions();

    bool changed() const { return m_changed; }

    // The whole-number entries and their bounds, for the checks and tests.
    struct NumberRule {
        const char *what;
        int minimum;
        int maximum;
    };
    static const NumberRule kDaysRule;
    static const NumberRule kPortRuleMail;
    static const NumberRule kPortRuleHttp;
    // The number in text when it is a whole number within the rule's bounds
    // (blanks around it allowed); nullopt otherwise.
    static std::optional<int> wholeNumber(const QString &text, const NumberRule &rule);
    // The message that refuses an entry.
    static QString refusal(const NumberRule &rule, const QString &text);

public Q_SLOTS:
    void reject() override;

private:
    void build();
    void setChanged();
    // Refuses the first entry that is not acceptable, on its tab, with a
    // message that names it. True when every entry is acceptable.
    bool validate();

    std::function<void(bool)> m_setTipsMark;
    bool m_changed = false;
};
