#pragma once

#include "platform/grid/GridTypes.h"

#include <QString>
#include <QVariant>

namespace grid {

class DataGrid;

// One column of a data grid, by design: caption and key; the user and the
// owner may change whether it shows, its width and its place.
class Column {
public:
    int index() const { return m_index; }
    QString caption() const;
    void setCaption(const QString &caption);
    QString key() const { return m_key; }

    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    // Width in twips. A hidden column keeps its width.
    int width() const { return m_widthTwips; }
    void setWidth(int twips);
    // Display position from the left, hidden columns counted.
    int position() const;
    void setPosition(int position);

    // The current row's cell.
    QVariant value() const;
    QString text() const;
    void setText(const QString &text);
    // The cell of any row of the binding in force.
    QVariant cellValue(const Bookmark &row) const;
    QString cellText(const Bookmark &row) const;

    // The cell's style set in the row whose row-loaded event is running
    // (outside that event: in the current row).
    void setCellStyleSet(const QString &name);
    void setCellStyleSet(const QString &name, const Bookmark &row);
    QString cellStyleSet(const Bookmark &row) const;

private:
    friend class DataGrid;
    Column(DataGrid *grid, int index, QString key, int widthTwips);
    DataGrid *m_grid;
    int m_index;
    QString m_key;
    int m_widthTwips;
    bool m_visible = true;
};

} // namespace grid
