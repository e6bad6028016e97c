#pragma once

#include <QObject>

namespace http {

// Placeholder: the full control arrives with its own work.
class HttpControl : public QObject {
    Q_OBJECT
public:
    explicit HttpControl(QObject *parent = nullptr);
    ~HttpControl() override;
};

} // namespace http
