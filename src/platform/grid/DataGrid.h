#pragma once

#include "platform/grid/Column.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridTypes.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QScrollBar;
class QTableView;

namespace grid {

// The unbound data grid: a QTableView over a GridModel, with a scroll bar
// of its own because the table only ever holds the displayed rows. Rows come
// from the owner through unboundReadData; every row has the owner's bookmark.
// Mouse positions, hit tests and widths are in twips, in the grid's own
// coordinates.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // Design.
    Column &addColumn(const QString &caption, const QString &key, int widthTwips = 1814);
    void addStyleSet(const StyleSet &set) { m_model->addStyleSet(set); }
    const StyleSet *styleSet(const QString &name) const { return m_model->styleSet(name); }
    QStringList styleSetNames() const { return m_model->styleSetNames(); }
    void setRecordSelectors(bool shown);

    // Rows.
    void rebind(std::optional<int> totalRows = std::nullopt);
    void refresh();
    int rowCount() const { return m_model->rowsHeld(); }
    int visibleRows() const { return m_model->displayedRows(); }
    Bookmark bookmark() const { return m_model->currentBookmark(); }
    void setBookmark(const Bookmark &row);
    int row() const { return m_model->currentRow(); }
    void setRow(int displayRow);
    Bookmark rowBookmark(int displayRow) const { return m_model->rowBookmark(displayRow); }
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();

    // Painting waits while redraw is off.
    void setRedraw(bool on);
    bool redraw() const { return m_redraw; }
    void setSelectType(int type);
    int selectType() const { return m_selectType; }
    void setActiveRowStyleSet(const QString &name) { m_model->setActiveRowStyleSet(name); }
    QString activeRowStyleSet() const { return m_model->activeRowStyleSet(); }

    // Area code at a point in twips (HitDataCell = 7 for a data cell).
    int hitTest(double xTwips, double yTwips) const;
    int hitTestPixels(const QPoint &p) const;

    // Columns by index (0 up) and by key; an unknown index or key raises 9,
    // findColumn answers nullptr instead.
    int columnCount() const { return int(m_columns.size()); }
    Column &column(int index) const;
    Column &column(const QString &key) const;
    Column *findColumn(const QString &key) const;
    // The width in twips a shown column's head needs for its whole caption.
    int headingWidth(int index) const;
    // The index of the column shown at a display position.
    int columnAtPosition(int position) const;
    int currentColumn() const { return m_model->currentColumn(); }

    // Selected rows, in the order they were added.
    int selectedCount() const { return m_model->selectedCount(); }
    Bookmark selected(int index) const { return m_model->selected(index); }
    QList<Bookmark> selectedRows() const { return m_model->selectedRows(); }
    // Adding a row that is selected already adds nothing.
    void addSelected(const Bookmark &row) { m_model->addSelected(row); }
    void clearSelected() { m_model->clearSelected(); }

    GridModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    QScrollBar *verticalBar() const { return m_vbar; }
    // Twips per pixel on the grid's screen.
    double twipsPerPixel() const;
    int toPixels(double twips) const;

signals:
    // The owner writes up to buffer.requestedRows() rows next to start (empty:
    // from the first row, or from the last when reading backwards).
    void unboundReadData(grid::RowBuffer &buffer, const QByteArray &start, bool readPriorRows);
    // A row came in; its cell style sets may be set now.
    void rowLoaded(const grid::Bookmark &row);
    void keyDown(int keyCode, int shift);
    void dblClick();
    void mouseDown(int button, int shift, float x, float y);
    void mouseUp(int button, int shift, float x, float y);
    void headClick(int columnIndex);
    void rowColChange(const grid::Bookmark &lastRow, int lastColumn);
    // Why the focus came or went (mouse, Tab, a window closing over the grid...).
    void gotFocus(Qt::FocusReason reason);
    void lostFocus(Qt::FocusReason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class Column;
    void syncAfterWindow();
    void updateCapacity();
    void scrollBarAction(int action);
    void scrollBarReleased();
    void clickRow(int displayRow, int column, Qt::KeyboardModifiers modifiers);
    bool navigate(int qtKey, Qt::KeyboardModifiers modifiers);
    void applyWidth(Column &c);
    QPointF toTwips(const QWidget *from, const QPointF &p) const;
    void mouseEventFrom(QWidget *from, QEvent *event);

    GridModel *m_model;
    QTableView *m_view;
    QScrollBar *m_vbar;
    std::vector<std::unique_ptr<Column>> m_columns;
    bool m_redraw = true;
    int m_selectType = SelectSingleRow;
    int m_anchorRow = -1;
    bool m_settingWidth = false;
    bool m_syncing = false;
};

} // namespace grid
