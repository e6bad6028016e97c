/*
 * Offers the field tags in a grid and records whether the user chose to insert one. The
 * constructor opens the tag recordset, then rebinds the grid, which fetches its rows in blocks
 * through FieldTagGrid_UnboundReadData. Insert and a double click set bSelected, Close and Escape
 * clear it, and currentTag() reads the tag of the current row. The recordset stays open for the
 * grid until the destructor closes it.
 */
#include "mail/frmFieldTags.h"

#include "core/Trap.h"
#include "core/frmResources.h"
#include "core/modPairweave.h"
#include "platform/grid/DataGrid.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/Variant.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {
const QString kModule = QStringLiteral("frmFieldTags");

double dpiOf(const QWidget *w)
{
    // Falls back to the primary screen and then to 96 dpi, where one pixel is 15 twips.
    const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInch() : 96.0;
}

QPushButton *button(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(QString(caption).remove(u'&'));
    b->setAutoDefault(false);
    return b;
}
} // namespace

frmFieldTags::frmFieldTags(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmFieldTags"));
    setWindowTitle(QStringLiteral("Field Tags"));
    const double dpi = dpiOf(this);
    // The layout is given in twips, 1440 to the inch, so it scales with the screen: 60 twips are 4
    // pixels at 96 dpi.
    auto px = [dpi](int x, int y, int w, int h) { return vb::twipsToPixels(QRect(x, y, w, h), dpi); };

    FieldTagGrid = new grid::DataGrid(this);
    FieldTagGrid->setObjectName(QStringLiteral("FieldTagGrid"));
    FieldTagGrid->setAccessibleName(QStringLiteral("Field Tags"));
    FieldTagGrid->addColumn(QStringLiteral("FieldTag"), QStringLiteral("FieldTag"), 1900);
    FieldTagGrid->addColumn(QStringLiteral("Description"), QStringLiteral("Description"), 3900);
    FieldTagGrid->setGeometry(px(60, 60, 6165, 1755));

    TagButton[0] = button(QStringLiteral("&Insert"), QStringLiteral("TagButton_0"), this);
    TagButton[1] = button(QStringLiteral("&Close"), QStringLiteral("TagButton_1"), this);
    buttonSelection2 = button(QStringLiteral("&Help"), QStringLiteral("buttonSelection_2"), this);
    TagButton[0]->setDefault(true);
    int h = 315;
    // The three buttons share one height, at least 315 twips and enough for the tallest size hint:
    // a hint of 24 pixels at 96 dpi raises it to 360.
    for (QPushButton *b : {TagButton[0], TagButton[1], buttonSelection2})
        h = std::max(h, vb::pixelsToTwips(b->sizeHint().height(), dpi));
    auto fit = [&](QPushButton *b, int x, int y, int w) {
        w = std::max(w, vb::pixelsToTwips(b->sizeHint().width(), dpi));
        b->setGeometry(px(x, y, w, h));
    };
    fit(TagButton[0], 1778, 1920, 1275);
    fit(TagButton[1], 3218, 1920, 1275);
    fit(buttonSelection2, 45, 1890, 705);
    // The window grows with the buttons: their top at 1920, their height and a margin of 60, so a
    // height of 360 needs 2340 twips.
    setFixedSize(vb::twipsToPixels(QSize(kWidth, std::max(kHeight, 1920 + h + 60)), dpi));

    connect(FieldTagGrid, &grid::DataGrid::unboundReadData, this,
            [this](grid::RowBuffer &b, const QByteArray &s, bool prior) { FieldTagGrid_UnboundReadData(b, s, prior); });
    connect(FieldTagGrid, &grid::DataGrid::dblClick, this, [this] { FieldTagGrid_DblClick(); });
    connect(TagButton[0], &QPushButton::clicked, this, [this] { TagButton_Click(0); });
    connect(TagButton[1], &QPushButton::clicked, this, [this] { TagButton_Click(1); });
    connect(buttonSelection2, &QPushButton::clicked, this, [this] { buttonSelection_Click(); });

    // Both calls come after the connections and in this order: the rebind in Form_Load needs the
    // read handler connected and the recordset open, or the grid would get no rows.
    Form_Initialize();
    Form_Load();
}

