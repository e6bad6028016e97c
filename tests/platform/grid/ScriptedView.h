#pragma once

#include "platform/grid/GridTypes.h"

#include <QList>
#include <QtEndian>
#include <functional>

// A view the tests read rows from, answering read requests the way an owner
// over a keyset recordset does: from an end when the start is empty, else
// from the row next to the start. Every request is logged.
struct ScriptedView {
    struct Request {
        QByteArray start;
        bool backwards;
        int requested;
    };
    QList<int> ids; // the rows, in view order; a row's bookmark encodes its id
    QList<Request> log;
    std::function<void(int call)> during; // runs inside the n-th request (1-based)

    static QByteArray bookmarkOf(int id)
    {
        QByteArray b(8, Qt::Uninitialized);
        qToLittleEndian<qint64>(qint64(id) * 7919 + 11, b.data());
        return b;
    }
    static int idOf(const QByteArray &b)
    {
        return b.size() == 8 ? int((qFromLittleEndian<qint64>(b.constData()) - 11) / 7919) : -1;
    }

    void read(grid::RowBuffer &buffer, const QByteArray &start, bool backwards)
    {
        log << Request{start, backwards, buffer.requestedRows()};
        if (during)
            during(int(log.size()));
        int pos;
        if (start.isEmpty()) {
            pos = backwards ? int(ids.size()) - 1 : 0;
        } else {
            pos = int(ids.indexOf(idOf(start)));
            if (pos < 0)
                throw std::runtime_error("not a bookmark of this view");
            pos += backwards ? -1 : 1;
        }
        int n = 0;
        for (; n < buffer.requestedRows() && pos >= 0 && pos < ids.size(); ++n) {
            const int id = ids[pos];
            for (int c = 0; c < buffer.columnCount(); ++c)
                buffer.setValue(n, c, c == 0 ? QVariant(id) : QVariant(QStringLiteral("r%1c%2").arg(id).arg(c)));
            buffer.setBookmark(n, bookmarkOf(id));
            pos += backwards ? -1 : 1;
        }
        buffer.setRowsRead(n);
    }

    static QList<int> range(int from, int count)
    {
        QList<int> r;
        for (int i = 0; i < count; ++i)
            r << from + i;
        return r;
    }
};
