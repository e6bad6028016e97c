/*
 * Supplies the pictures for style-set names, with forStyleSet as the way in. Drawn names go to
 * check, flag or ball, which paint three sizes on transparent canvases and gather them in one
 * QIcon; the others are translated to theme names and fetched through icons::icon. Only the name
 * table is kept between calls, so a drawn picture is painted anew on each request.
 */
#include "mainwindow/LinkIcons.h"

#include "platform/icons/Icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace linkicons {

namespace {

QPixmap canvas(int px)
{
    // Twice the pixels at ratio 2.0 lets the callers draw in coordinates 0 to px: size 16 has 32
    // by 32 real pixels. The fill is needed because a new QPixmap starts with undefined content.
    QPixmap pm(QSize(px, px) * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    return pm;
}

QIcon ball(const QColor &colour)
{
    QIcon icon;
    for (int px : {16, 24, 32}) {
        QPixmap pm = canvas(px);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(px * 0.15, px * 0.15, px * 0.7, px * 0.7);
        // The light centre sits up and to the left of the middle, which makes the disc look round.
        // At px 16 the disc spans 2.4 to 13.6 and the light starts at 6.08.
        QRadialGradient g(r.center() - QPointF(px * 0.12, px * 0.12), px * 0.45);
        g.setColorAt(0, colour.lighter(170));
        g.setColorAt(1, colour.darker(130));
        p.setBrush(g);
        p.setPen(QPen(colour.darker(170), 0.8));
        p.drawEllipse(r);
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon check()
{
    QIcon icon;
    for (int px : {16, 24, 32}) {
        QPixmap pm = canvas(px);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tick;
        tick.moveTo(px * 0.18, px * 0.52);
        tick.lineTo(px * 0.42, px * 0.76);
        tick.lineTo(px * 0.84, px * 0.24);
        p.setPen(QPen(QColor(0x4e, 0x9a, 0x06), px / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon flag()
{
    QIcon icon;
    for (int px : {16, 24, 32}) {
        QPixmap pm = canvas(px);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x55, 0x57, 0x53), px / 12.0));
        // The pole goes first so that the cloth's outline lies over it where they touch.
        p.drawLine(QPointF(px * 0.25, px * 0.12), QPointF(px * 0.25, px * 0.9));
        QPainterPath cloth;
        cloth.moveTo(px * 0.27, px * 0.14);
        cloth.lineTo(px * 0.85, px * 0.3);
        cloth.lineTo(px * 0.27, px * 0.5);
        cloth.closeSubpath();
        p.setBrush(QColor(0xed, 0xd4, 0x00));
        p.setPen(QPen(QColor(0xc4, 0xa0, 0x00), px / 20.0));
        p.drawPath(cloth);
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

QIcon forStyleSet(const QString &name)
{
    if (name == QLatin1String("Checked"))
        return check();
    if (name == QLatin1String("YellowFlag"))
        return flag();
    if (name == QLatin1String("GreenBall"))
        return ball(QColor(0x4e, 0x9a, 0x06));
    if (name == QLatin1String("RedBall"))
        return ball(QColor(0xcc, 0x00, 0x00));
    if (name == QLatin1String("YellowBall"))
        return ball(QColor(0xed, 0xd4, 0x00));
    static const QHash<QString, QString> themed = {
        {QStringLiteral("Offer"), QStringLiteral("status-offer")},
        {QStringLiteral("Pending"), QStringLiteral("status-pending")},
        {QStringLiteral("Active"), QStringLiteral("status-active")},
        {QStringLiteral("Broken"), QStringLiteral("status-broken")},
        {QStringLiteral("Inactive"), QStringLiteral("status-inactive")},
        {QStringLiteral("Declined"), QStringLiteral("status-declined")},
        {QStringLiteral("Notes"), QStringLiteral("notes")},
    };
    // The match is exact in case, and an unlisted or empty name ends in a null icon.
    const auto it = themed.constFind(name);
    return it == themed.constEnd() ? QIcon() : icons::icon(*it);
}

} // namespace linkicons