frmFieldTags::~frmFieldTags()
{
    bool cancel = false;
    Form_Unload(cancel);
}

void frmFieldTags::Form_Initialize()
{
    core::Trap trap(kModule, QStringLiteral("Form_Initialize"));
    trap(1, [&] { qryTagListUltrel = gDB.QueryDefs(QStringLiteral("qryTagListUltrel")); });
    trap(2, [&] { rsTags = qryTagListUltrel.OpenRecordset(dao::dbOpenDynaset); });
}

void frmFieldTags::Form_Load()
{
    core::ignoreErrors([&] { FieldTagGrid->rebind(); });
}

// StartLocation is the bookmark of a row next to the wanted block, and empty means starting from
// an end of the set. Forward from row 10 the block starts at row 11, backward at row 9, and
// backward rows are delivered in descending order.
void frmFieldTags::FieldTagGrid_UnboundReadData(grid::RowBuffer &RowBuf, const QByteArray &StartLocation,
                                               bool ReadPriorRows)
{
    core::Trap trap(kModule, QStringLiteral("FieldTagGrid_UnboundReadData"));
    bool none = false;
    // Tested before any move, since an empty set has no row to go to.
    trap(1, [&] { none = !rsTags.isOpen() || rsTags.RecordCount() == 0; });
    if (trap.leaving())
        return;
    if (none) {
        RowBuf.setRowsRead(0);
        return;
    }
    trap(2, [&] {
        if (StartLocation.isEmpty()) {
            if (ReadPriorRows)
                rsTags.MoveLast();
            else
                rsTags.MoveFirst();
        } else {
            rsTags.setBookmark(StartLocation);
            if (ReadPriorRows)
                rsTags.MovePrevious();
            else
                rsTags.MoveNext();
        }
    });
    int count = 0;
    trap(3, [&] {
        for (int i = 0; i < RowBuf.requestedRows(); ++i) {
            // Either end stops the loop, as the direction may be either: if 10 rows are requested
            // and 4 are left, count ends at 4.
            if (rsTags.Bof() || rsTags.Eof())
                break;
            RowBuf.setValue(i, 0, vb::NzText(rsTags.value(QStringLiteral("FieldTag"))));
            RowBuf.setValue(i, 1, vb::NzText(rsTags.value(QStringLiteral("Description"))));
            // Taken before the move, while the recordset still stands on row i; the grid can hand
            // it back later as StartLocation.
            RowBuf.setBookmark(i, rsTags.Bookmark());
            if (ReadPriorRows)
                rsTags.MovePrevious();
            else
                rsTags.MoveNext();
            ++count;
        }
    });
    if (trap.leaving())
        return;
    RowBuf.setRowsRead(count);
}

QString frmFieldTags::currentTag() const
{
    QString tag;
    core::ignoreErrors([&] {
        // Without rows or a current row the tag stays empty, so a caller must allow for that even
        // when bSelected is true.
        if (FieldTagGrid->rowCount() > 0 && FieldTagGrid->row() >= 0)
            tag = FieldTagGrid->column(0).text();
    });
    return tag;
}

void frmFieldTags::FieldTagGrid_DblClick()
{
    bSelected = true;
    hide();
    done(Accepted);
}

void frmFieldTags::TagButton_Click(int Index)
{
    // Assigned on both paths, so Close also clears a true left by an earlier use.
    bSelected = Index == 0;
    hide();
    done(bSelected ? Accepted : Rejected);
}

void frmFieldTags::buttonSelection_Click()
{
    core::ignoreErrors([] { frmResources::instance().ShowHelpContext(107); });
}

void frmFieldTags::reject()
{
    // Escape leaves as Close does.
    TagButton_Click(1);
}

void frmFieldTags::Form_Unload(bool &)
{
    // The recordset goes before the query it was opened from, and each has its own guard, so an
    // error closing the first does not keep the second open.
    core::ignoreErrors([&] {
        if (rsTags.isOpen())
            rsTags.Close();
    });
    core::ignoreErrors([&] { qryTagListUltrel.Close(); });
}
