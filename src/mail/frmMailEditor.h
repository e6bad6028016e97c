#pragma once

#include "platform/runtime/Forms.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <array>
#include <memory>
#include <utility>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class clsMailTemplate;
class frmFieldTags;
namespace vb {
class ComboBox;
class LineBox;
class TextBox;
}

// The e-mail template editor: templates browsed by message type, edited,
// given an attachment, stored, copied, deleted, printed and spell-checked.
// Modeless; one at a time.
class frmMailEditor : public QMainWindow, public vb::FormHooks {
    Q_OBJECT
public:
    // The Tools menu's command: loads the editor, whose load shows it.
    // Nothing happens while an editor is loaded.
    static void load(QWidget *owner);
    static frmMailEditor *loaded();

    explicit frmMailEditor(QWidget *parent = nullptr);
    ~frmMailEditor() override;

    // ---- controls ----
    QToolBar *Toolbar1;
    // Indexes 1 to 13; separators are null.
    std::array<QAction *, 14> Toolbar1Buttons{};
    std::array<QLabel *, 2> Label1{};
    QLabel *Label2;
    vb::ComboBox *TemplateType;
    vb::ComboBox *TemplateName;
    QPushButton *FieldTagButton;
    vb::LineBox *tSubject;
    vb::TextBox *tBody;
    QPushButton *AttachButton;
    QPushButton *RemoveAttachButton;
    QFrame *FileAttachmentInfo;
    std::array<QLabel *, 3> lblFileLabels{};
    std::array<QLabel *, 3> lblFileInfo{};
    std::array<QMenu *, 2> menuMail{};
    std::array<QAction *, 12> submenuTemplate{};
    std::array<QAction *, 5> submenuEdit{};
    QAction *menuHelp;

    // ---- members ----
    std::unique_ptr<clsMailTemplate> objTemplate;
    int LastTypeIndex = -1;
    int LastNameIndex = -1;
    QPointer<QWidget> LastTextBox;
    frmFieldTags *fieldTags = nullptr;

    // ---- handlers ----
    // False when the template store failed: the window is not shown.
    bool Form_Load();
    void TemplateType_Click();
    void TemplateName_Click();
    void submenuTemplate_Click(int Index);
    void submenuEdit_Click(int Index);
    void Toolbar1_ButtonClick(const QString &tag);
    void menuHelp_Click();
    void FieldTagButton_Click();
    void ProcessTag();
    void PrintTemplate();
    void CheckSpellingCommand();
    void SetCommandStates();
    void GetFileInfo();
    void Form_QueryUnload(bool &cancel, int unloadMode) override;
    void Form_Unload(bool &cancel) override;

    // ---- the Template menu's commands ----
    // False when the user cancelled at the changes question.
    bool NewTemplate();
    void OpenTemplate();
    // True when the template was stored.
    bool SaveTemplate();
    void SaveTemplateAs();
    void DeleteTemplate();

    // ---- pure layout (twips) ----
    static constexpr int kDesignedWidth = 7710;
    static constexpr int kDesignedHeight = 5970;
    static constexpr int kMinWidth = 7830;
    static constexpr int kMinHeight = 5865;
    struct Layout {
        QSize window;           // outer size after the minimum
        QRect body;             // tBody
        int attachInfoTop = 0;  // FileAttachmentInfo
        int attachTop = 0;      // AttachButton
        int removeTop = 0;      // RemoveAttachButton
    };
    static Layout layoutFor(QSize outer);

    // Where a tag goes: the new text and the caret after inserting tag at
    // caret c with a selection of s characters.
    struct Insertion {
        QString text;
        int caret = 0;
    };
    static Insertion insertTag(const QString &text, int c, int s, const QString &tag);

    // The texts the editor shows, LF as line breaks.
    QString bodyText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // The changes question: vbYes, vbNo or vbCancel.
    int askChanges();
    // Yes to the changes question while switching: the full Save of the
    // template being left; false when it was not stored.
    bool saveBeforeSwitch();
    void showTemplate();
    void beginNew();
    void markChanged();
    void setBoxes(const QString &subject, const QString &body);
    void dropDown(vb::ComboBox *box);
    void placeControls();
    // Type and name of the template being left.
    qint16 typeOf(int typeIndex) const;
    clsMailTemplate &store();

    bool m_filling = false;
    QString m_lastNewName;
    // The caret and selection of LastTextBox when it lost the focus (the
    // line box drops its selection then). They belong to the text the box
    // held: once the editor sets a box's text they are forgotten, and an
    // insertion reads the box as it is.
    bool m_caretSaved = false;
    int m_savedCaret = 0;
    int m_savedSelLength = 0;
    void forgetSavedCaret() { m_caretSaved = false; }
    // The caret and selection length of box now.
    std::pair<int, int> caretOf(const QWidget *box) const;
};
