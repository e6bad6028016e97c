/*
 * Puts a table view over a GridModel that works on a window of rows, so scrolling means asking the
 * model to move that window, not moving the view. Input reaches the grid through an event filter
 * on the view, its viewport and both header viewports. There it becomes owner signals in twips and
 * calls into the model. The model answers with windowChanged or currentChanged, and
 * syncAfterWindow then brings the view's current cell and the separate scroll bar back in line.
 * Two flags, m_syncing and m_settingWidth, keep the grid's own updates from being taken for user
 * actions.
 */
#include "platform/grid/DataGrid.h"

#include "platform/runtime/Screen.h"
#include "platform/runtime/VbError.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWheelEvent>

namespace grid {

namespace {

// Icon cells carry no text: their picture sits in the middle of the cell.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call has to come first: it fills in the text and the HasDecoration flag that the
    // test reads. A cell with both a picture and text keeps the usual layout.
    void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(o, index);
        if (o->text.isEmpty() && (o->features & QStyleOptionViewItem::HasDecoration)) {
            o->decorationAlignment = Qt::AlignCenter;
            o->decorationPosition = QStyleOptionViewItem::Top;
        }
    }
};

constexpr int kDividerSlop = 3; // pixels either side of a head's edge

} // namespace

DataGrid::DataGrid(QWidget *parent) : QWidget(parent)
{
    m_model = new GridModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("gridView"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new CellDelegate(m_view));
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's own bar could span just the rows of the window. m_vbar stands in for it and spans
    // the whole row set as far as it is known.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setAutoScroll(false);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    m_view->setFocusPolicy(Qt::StrongFocus);

    QHeaderView *h = m_view->horizontalHeader();
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setHighlightSections(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setMinimumSectionSize(4);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QHeaderView *v = m_view->verticalHeader();
    v->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have one fixed height, which updateCapacity divides into the viewport height to find
    // how many fit.
    v->setDefaultSectionSize(fontMetrics().height() + 6);
    v->setMinimumSectionSize(fontMetrics().height() + 6);
    v->setFixedWidth(toPixels(195));
    v->setSectionsClickable(false);

    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_vbar->setObjectName(QStringLiteral("gridScrollBar"));
    // Without tracking, the bar's value stays where it was while the thumb is dragged.
    // scrollBarReleased relies on that as the starting position when the model does not know its
    // top position.
    m_vbar->setTracking(false);
    m_vbar->setFocusPolicy(Qt::NoFocus);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_vbar);
    // Focus given to the grid lands on the table view, which is the object whose key and focus
    // events the filter watches.
    setFocusProxy(m_view);
    setFocusPolicy(Qt::StrongFocus);

    // The view itself delivers keys and focus changes, its viewport the cell clicks, wheel and
    // resizes, and the header viewports their own clicks. eventFilter tells them apart by the
    // watched object.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    h->viewport()->installEventFilter(this);
    v->viewport()->installEventFilter(this);

    m_model->setReadHandler(
        [this](RowBuffer &buffer, const QByteArray &start, bool back) { emit unboundReadData(buffer, start, back); });
    m_model->setRowLoadedHandler([this](const Bookmark &row) { emit rowLoaded(row); });
    m_model->setHighlight(palette().color(QPalette::HighlightedText), palette().color(QPalette::Highlight));
    connect(m_model, &GridModel::windowChanged, this, &DataGrid::syncAfterWindow);
    // The view is synced before the signal goes out, so an owner reacting to rowColChange finds
    // the table already on the new cell.
    connect(m_model, &GridModel::currentChanged, this, [this](const Bookmark &row, int column) {
        syncAfterWindow();
        emit rowColChange(row, column);
    });
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) { emit headClick(logical); });
    // A hidden section reports size 0, which must not overwrite the width the column keeps. The
    // bound on the index matters because addColumn extends the model before m_columns.
    connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // The user sized a column: keep the width in twips.
        if (m_settingWidth || size <= 0 || logical < 0 || logical >= columnCount())
            return;
        m_columns[logical]->m_widthTwips = vb::pixelsToTwips(size, logicalDpiX());
    });
    // The comparison with the model's current cell also ends the round trip: once the model has
    // taken the new cell, the same position coming back changes nothing.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &now) {
        // Keys the table handles itself (Left, Right, Tab) move the cell.
        if (m_syncing || !now.isValid())
            return;
        if (now.row() != m_model->currentRow() || now.column() != m_model->currentColumn())
            m_model->setCurrentCell(now.row(), now.column());
    });
    connect(m_vbar, &QScrollBar::actionTriggered, this, &DataGrid::scrollBarAction);
    connect(m_vbar, &QScrollBar::sliderReleased, this, &DataGrid::scrollBarReleased);
    syncAfterWindow();
}

