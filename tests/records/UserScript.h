#pragma once

// Plays the user's part while a record class waits on its sheet: each step
// runs from the event loop as a separate event, after the loop has had its
// chance to look at the sheet again. When the steps are done and the sheet
// is still open after a while, the script closes it with Cancel and marks
// itself hung, so a faulty test fails instead of waiting forever.

#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/TextBox.h"
#include "records/PropertySheet.h"

#include <QObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

// A control's value as the tests write it: the text of a text box, the
// ListIndex of a combo box, the Value of a check box, the tab of a tab
// control.
inline QString widgetValue(QWidget *w)
{
    if (auto *b = qobject_cast<vb::LineBox *>(w))
        return b->Text();
    if (auto *b = qobject_cast<vb::TextBox *>(w))
        return b->Text();
    if (auto *c = qobject_cast<vb::ComboBox *>(w))
        return QString::number(c->ListIndex());
    if (auto *c = qobject_cast<vb::CheckBox *>(w))
        return QString::number(c->Value());
    if (auto *t = qobject_cast<QTabWidget *>(w))
        return QString::number(t->currentIndex());
    return QStringLiteral("<no value>");
}

// Sets a control as the user would (see widgetValue); false for a control
// of another kind.
inline bool setWidgetValue(QWidget *w, const QString &value)
{
    if (auto *b = qobject_cast<vb::LineBox *>(w))
        b->setText(value);
    else if (auto *b = qobject_cast<vb::TextBox *>(w))
        b->setText(value);
    else if (auto *c = qobject_cast<vb::ComboBox *>(w))
        c->setListIndex(value.toInt());
    else if (auto *c = qobject_cast<vb::CheckBox *>(w))
        c->setValue(value.toInt());
    else if (auto *t = qobject_cast<QTabWidget *>(w))
        t->setCurrentIndex(value.toInt());
    else
        return false;
    return true;
}

class UserScript : public QObject {
public:
    explicit UserScript(QString formName) : m_formName(std::move(formName)) {}

    UserScript &then(std::function<void()> step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }
    UserScript &click(int button)
    {
        return then([this, button] {
            PropertySheet *s = sheet();
            QVERIFY2(s, "the sheet is not loaded");
            QPushButton *b = s->button(button);
            QVERIFY(b);
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName() + QStringLiteral(" is disabled")));
            b->click();
        });
    }
    UserScript &type(const QString &box, const QString &text)
    {
        return then([this, box, text] {
            PropertySheet *s = sheet();
            QVERIFY2(s, "the sheet is not loaded");
            auto *b = s->findChild<vb::LineBox *>(box);
            QVERIFY2(b, qPrintable(box));
            b->setText(text);
        });
    }
    UserScript &set(const QString &name, const QString &value)
    {
        return then([this, name, value] {
            PropertySheet *s = sheet();
            QVERIFY2(s, "the sheet is not loaded");
            auto *w = s->findChild<QWidget *>(name);
            QVERIFY2(w, qPrintable(name));
            QVERIFY2(w->isEnabled() || qobject_cast<QTabWidget *>(w), qPrintable(name + QStringLiteral(" is disabled")));
            QVERIFY2(setWidgetValue(w, value), qPrintable(name));
        });
    }
    UserScript &closeBox()
    {
        return then([this] {
            PropertySheet *s = sheet();
            QVERIFY2(s, "the sheet is not loaded");
            s->close();
        });
    }

    void start() { QMetaObject::invokeMethod(this, &UserScript::runNext, Qt::QueuedConnection); }

    PropertySheet *sheet() const { return qobject_cast<PropertySheet *>(vb::Forms::byName(m_formName)); }
    bool hung() const { return m_hung; }
    bool done() const { return m_next >= m_steps.size(); }

private:
    void runNext()
    {
        if (m_next < m_steps.size()) {
            m_steps[m_next++]();
            QMetaObject::invokeMethod(this, &UserScript::runNext, Qt::QueuedConnection);
            return;
        }
        QTimer::singleShot(3000, this, [this] {
            if (PropertySheet *s = sheet()) {
                m_hung = true;
                s->button(PropertySheet::btnCancel)->click();
            }
        });
    }

    QString m_formName;
    std::vector<std::function<void()>> m_steps;
    size_t m_next = 0;
    bool m_hung = false;
};
