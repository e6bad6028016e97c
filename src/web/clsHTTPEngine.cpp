/*
 * Fetches one page through the HTTP control of a hidden resources window. ConnectToServer sets the
 * control up step by step, waits until a connection or an error is reported, and starts the
 * transfer; the caller then waits for the page and calls EndConnectToServer. The event handlers
 * and the waiting code meet in the shared flags HTTPServerActive, SocketOpen, GetComplete and
 * ErrNumber. makeResources ties control, handlers and wake-up calls together and is run again by
 * the methods that need the window.
 */
#include "web/clsHTTPEngine.h"

#include "core/Trap.h"
#include "core/frmResources.h"
#include "core/modErrorHandler.h"
#include "platform/http/HttpControl.h"
#include "platform/runtime/App.h"
#include "platform/runtime/VbError.h"
#include "web/FetchWait.h"

#include <QListWidget>

static_assert(http::kHttpStatusBase == kHttpStatusBase, "the HTTP layer and the error texts must agree");
static_assert(http::code::BrokenBody == kHttpBrokenBody, "the HTTP layer and the error texts must agree");

namespace {
// Errors of the control that its error event has already recorded; the
// step is skipped and the fetch goes on to find out by ErrNumber.
bool passedOver(int number) { return number == 49 || number == 501 || number == 1001; }

// Fills a list box the control was given, unless the box has gone.
http::ListSink sinkFor(QListWidget *box)
{
    return [box = QPointer<QListWidget>(box)](const QStringList &entries) {
        if (box)
            box->addItems(entries);
    };
}
} // namespace

clsHTTPEngine::clsHTTPEngine() { makeResources(); }

clsHTTPEngine::~clsHTTPEngine()
{
    core::ignoreErrors([&] {
        if (SocketOpen && m_resources)
            m_resources->HTTPControl->close();
    });
    core::ignoreErrors([&] {
        if (m_resources) {
            // Cut off before the close, so that signals sent by closing no longer reach an engine
            // that is going away. The list pointers are nulled below because the lists belong to
            // the window.
            QObject::disconnect(m_resources->HTTPControl, nullptr, nullptr, nullptr);
            m_resources->HTTPControl->close();
            m_resources->Form_Unload();
            // Not deleted here: the end may come from inside one of its handlers.
            m_resources->deleteLater();
        }
    });
    AnchorListBox = nullptr;
    ImageFileListBox = nullptr;
    m_parent = nullptr;
}

// Does nothing while the window exists, so callers may repeat it freely. The constructor calls it
// too, which gives callers list boxes they can clear before the first connection.
void clsHTTPEngine::makeResources()
{
    if (m_resources)
        return;
    auto *copy = new frmResources();
    m_resources = copy;
    copy->setParent(this);
    AnchorListBox = copy->AnchorList;
    ImageFileListBox = copy->ImageFileList;

    http::HttpControl *ctl = copy->HTTPControl;
    connect(ctl, &http::HttpControl::connected, copy, &frmResources::HTTPControl_Connected);
    connect(ctl, &http::HttpControl::disconnected, copy, &frmResources::HTTPControl_Disconnected);
    connect(ctl, &http::HttpControl::transferComplete, copy, &frmResources::HTTPControl_TransferComplete);
    connect(ctl, &http::HttpControl::socketClosed, copy, &frmResources::HTTPControl_SocketClosed);
    connect(ctl, &http::HttpControl::error, copy, &frmResources::HTTPControl_Error);
    // After the handlers: a waiting fetch looks at the flags at once.
    connect(ctl, &http::HttpControl::connected, this, &web::wakeFetchWait);
    // Qt calls slots in the order they were connected, which puts the wake-up behind the handler
    // of the same signal.
    connect(ctl, &http::HttpControl::transferComplete, this, &web::wakeFetchWait);
    connect(ctl, &http::HttpControl::error, this, [] { web::wakeFetchWait(); });
}

void clsHTTPEngine::setStatusLog(QPlainTextEdit *box)
{
    makeResources();
    m_log.setStatusLog(box);
    m_resources->setStatusLog(box);
}

QPlainTextEdit *clsHTTPEngine::StatusLog() const { return m_log.StatusLog(); }

QString clsHTTPEngine::LocalFile() const
{
    return m_localFile.isEmpty() ? vb::App::PathOf(QStringLiteral("$$$http.tmp")) : m_localFile;
}

QString clsHTTPEngine::RequestHeaders(const QString &hostName)
{
    return QStringLiteral("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
                          "application/msword, */*\r\n"
                          "Accept-Language: en-us\r\n"
                          "Accept-Encoding: gzip, deflate\r\n"
                          "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)\r\n"
                          "Host: ")
        + hostName + QStringLiteral("\r\n");
}

bool clsHTTPEngine::ConnectToServer(bool bExpandLinks)
{
    core::Trap trap(QStringLiteral("clsHTTPEngine"), QStringLiteral("ConnectToServer"));
    // A reported error of any step ends the call with no.
    auto step = [&](int n, const std::function<void()> &fn) {
        // The passed-over numbers count as success of the step. If connectToHost throws 1001, for
        // example, step 9 passes, connected stays 0 and the call ends at the test below.
        trap(n, [&] {
            try {
                fn();
            } catch (const vb::VbError &e) {
                if (!passedOver(e.number()))
                    throw;
            }
        });
        return trap.failedStep() == 0;
    };

    http::HttpControl *ctl = nullptr;
    if (!step(2, [&] {
            makeResources();
            ctl = m_resources->HTTPControl;
        }))
        return false;
    // Reset before the control is given any work: a number left from the last page would end the
    // wait at once.
    ErrNumber = 0;
    int connected = 0;
    if (!step(4, [&] {
            ctl->setAnchorList(sinkFor(AnchorListBox));
            ctl->setImageList(sinkFor(ImageFileListBox));
        }))
        return false;
    if (!step(5, [&] {
            ctl->setPort(HTTPPort);
            ctl->setProxyServer(ProxyServer);
        }))
        return false;
    if (!step(6, [&] { ctl->setURL(m_url); }))
        return false;
    // The host name is asked of the control, so the URL has to be set first.
    if (!step(7, [&] { ctl->setRequestHeaders(RequestHeaders(ctl->hostName())); }))
        return false;
    if (!step(8, [&] {
            ctl->setLocalFile(LocalFile());
            ctl->setExpandLinks(bExpandLinks);
        }))
        return false;
    if (!step(9, [&] { connected = ctl->connectToHost(); }))
        return false;
    if (ErrNumber != 0 || connected == 0)
        return false;
    HostName = ctl->hostName();

    // An error event ends the wait as well: a refused or unreachable server
    // is reported as such at once rather than after the full minute.
    const float noted = web::FetchWait([&] { return HTTPServerActive || ErrNumber != 0; });

    if (HTTPServerActive) {
        // Set before the transfer starts, so the destructor closes the socket even if
        // startTransfer fails.
        SocketOpen = true;
        if (!step(12, [&] { ctl->startTransfer(); }))
            return false;
    } else if (ErrNumber == 0) {
        // The wait ended with neither a connection nor an error number. A time of day starts over
        // at midnight, so a wait noted late in the evening and checked just after midnight gives
        // kConnectWaitUnclear and not a timeout.
        ErrNumber = web::fetchClock().timeOfDay() > noted ? kConnectTimedOut : kConnectWaitUnclear;
    }
    return SocketOpen;
}

void clsHTTPEngine::EndConnectToServer()
{
    core::ignoreErrors([&] {
        makeResources();
        m_resources->HTTPControl->close();
    });
}