// Qt deletes the child objects from the base class destructor, when the DataGrid part that the
// handlers captured is already gone.
DataGrid::~DataGrid()
{
    // The model's handlers call back into this widget; none may run while
    // the children go.
    m_model->setReadHandler({});
    m_model->setRowLoadedHandler({});
}

double DataGrid::twipsPerPixel() const { return vb::twipsPerPixel(logicalDpiX()); }

int DataGrid::toPixels(double twips) const { return vb::twipsToPixels(qRound(twips), logicalDpiX()); }

QPointF DataGrid::toTwips(const QWidget *from, const QPointF &p) const
{
    const QPointF local = from->mapTo(this, p);
    const double t = twipsPerPixel();
    return {local.x() * t, local.y() * t};
}

// ---- design ----

Column &DataGrid::addColumn(const QString &caption, const QString &key, int widthTwips)
{
    // The model's index doubles as the header's logical index, so it stays the same when the user
    // drags the column elsewhere.
    const int index = m_model->addColumn(caption);
    // Columns live on the heap, so the reference returned here stays good when later additions
    // make m_columns grow. A negative width counts as 0.
    m_columns.push_back(std::unique_ptr<Column>(new Column(this, index, key, std::max(0, widthTwips))));
    Column &c = *m_columns.back();
    applyWidth(c);
    return c;
}

// The flag stops sectionResized from writing the width back after rounding. At 15 twips per pixel,
// a width of 100 twips is no whole number of pixels and would come back as a different figure.
void DataGrid::applyWidth(Column &c)
{
    m_settingWidth = true;
    m_view->setColumnWidth(c.m_index, toPixels(c.m_widthTwips));
    m_settingWidth = false;
}

void DataGrid::setRecordSelectors(bool shown) { m_view->verticalHeader()->setVisible(shown); }

Column &DataGrid::column(int index) const
{
    if (index < 0 || index >= columnCount())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    return *m_columns[index];
}

