#pragma once

#include <QObject>

namespace smtp {

// Placeholder: the full control arrives with its own work.
class SmtpControl : public QObject {
    Q_OBJECT
public:
    explicit SmtpControl(QObject *parent = nullptr);
    ~SmtpControl() override;
};

} // namespace smtp
