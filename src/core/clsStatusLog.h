#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

class QPlainTextEdit;

// Writes the step-by-step lines of a run into a multi-line results box.
// Silent until a box is set; goes silent again if the box is destroyed
// while a run still writes to it.
class clsStatusLog {
public:
    void setStatusLog(QPlainTextEdit *box);
    QPlainTextEdit *StatusLog() const;

    // Appends one line (or, with iIndentLevel -1, continues the last one).
    void LogItem(const QString &Item, qint16 iIndentLevel = 0, bool bBulletize = true);
    void Clear();
    // Printing and saving the results log belong to the main window.
    void PrintLog() {}
    void SaveLog() {}

private:
    QPointer<QPlainTextEdit> m_box;
    bool m_on = false;
};
