#include "mainwindow/frmSplash.h"

#include "core/modPairweave.h"
#include "platform/runtime/Forms.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

frmSplash::frmSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(gsProgramTitle, this);
    QFont f = title->font();
    f.setPointSize(20);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    resize(420, 160);
}

void frmSplash::showSplash()
{
    auto *w = new frmSplash;
    vb::Forms::Load(w);
    if (const QScreen *s = w->screen())
        w->move(s->availableGeometry().center() - w->rect().center());
    w->show();
}
