#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

namespace vb {

// A multi-line text box as the runtime has it: Text() gives its lines
// joined by CR LF, setText() takes CR LF (or a lone CR or LF) as a line
// break. A length limit (counting a line break as the two characters it
// has in Text()) stops typing and pasting at the limit but never cuts text
// set by code. Change() is emitted for every change, by the user or code.
class TextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent = nullptr);

    QString Text() const;
    void setText(const QString &text);
    // The selected text, CR LF as line breaks.
    QString SelText() const;
    // Replaces the selection with text from code; the limit does not apply.
    void setSelText(const QString &text);
    // 0: no limit.
    int MaxLength() const { return m_maxLength; }
    void setMaxLength(int length) { m_maxLength = qMax(0, length); }
    // Length of Text().
    int length() const;

Q_SIGNALS:
    void Change();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *e) override;

private:
    // How many characters of Text() the user may still add when the
    // selection is replaced.
    int room() const;

    int m_maxLength = 0;
};

// The single-line text box: the same limit rule over QLineEdit (whose own
// maxLength would cut text set by code); what the user types or pastes past
// the limit is left out.
class LineBox : public QLineEdit {
    Q_OBJECT
public:
    explicit LineBox(QWidget *parent = nullptr);

    QString Text() const { return text(); }
    // Text from code, kept whole whatever the limit.
    void setText(const QString &text);
    int MaxLength() const { return m_maxLength; }
    void setMaxLength(int length) { m_maxLength = qMax(0, length); }

Q_SIGNALS:
    void Change();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    int m_maxLength = 0;
    QString m_current;
    bool m_byUser = false;
};

// CR LF, lone CR and lone LF all become LF.
QString toLf(const QString &text);
// LF (and the editor's paragraph separators) become CR LF.
QString toCrLf(const QString &text);

} // namespace vb
