#pragma once

#include <QObject>

namespace mime {

// Placeholder: the full control arrives with its own work.
class MimeControl : public QObject {
    Q_OBJECT
public:
    explicit MimeControl(QObject *parent = nullptr);
    ~MimeControl() override;
};

} // namespace mime
