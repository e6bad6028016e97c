#pragma once

// Plays the user's part while a record class waits on its sheet: each step
// runs from the event loop as a separate event, after the loop has had its
// chance to look at the sheet again. When the steps are done and the sheet
// is still open after a while, the script closes it with Cancel and marks
// itself hung, so a faulty test fails instead of waiting forever.

#include "platform/runtime/Forms.h"
#include "platform/runtime/TextBox.h"
#include "records/PropertySheet.h"

#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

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
