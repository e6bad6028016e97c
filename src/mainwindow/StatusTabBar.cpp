/*
 * Draws the tab strip as usual until told that no tab counts as chosen, then paints the base line
 * and the tabs itself, without touching the current index.
 */
#include "StatusTabBar.h"

#include <QStyleOptionTab>
#include <QStyleOptionTabBarBase>
#include <QStylePainter>

void StatusTabBar::setNoTabShown(bool none)
{
    if (m_none == none)
        return;
    m_none = none;
    update();
}

void StatusTabBar::paintEvent(QPaintEvent *event)
{
    if (!m_none) {
        QTabBar::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionTabBarBase base;
    base.initFrom(this);
    base.shape = shape();
    base.documentMode = documentMode();
    base.rect = rect();
    // QRect's bottom is inclusive: with bottom 29 and an overlap of 2 the top becomes 28, a strip
    // two pixels high.
    base.rect.setTop(base.rect.bottom() - style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this) + 1);
    if (drawBase())
        p.drawPrimitive(QStyle::PE_FrameTabBarBase, base);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab tab;
        initStyleOption(&tab, i);
        tab.state &= ~QStyle::State_Selected;
        tab.state &= ~QStyle::State_HasFocus;
        tab.selectedPosition = QStyleOptionTab::NotAdjacent;
        p.drawControl(QStyle::CE_TabBarTab, tab);
    }
}
