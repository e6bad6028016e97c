/*
 * Sets up the hidden window that carries the HTTP, SMTP and MIME controls, and keeps one default
 * copy of it. The help calls read HelpFile from the copy they are called on. The status log begins
 * with the first setStatusLog and ends with Form_Unload, which also cuts the link to the owning
 * engine.
 */
#include "core/frmResources.h"

#include "platform/http/HttpControl.h"
#include "platform/mime/MimeControl.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Forms.h"
#include "platform/system/Help.h"
#include "platform/smtp/SmtpControl.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>

frmResources::frmResources(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmResources"));
    setWindowTitle(QStringLiteral("Form2"));
    // Never shown, and never in the task bar.
    setWindowFlags(Qt::Tool);
    setAttribute(Qt::WA_DontShowOnScreen);

    // The controls are children of this window, so Qt deletes them with it and the destructor has
    // nothing to free.
    HTTPControl = new http::HttpControl(this);
    HTTPControl->setObjectName(QStringLiteral("HTTPControl"));
    AnchorList = new QListWidget(this);
    AnchorList->setObjectName(QStringLiteral("AnchorList"));
    ImageFileList = new QListWidget(this);
    ImageFileList->setObjectName(QStringLiteral("ImageFileList"));
    // The member hides the namespace of the same name, but before :: C++ looks only for namespaces
    // and types, so both uses resolve.
    smtp = new smtp::SmtpControl(this);
    smtp->setObjectName(QStringLiteral("smtp"));
    MimeControl = new mime::MimeControl(this);
    MimeControl->setObjectName(QStringLiteral("MimeControl"));
}

frmResources::~frmResources() = default;

frmResources &frmResources::instance()
{
    // Closed with the other windows at shut-down or before maintenance, and
    // made anew when next used.
    static QPointer<frmResources> def;
    // The first test finds a deleted window, the second one that exists but is no longer loaded. A
    // new copy starts with empty HelpFile and lexicons and without a log.
    if (!def || !vb::Forms::isLoaded(def))
        def = static_cast<frmResources *>(vb::Forms::Load(new frmResources()));
    return *def;
}

void frmResources::ShowHelpContext(int context)
{
    const QString file = HelpFile.isEmpty() ? vb::App::PathOf(QStringLiteral("Tandrel.hlp")) : HelpFile;
    sys::ShowHelp(file, sys::cdlHelpContext, context);
}

void frmResources::ShowHelpCommand(int command)
{
    const QString file = HelpFile.isEmpty() ? vb::App::PathOf(QStringLiteral("Tandrel.hlp")) : HelpFile;
    sys::ShowHelp(file, command, command == sys::cdlHelpContents ? 1 : 0);
}

void frmResources::setStatusLog(QPlainTextEdit *box)
{
    m_statusBox = box;
    // Made once; later calls only point the same log at another box.
    if (!m_log)
        m_log = std::make_unique<clsStatusLog>();
    m_log->setStatusLog(box);
}

QPlainTextEdit *frmResources::StatusLog() const { return m_statusBox.data(); }

// With Parent null, the event handlers find no engine, so a late control event sets no flag. A
// later setStatusLog makes a new log.
void frmResources::Form_Unload()
{
    m_log.reset();
    m_parent = nullptr;
    m_statusBox = nullptr;
}