// Letter case is ignored. If two columns share a key, the one added first is found; null means
// there is none, where column(key) raises an error instead.
Column *DataGrid::findColumn(const QString &key) const
{
    for (const auto &c : m_columns)
        if (c->key().compare(key, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

Column &DataGrid::column(const QString &key) const
{
    if (Column *c = findColumn(key))
        return *c;
    throw vb::VbError(vb::err::SubscriptOutOfRange);
}

// Turns a place on screen, hidden columns counted, into the index that column() takes. The header
// answers -1 for a place outside its range, which becomes the error.
int DataGrid::columnAtPosition(int position) const
{
    const int logical = m_view->horizontalHeader()->logicalIndex(position);
    if (logical < 0)
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    return logical;
}

// ---- rows ----

void DataGrid::rebind(std::optional<int> totalRows)
{
    // The anchor is a display row of the old binding and must not start a Shift range in the new
    // one. Capacity is set before the model rebinds, so the model knows the window size when it
    // does.
    m_anchorRow = -1;
    updateCapacity();
    m_model->rebind(totalRows);
}

void DataGrid::refresh()
{
    m_model->refresh();
    m_view->viewport()->update();
}

void DataGrid::setBookmark(const Bookmark &row) { m_model->setCurrentBookmark(row); }

void DataGrid::setRow(int displayRow) { m_model->setCurrentRow(displayRow); }

void DataGrid::moveFirst() { m_model->moveFirst(); }
void DataGrid::moveNext() { m_model->moveNext(); }
void DataGrid::movePrevious() { m_model->movePrevious(); }
void DataGrid::moveLast() { m_model->moveLast(); }

// Calls do not nest: a single true undoes any number of false calls. The model keeps working while
// painting is off, and the update at the end shows the result.
void DataGrid::setRedraw(bool on)
{
    if (on == m_redraw)
        return;
    m_redraw = on;
    m_view->setUpdatesEnabled(on);
    m_vbar->setUpdatesEnabled(on);
    if (on)
        m_view->viewport()->update();
}

// Changing the type leaves rows already selected as they are; it takes effect from the next click.
void DataGrid::setSelectType(int type)
{
    if (type != SelectSingleRow && type != SelectMultiRow)
        throw vb::VbError(vb::err::InvalidCall);
    m_selectType = type;
}

void DataGrid::updateCapacity()
{
    // Whole rows only: the table must never scroll by itself.
    const int rowHeight = std::max(1, m_view->verticalHeader()->defaultSectionSize());
    // A viewport 205 pixels high with rows of 20 gives 10 rows, the cut-off eleventh not counted.
    // The minimum of 1 keeps paging and the scroll range meaningful when the viewport is too small
    // for a row.
    m_model->setCapacity(std::max(1, m_view->viewport()->height() / rowHeight));
}

// Moving the view's current index fires the currentChanged handler set up in the constructor, and
// m_syncing makes that handler ignore it. NoUpdate moves the cell without touching the view's
// selection.
void DataGrid::syncAfterWindow()
{
    m_syncing = true;
    const int r = m_model->currentRow();
    QItemSelectionModel *sm = m_view->selectionModel();
    if (r >= 0)
        sm->setCurrentIndex(m_model->index(r, m_model->currentColumn()), QItemSelectionModel::NoUpdate);
    else
        sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    // Setting the current index may scroll the view to it. The window starts at the view's first
    // row, so the view has to go back to the top.
    m_view->verticalScrollBar()->setValue(0);
    m_syncing = false;

    const int page = m_model->capacity();
    const std::optional<int> total = m_model->totalRows();
    const std::optional<int> top = m_model->topPosition();
    // The maximum is the top position that shows the last page: 100 rows with a page of 20 give
    // 80. With the total unknown it is an estimate from the rows held: 60 rows give 40 when the
    // last row is showing, and 60 when it is not, which leaves a page of room to scroll on.
    int max = 0;
    if (total)
        max = std::max(0, *total - page);
    else
        max = std::max(0, m_model->rowsHeld() + (m_model->showsLast() ? 0 : page) - page);
    // When the top position is unknown, the thumb goes to the end if the last row is showing and
    // otherwise stays where it is.
    int value = top ? *top : (m_model->showsLast() ? max : m_vbar->value());
    const QSignalBlocker block(m_vbar);
    m_vbar->setRange(0, max);
    m_vbar->setPageStep(page);
    m_vbar->setValue(std::clamp(value, 0, max));
    // An empty range alone does not disable the bar: while either end of the rows is out of view,
    // the arrows must still work.
    m_vbar->setEnabled(max > 0 || !(m_model->showsFirst() && m_model->showsLast()));
}

// Handles the arrows, page areas and ends of the bar as relative or absolute moves of the model's
// window.
void DataGrid::scrollBarAction(int action)
{
    const int page = m_model->capacity();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: m_model->scrollBy(1); break;
    case QAbstractSlider::SliderSingleStepSub: m_model->scrollBy(-1); break;
    case QAbstractSlider::SliderPageStepAdd: m_model->scrollBy(page); break;
    case QAbstractSlider::SliderPageStepSub: m_model->scrollBy(-page); break;
    case QAbstractSlider::SliderToMinimum: m_model->scrollToFirst(); break;
    case QAbstractSlider::SliderToMaximum: m_model->scrollToLast(); break;
    default: return; // a drag is handled when the thumb is let go
    }
    syncAfterWindow();
    // Qt copies the slider position into the value once this handler returns, so the position has
    // to match what the sync has just chosen.
    m_vbar->setSliderPosition(m_vbar->value());
}

// A drag becomes one move on release. With the top at 30 and the thumb let go at 50, the window
// moves by 20. The maximum means the last row just when the total is known; otherwise it is an
// estimate and the move stays relative.
void DataGrid::scrollBarReleased()
{
    const int target = m_vbar->sliderPosition();
    if (target <= 0)
        m_model->scrollToFirst();
    else if (target >= m_vbar->maximum() && m_model->totalRows())
        m_model->scrollToLast();
    else
        m_model->scrollBy(target - m_model->topPosition().value_or(m_vbar->value()));
    syncAfterWindow();
    m_vbar->setSliderPosition(m_vbar->value());
}

// Ctrl toggles the row and makes it the anchor; Shift replaces the selection with the run from the
// anchor and leaves the anchor in place, so another Shift click extends from the same row. A plain
// click, or any click in single-row mode, selects that row alone. The clicked cell becomes current
// in every case.
void DataGrid::clickRow(int displayRow, int column, Qt::KeyboardModifiers modifiers)
{
    const Bookmark row = m_model->rowBookmark(displayRow);
    if (m_selectType == SelectMultiRow && (modifiers & Qt::ControlModifier)) {
        if (m_model->isSelected(row))
            m_model->removeSelected(row);
        else
            m_model->addSelected(row);
        m_anchorRow = displayRow;
    } else if (m_selectType == SelectMultiRow && (modifiers & Qt::ShiftModifier) && m_anchorRow >= 0
               && m_anchorRow < m_model->displayedRows()) {
        m_model->clearSelected();
        const int step = displayRow >= m_anchorRow ? 1 : -1;
        // The run goes in either direction and includes both ends: anchor 5 and a click on row 2
        // add 5, 4, 3 and 2. The bounds check above keeps the anchor within the rows now
        // displayed.
        for (int r = m_anchorRow;; r += step) {
            m_model->addSelected(m_model->rowBookmark(r));
            if (r == displayRow)
                break;
        }
    } else {
        m_model->clearSelected();
        m_model->addSelected(row);
        m_anchorRow = displayRow;
    }
    m_model->setCurrentCell(displayRow, column);
}

// True means the key is used up and the table must not see it; false leaves it to the table, as
// with Home and End without Ctrl.
bool DataGrid::navigate(int key, Qt::KeyboardModifiers modifiers)
{
    const int last = m_model->displayedRows() - 1;
    switch (key) {
    case Qt::Key_Up: m_model->movePrevious(); return true;
    case Qt::Key_Down: m_model->moveNext(); return true;
    case Qt::Key_PageDown:
        if (last < 0)
            return true;
        // The first PageDown goes to the last displayed row, and one pressed there scrolls a page.
        // PageUp mirrors this at row 0.
        if (m_model->currentRow() == last)
            m_model->scrollBy(m_model->capacity());
        // The row count is read again because the scroll may have changed it.
        m_model->setCurrentRow(m_model->displayedRows() - 1);
        return true;
    case Qt::Key_PageUp:
        if (last < 0)
            return true;
        if (m_model->currentRow() == 0)
            m_model->scrollBy(-m_model->capacity());
        m_model->setCurrentRow(0);
        return true;
    case Qt::Key_Home:
        if (!(modifiers & Qt::ControlModifier))
            return false;
        m_model->moveFirst();
        return true;
    case Qt::Key_End:
        if (!(modifiers & Qt::ControlModifier))
            return false;
        m_model->moveLast();
        return true;
    default:
        return false;
    }
}

// This is the width the heading asks for, not the column's present width.
int DataGrid::headingWidth(int index) const
{
    return vb::pixelsToTwips(m_view->horizontalHeader()->sectionSizeHint(index), logicalDpiX());
}

// ---- hit test ----

int DataGrid::hitTest(double xTwips, double yTwips) const
{
    const double t = twipsPerPixel();
    // Rounding down keeps points just outside the grid outside: at 15 twips per pixel, -5 twips
    // becomes pixel -1, where plain truncation would give 0 and hit the edge.
    return hitTestPixels(QPoint(int(std::floor(xTwips / t)), int(std::floor(yTwips / t))));
}

// The point is in the grid's own pixels and is mapped into each child before that child is asked.
// Parts not visible on screen cannot be hit.
int DataGrid::hitTestPixels(const QPoint &p) const
{
    if (!rect().contains(p))
        return HitNone;
    auto inside = [&](const QWidget *w) {
        return w->isVisible() && QRect(w->mapTo(this, QPoint(0, 0)), w->size()).contains(p);
    };
    if (inside(m_vbar) || inside(m_view->horizontalScrollBar()))
        return HitScrollBar;
    const QHeaderView *h = m_view->horizontalHeader();
    const QHeaderView *v = m_view->verticalHeader();
    if (inside(h)) {
        const int x = h->mapFrom(this, p).x();
        const int logical = h->logicalIndexAt(x);
        if (logical < 0)
            return HitNone;
        const int left = h->sectionViewportPosition(logical);
        const int right = left + h->sectionSize(logical);
        // For a head spanning 100 to 180, x from 100 to 103 or from 177 to 179 is the divider. The
        // left edge of the first head does not count, since no column ends there.
        if (std::abs(x - right) <= kDividerSlop || (h->visualIndex(logical) > 0 && std::abs(x - left) <= kDividerSlop))
            return HitColumnDivider;
        return HitColumnHead;
    }
    if (inside(v))
        return HitRowSelector;
    if (inside(m_view->viewport()))
        return m_view->indexAt(m_view->viewport()->mapFrom(this, p)).isValid() ? HitDataCell : HitNone;
    if (inside(m_view)) {
        const QPoint q = m_view->mapFrom(this, p);
        // The corner exists just while both the heads and the row selectors are shown.
        if (v->isVisible() && h->isVisible() && q.y() < h->mapTo(m_view, QPoint(0, h->height())).y()
            && q.x() < v->mapTo(m_view, QPoint(v->width(), 0)).x())
            return HitCorner;
    }
    return HitNone;
}

// ---- events ----

void DataGrid::mouseEventFrom(QWidget *from, QEvent *event)
{
    auto *me = static_cast<QMouseEvent *>(event);
    // Positions are given from the grid's top left corner, so a click on a head and one on a cell
    // share the same origin.
    const QPointF at = toTwips(from, me->position());
    const int shift = shiftCode(me->modifiers());
    if (event->type() == QEvent::MouseButtonPress)
        emit mouseDown(buttonCode(me->button()), shift, float(at.x()), float(at.y()));
    else if (event->type() == QEvent::MouseButtonRelease)
        emit mouseUp(buttonCode(me->button()), shift, float(at.x()), float(at.y()));
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *viewport = m_view->viewport();
    const bool onHeads = watched == m_view->horizontalHeader()->viewport();
    const bool onSelectors = watched == m_view->verticalHeader()->viewport();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (watched == viewport || onHeads || onSelectors) {
            auto *w = static_cast<QWidget *>(watched);
            // The owner's mouseDown runs before clickRow, so its handler still sees the old
            // current row and selection.
            mouseEventFrom(w, event);
            auto *me = static_cast<QMouseEvent *>(event);
            // Only the left button makes a row current; the others are
            // the owner's (a popup menu over the current row).
            if (watched == viewport && me->button() != Qt::LeftButton)
                return true;
            if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
                if (watched == viewport) {
                    const QModelIndex i = m_view->indexAt(me->position().toPoint());
                    if (i.isValid())
                        clickRow(i.row(), i.column(), me->modifiers());
                } else if (onSelectors) {
                    const int r = m_view->verticalHeader()->logicalIndexAt(me->position().toPoint());
                    if (r >= 0 && r < m_model->displayedRows())
                        clickRow(r, m_model->currentColumn(), me->modifiers());
                    m_view->setFocus(Qt::MouseFocusReason);
                }
            }
        }
        break;
    // Qt sends this in place of the second press, so a double click gives one mouseDown and one
    // clickRow.
    case QEvent::MouseButtonDblClick:
        if (watched == viewport || onHeads || onSelectors)
            emit dblClick();
        break;
    case QEvent::Wheel:
        if (watched == viewport) {
            // A wheel notch is 120 units: a delta of 240 with 3 lines per notch scrolls by -6
            // rows, towards the start. The event is used up in any case, so the table does not
            // scroll by itself.
            const int notches = static_cast<QWheelEvent *>(event)->angleDelta().y() / 120;
            if (notches != 0) {
                m_model->scrollBy(-notches * QApplication::wheelScrollLines());
                syncAfterWindow();
            }
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (watched == m_view) {
            auto *ke = static_cast<QKeyEvent *>(event);
            // The owner hears of the key before it moves anything, including keys that navigate
            // then keeps from the table.
            emit keyDown(keyCode(ke->key()), shiftCode(ke->modifiers()));
            if (navigate(ke->key(), ke->modifiers()))
                return true;
        }
        break;
    case QEvent::FocusIn:
        if (watched == m_view)
            emit gotFocus(static_cast<QFocusEvent *>(event)->reason());
        break;
    case QEvent::FocusOut:
        if (watched == m_view)
            emit lostFocus(static_cast<QFocusEvent *>(event)->reason());
        break;
    case QEvent::Resize:
        if (watched == viewport)
            updateCapacity();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The model was handed the highlight colours as values, so a palette change has to pass them on
// again.
void DataGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        m_model->setHighlight(palette().color(QPalette::HighlightedText), palette().color(QPalette::Highlight));
    QWidget::changeEvent(event);
}

} // namespace grid
