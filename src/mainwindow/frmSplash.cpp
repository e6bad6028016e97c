/*
 * Builds a fixed-size window whose design is given in twips and converted to pixels as each part
 * is placed. The constructor creates the labels with stand-by texts and then calls Form_Load,
 * which fills in the version and build and lays out their row. showSplash is the way in: it
 * creates the window, registers it, centres it and shows it, while paintEvent adds the frame on
 * each repaint.
 */
#include "mainwindow/frmSplash.h"

#include "core/Trap.h"
#include "mainwindow/Presentation.h"
#include "mainwindow/ProductArt.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Forms.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>

using namespace presentation;

namespace {
QLabel *label(QWidget *parent, const char *name, const QString &text, const QFont &font)
{
    return captionLabel(parent, name, text, font);
}
} // namespace

frmSplash::frmSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(vb::App::Title());
    // Showing the window must not take the keyboard focus from whatever the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, vbColor(0x00FFFFFF));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(pxX(kWidth), pxY(kHeight));

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setAccessibleName(vb::App::ProductName());
    imgLogo->setGeometry(pxRect(150, 135, 3990, 1290));
    // The logo is made to the label's size and the screen's pixel ratio, so the geometry has to be
    // set before this.
    imgLogo->setPixmap(art::productLogo(imgLogo->size(), devicePixelRatioF()));

    Label2 = label(this, "Label2", QStringLiteral("Rovirazavi Zide Ziduzav"), designFont(QStringLiteral("Arial"), 12));
    Label2->setAlignment(Qt::AlignCenter);
    QPalette ink = Label2->palette();
    ink.setColor(QPalette::WindowText, vbColor(0x00400000));
    Label2->setPalette(ink);
    // Centred in its designed box; taller only if this platform's font needs it.
    Label2->setGeometry(pxRect(135, 1440, 4020, std::max(285, twY(Label2->sizeHint().height()))));

    const QFont small = designFont(QStringLiteral("Arial"), 8.25);
    Label1[0] = label(this, "Label1_0", QStringLiteral("Release:"), small);
    Label1[1] = label(this, "Label1_1", QStringLiteral("Build:"), small);
    for (QLabel *l : Label1)
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblVersion = label(this, "lblVersion", QStringLiteral("0.0"), small);
    lblBuild = label(this, "lblBuild", QStringLiteral("00"), small);

    Form_Load();
}

void frmSplash::Form_Load()
{
    // Version and build are guarded separately: if one cannot be read, its label keeps the text
    // from the constructor and the other is still filled in.
    core::ignoreErrors([this] {
        lblVersion->setText(versionText(vb::App::Major(), vb::App::Minor()));
        lblVersion->setAccessibleName(lblVersion->text());
    });
    core::ignoreErrors([this] {
        lblBuild->setText(buildText(vb::App::Revision()));
        lblBuild->setAccessibleName(lblBuild->text());
    });
    // Stands outside both guards, so the row is laid out with whatever texts the labels hold by
    // then.
    placeRow({Label1[0], lblVersion, Label1[1], lblBuild}, {1350, 2025, 2325, 2745}, 1965);
}

void frmSplash::paintEvent(QPaintEvent *e)
{
    QWidget::paintEvent(e);
    QPainter p(this);
    // The double frame: two rectangles of the same size, one a little
    // further in and down than the other.
    p.setPen(QPen(vbColor(0x00404040), 1));
    p.setBrush(Qt::NoBrush);
    for (int at : {30, 60}) {
        // The second rectangle ends at 60 + 4200 = 4260 across and 60 + 3165 = 3225 down, inside
        // the 4290 by 3270 window. A one-pixel pen draws the right and bottom edges one pixel
        // beyond the given size, hence the -1.
        const QRect r = pxRect(at, at, 4200, 3165);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void frmSplash::showSplash()
{
    // The window has no parent and outlives this call, which returns as soon as it is shown.
    auto *w = new frmSplash;
    vb::Forms::Load(w);
    if (const QScreen *s = w->screen()) {
        const QRect a = s->availableGeometry();
        // The screen area goes into twips to match kWidth and kHeight, and the answer comes back
        // to pixels for move. Without a screen the window is shown where the platform puts it.
        const QPoint at = centredOver(QRect(twX(a.x()), twY(a.y()), twX(a.width()), twY(a.height())), {kWidth, kHeight});
        w->move(pxX(at.x()), pxY(at.y()));
    }
    w->show();
}
