/*
 * Forwards requests to the grid: captions, cell values and style sets go to its model, visibility,
 * width and place to its table view and header. The column keeps its key, its width in twips and
 * its visible flag, and names itself by a fixed logical index, so moving it on the screen leaves
 * its caption and cells attached. Cell calls without a row argument need a current row, or for
 * style sets a row being loaded, and raise NoCurrentRecord otherwise.
 */
#include "platform/grid/Column.h"

#include "platform/grid/DataGrid.h"
#include "platform/runtime/VbError.h"

#include <QHeaderView>
#include <QTableView>

namespace grid {

Column::Column(DataGrid *grid, int index, QString key, int widthTwips)
    : m_grid(grid), m_index(index), m_key(std::move(key)), m_widthTwips(widthTwips)
{
}

QString Column::caption() const { return m_grid->model()->caption(m_index); }

void Column::setCaption(const QString &caption) { m_grid->model()->setCaption(m_index, caption); }

void Column::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    // Showing a section again reports its old pixel size; the width in
    // twips stays the one the column was given.
    m_grid->m_settingWidth = true;
    m_grid->view()->setColumnHidden(m_index, !visible);
    m_grid->m_settingWidth = false;
    // A width set while the column was hidden reached m_widthTwips but not the view.
    if (visible)
        m_grid->applyWidth(*this);
}

void Column::setWidth(int twips)
{
    m_widthTwips = std::max(0, twips);
    if (m_visible)
        m_grid->applyWidth(*this);
}

int Column::position() const { return m_grid->view()->horizontalHeader()->visualIndex(m_index); }

void Column::setPosition(int position)
{
    QHeaderView *h = m_grid->view()->horizontalHeader();
    // With 5 columns a position of 9 becomes 4 and -1 becomes 0.
    position = std::clamp(position, 0, m_grid->columnCount() - 1);
    const int from = h->visualIndex(m_index);
    if (from != position)
        h->moveSection(from, position);
}

QVariant Column::value() const
{
    const Bookmark row = m_grid->bookmark();
    if (row.isNull())
        throw vb::VbError(vb::err::NoCurrentRecord);
    // The current row may be scrolled out of sight; the model then answers from its cache or reads
    // the row from the owner.
    return m_grid->model()->cellValue(row, m_index);
}

QString Column::text() const { return GridModel::cellText(value()); }

void Column::setText(const QString &text)
{
    const Bookmark row = m_grid->bookmark();
    if (row.isNull())
        throw vb::VbError(vb::err::NoCurrentRecord);
    // Unlike value(), this reads nothing: a row missing from the cache raises the invalid bookmark
    // error.
    m_grid->model()->setCellValue(row, m_index, text);
}

QVariant Column::cellValue(const Bookmark &row) const { return m_grid->model()->cellValue(row, m_index); }

QString Column::cellText(const Bookmark &row) const { return GridModel::cellText(cellValue(row)); }

void Column::setCellStyleSet(const QString &name)
{
    Bookmark row = m_grid->model()->loadingRow();
    if (row.isNull())
        row = m_grid->bookmark();
    if (row.isNull())
        throw vb::VbError(vb::err::NoCurrentRecord);
    m_grid->model()->setCellStyleSet(row, m_index, name);
}

void Column::setCellStyleSet(const QString &name, const Bookmark &row)
{
    m_grid->model()->setCellStyleSet(row, m_index, name);
}

QString Column::cellStyleSet(const Bookmark &row) const { return m_grid->model()->cellStyleSet(row, m_index); }

} // namespace grid
