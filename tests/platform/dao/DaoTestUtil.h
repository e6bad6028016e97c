/*
 * Helpers for database tests: one turns a thrown vb::VbError into its number and lets exceptions
 * of other types through, the other reduces a file to a hash, so that a test can tell whether its
 * bytes changed.
 */
#pragma once

#include "platform/runtime/VbError.h"

#include <QCryptographicHash>
#include <QFile>

// The error number an expression raises, 0 when it raises none.
#define PW_ERROR_OF(expr)                                                                                      \
    ([&]() -> int {                                                                                            \
        try {                                                                                                  \
            expr;                                                                                              \
        } catch (const vb::VbError &e_) {                                                                      \
            return e_.number();                                                                                \
        }                                                                                                      \
        return 0;                                                                                              \
    }())

inline QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, distinct from the digest of an empty
    // file, which still has 32 bytes.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
