#pragma once

#include "platform/grid/GridTypes.h"
#include "platform/grid/RowCache.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace grid {

// The rows a data grid shows: a window of consecutive rows of the owner's
// view, a screenful, read through the owner's read handler by bookmark and
// kept in a bounded cache keyed by bookmark. The model rows are the
// displayed rows; the view behind them is never loaded whole. Reads ask for
// a screenful next to a start bookmark (none: from one end), forwards or
// backwards; a short read marks an end of the view.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using ReadHandler = std::function<void(RowBuffer &buffer, const QByteArray &start, bool backwards)>;
    using RowLoadedHandler = std::function<void(const Bookmark &row)>;

    explicit GridModel(QObject *parent = nullptr);

    // Design: columns and style sets.
    int addColumn(const QString &caption);
    int columns() const { return int(m_captions.size()); }
    QString caption(int column) const;
    void setCaption(int column, const QString &caption);
    void addStyleSet(const StyleSet &set);
    const StyleSet *styleSet(const QString &name) const;
    QStringList styleSetNames() const;
    void setActiveRowStyleSet(const QString &name);
    QString activeRowStyleSet() const { return m_activeRowStyle; }
    // The look of selected rows (the grid passes its palette's highlight).
    void setHighlight(const QColor &fore, const QColor &back);
    // What a screen reader reads for the cells of a column that shows only
    // a picture, made from the row's values.
    using AccessibleText = std::function<QString(const QVector<QVariant> &rowValues)>;
    void setAccessibleText(int column, AccessibleText text) { m_accessibleText.insert(column, std::move(text)); }

    void setReadHandler(ReadHandler handler) { m_reader = std::move(handler); }
    void setRowLoadedHandler(RowLoadedHandler handler) { m_rowLoaded = std::move(handler); }

    // Rows asked for per read and shown at most; changing it refills.
    void setCapacity(int rows);
    int capacity() const { return m_capacity; }
    void setCacheLimit(int rows) { m_cache.setLimit(rows); }
    int cacheLimit() const { return m_cache.limit(); }
    int cachedRows() const { return m_cache.size(); }

    // Forgets every row, cached value, selected row and the current row and
    // reads again from the start. A binding's bookmarks are refused after
    // it. totalRows, when the owner knows it, sizes the scroll bar and is
    // the row count. Never reports a change of the current row. Called
    // during a read, the fresh read waits until that read has returned, and
    // what that read delivered is thrown away.
    void rebind(std::optional<int> totalRows = std::nullopt);
    // Reads the displayed rows again.
    void refresh();
    quint64 binding() const { return m_binding; }
    bool isReading() const { return m_reading > 0; }
    int readCount() const { return m_reads; }

    // The row count: the owner's total when given, else the rows known so
    // far (exact once both ends have been seen).
    int rowsHeld() const;
    std::optional<int> totalRows() const;
    // Place of the first displayed row in the view, when known.
    std::optional<int> topPosition() const { return m_top; }
    bool showsFirst() const;
    bool showsLast() const;

    int displayedRows() const { return int(m_window.size()); }
    Bookmark rowBookmark(int displayRow) const; // raises 9 out of range
    int displayRowOf(const Bookmark &row) const;

    // The current row and column. setCurrentRow and setCurrentBookmark
    // report a change through currentChanged.
    int currentRow() const;
    Bookmark currentBookmark() const;
    int currentColumn() const { return m_currentColumn; }
    void setCurrentRow(int displayRow);
    void setCurrentColumn(int column);
    void setCurrentCell(int displayRow, int column);
    // Makes that row current and scrolls it into view; raises 3159 for a
    // bookmark of an earlier binding or one the view does not give back.
    void setCurrentBookmark(const Bookmark &row);

    // Scrolling keeps the current row; each returns the rows moved.
    int scrollBy(int rows);
    void scrollToFirst();
    void scrollToLast();
    // Moving the current row, scrolling as needed; false at the end.
    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool movePrevious();

    // Cells of any row of this binding; a row not held is read.
    QVariant cellValue(const Bookmark &row, int column);
    void setCellValue(const Bookmark &row, int column, const QVariant &value);
    QString cellStyleSet(const Bookmark &row, int column) const;
    void setCellStyleSet(const Bookmark &row, int column, const QString &name);
    // The row whose row-loaded event is running, or none.
    Bookmark loadingRow() const { return stamp(m_loading); }

    // Selected rows in the order they were added.
    int selectedCount() const { return int(m_selected.size()); }
    Bookmark selected(int index) const; // raises 9 out of range
    QList<Bookmark> selectedRows() const;
    bool isSelected(const Bookmark &row) const;
    // False when the row was selected already (nothing is added then).
    bool addSelected(const Bookmark &row);
    void removeSelected(const Bookmark &row);
    void clearSelected();

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static QString cellText(const QVariant &value);

signals:
    void currentChanged(const grid::Bookmark &lastRow, int lastColumn);
    // The displayed rows or what is known of the view changed.
    void windowChanged();

private:
    class Settle;
    Bookmark stamp(const QByteArray &bytes) const { return Bookmark(bytes, bytes.isEmpty() ? 0 : m_binding); }
    QByteArray accept(const Bookmark &row) const; // raises 3159 for another binding
    std::optional<QByteArray> neighbour(const QByteArray &at, bool backwards) const;
    bool read(const QByteArray &start, bool backwards, QList<QByteArray> &got, bool &end);
    bool walk(const QByteArray &start, bool backwards, int need, QList<QByteArray> &out);
    void link(const QByteArray &from, const QByteArray &to, bool backwards);
    void markEnd(const QByteArray &at, bool backwards);
    bool ensureRow(const QByteArray &row);
    void setWindow(QList<QByteArray> rows, std::optional<int> top);
    void fill();
    void setCurrentInternal(const QByteArray &row, int column, bool report);
    void rowChanged(const QByteArray &row);
    void settle();

    QStringList m_captions;
    QList<StyleSet> m_styleSets;
    QString m_activeRowStyle;
    QColor m_highlightFore, m_highlightBack;
    QHash<int, AccessibleText> m_accessibleText;

    ReadHandler m_reader;
    RowLoadedHandler m_rowLoaded;
    int m_capacity = 20;
    RowCache m_cache;
    quint64 m_binding = 1;
    int m_reading = 0;
    RowBuffer m_buffer{0, 0};
    int m_reads = 0;
    bool m_pendingFill = false;
    bool m_bound = false; // no reads before the owner's first rebind
    QByteArray m_loading;
    bool m_loadingChanged = false; // the loading row's looks changed

    QList<QByteArray> m_window;
    std::optional<int> m_top;
    std::optional<int> m_total;
    int m_knownRows = 0; // the furthest place seen since the rebind
    // First and last bookmarks of the view once a read told them; a known
    // empty value means the view has no rows.
    std::optional<QByteArray> m_first, m_last;

    QByteArray m_current;
    int m_currentColumn = 0;
    QList<QByteArray> m_selected;
    QSet<QByteArray> m_selectedSet;
};

} // namespace grid
