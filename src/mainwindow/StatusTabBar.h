#pragma once

#include <QTabBar>

// The link pane's status tabs. The filter they choose may name a tab that
// the hide box has just taken away; the strip then shows no tab as chosen
// rather than let Qt's fallback tab suggest a view the grid is not showing.
class StatusTabBar : public QTabBar
{
    Q_OBJECT
public:
    using QTabBar::QTabBar;

    void setNoTabShown(bool none);
    bool noTabShown() const { return m_none; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_none = false;
};
