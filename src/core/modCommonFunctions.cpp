/*
 * Holds free-standing helpers for text, file sizes, open windows, the Internet connection, disk
 * space and the browser. They share almost no state: just gbAutoDialed and the replaceable disk
 * space probe. Where a system call may fail, the result is first set to the failure answer (false
 * or -1) and the call runs inside ignoreErrors, so an error leaves that answer standing. Other
 * helpers run their work as a numbered step of a Trap that carries the module and procedure name.
 */
#include "core/modCommonFunctions.h"

#include "core/Trap.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/SingleInstance.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Variant.h"
#include "platform/runtime/VbError.h"
#include "platform/system/Connection.h"
#include "platform/system/Desktop.h"

#include <QLocale>
#include <QWidget>
#include <cstdlib>

// Set when autodial brought the connection up; EnsureInternetConnection never clears it.
bool gbAutoDialed = false;

// A negative count works like its positive value: -3 gives three copies, 0 an empty string.
QString RepeatString(const QString &text, qint16 count)
{
    return text.repeated(std::abs(int(count)));
}

// A loose test: one @ and one point anywhere, in any order, are enough.
bool IsValidEmail(const QString &text)
{
    return text.contains(u'@') && text.contains(u'.');
}

// The scheme may stand anywhere in the text, not just at its start, and must be in lower case.
bool HasURLScheme(const QString &text)
{
    return text.contains(QLatin1String("http://")) || text.contains(QLatin1String("https://"));
}

QVariant NullToDefault(const QVariant &value, const QVariant &replacement)
{
    return vb::IsNull(value) ? replacement : value;
}

namespace {

// "###,###,###": grouped digits, no leading zero, zero gives nothing.
QString groupedCount(qint64 n)
{
    if (n == 0)
        return QString();
    return QLocale::system().toString(n);
}

// "#,###.0#": grouped, one or two decimals, no zero before the point.
QString groupedDecimal(double v)
{
    const QLocale loc = QLocale::system();
    QString s = loc.toString(v, 'f', 2);
    const QChar point = loc.decimalPoint().at(0);
    // Drops at most one zero and keeps one decimal: 1.50 becomes 1.5 and 2.00 becomes 2.0.
    if (s.endsWith(u'0') && s.indexOf(point) >= 0 && s.indexOf(point) < s.size() - 2)
        s.chop(1);
    if (s.startsWith(u'0') && s.size() > 1 && s.at(1) == point)
        s.remove(0, 1);
    return s;
}

} // namespace

QString FormatFileSize(qint32 bytes)
{
    const QString n = groupedCount(bytes);
    if (bytes < 1024)
        return n + QStringLiteral(" bytes (") + n + QStringLiteral(" bytes)");
    // The MB form starts a little below 1048576, so 1048000 shows as 1.0MB rather than as
    // 1,023.44KB. With English separators, 1536 gives "1.5KB (1,536 bytes)".
    if (bytes < 1048000)
        return groupedDecimal(bytes / 1024.0) + QStringLiteral("KB (") + n + QStringLiteral(" bytes)");
    return groupedDecimal(bytes / 1048576.0) + QStringLiteral("MB (") + n + QStringLiteral(" bytes)");
}

// Breaks after the last space that fits and ends the result with a line feed, even for empty text.
// "one two three" at width 8 gives "one two ", then "three"; the space stays on the upper line.
QString WrapText(const QString &text, qint16 width)
{
    QString result;
    core::Trap trap(QStringLiteral("modCommonFunctions"), QStringLiteral("WrapText"));
    trap(1, [&] {
        // A width of 0 or less would never move the position forward and the loop would not end.
        const qsizetype w = std::max<qsizetype>(1, width);
        const QString crlf = QStringLiteral("\r\n");
        const qsizetype n = text.size();
        QString s;
        s.reserve(n + (n / w + 1) * 2);
        // The rest of the text starts at at; the first CR LF at or after it
        // is remembered, so that no part of the text is searched twice.
        qsizetype at = 0;
        qsizetype next = text.indexOf(crlf);
        while (at < n) {
            if (next >= 0 && next < at)
                next = text.indexOf(crlf, at);
            const qsizetype p = next < 0 ? 0 : next - at + 1; // 1-based, 0 when none
            // An existing break within the width ends the line. The copy stops after the CR; the
            // LF opens the next piece, counts towards its width and joins the CR again in s.
            if (p >= 1 && p <= w) {
                s += QStringView(text).mid(at, p);
                at += p;
                continue;
            }
            qsizetype b = 0;
            if (n - at >= w)
                b = QStringView(text).mid(at, w).lastIndexOf(u' ') + 1;
            if (b > 0) {
                s += QStringView(text).mid(at, b);
                s += crlf;
                at += b;
            } else {
                // No break is added here, so a word longer than the width stays whole. The last
                // piece, shorter than the width, also comes this way.
                s += QStringView(text).mid(at, w);
                at += w;
            }
        }
        s += crlf;
        s.replace(crlf, QStringLiteral("\n"));
        // Assigned last, so an error on the way leaves the result empty and not half wrapped.
        result = s;
    });
    return result;
}

void ActivatePrevInstance()
{
    core::Trap trap(QStringLiteral("modCommonFunctions"), QStringLiteral("ActivatePrevInstance"));
    trap(1, [] {
        // Nobody answered for the lock: Main ends this start without a word.
        if (vb::singleInstance().outcome() == vb::SingleInstance::Handed)
            vb::EndNow();
    });
}

// Goes on after a refusal, so other windows may be closed even when the answer is false. The two
// exceptions are known by object name; renaming those windows would get them closed too.
bool UnloadOtherForms()
{
    const QList<QWidget *> loaded = vb::Forms::all();
    bool all = true;
    for (QWidget *w : loaded) {
        const QString name = w->objectName();
        if (name == QLatin1String("frmMain") || name == QLatin1String("frmBackupRestore"))
            continue;
        core::ignoreErrors([w] { vb::Forms::Unload(w); });
        // Errors from the unload are ignored; what counts is whether the window is still loaded.
        if (vb::Forms::isLoaded(w))
            all = false;
    }
    return all;
}

bool EnsureInternetConnection()
{
    bool connected = false;
    core::ignoreErrors([&] {
        connected = sys::InternetGetConnectedState();
        // Autodial is tried only without a connection, and its success counts as being connected.
        if (!connected && sys::InternetAutodial()) {
            gbAutoDialed = true;
            connected = true;
        }
    });
    return connected;
}

namespace {
std::function<qint64(const QString &)> &diskFreeProbe()
{
    // An empty probe means that the system is asked.
    static std::function<qint64(const QString &)> probe;
    return probe;
}
} // namespace

void setDiskFreeProbe(std::function<qint64(const QString &)> probe) { diskFreeProbe() = std::move(probe); }

qint32 DiskFreeBytes(const QString &drive)
{
    const qint64 bytes = DiskFreeBytes64(drive);
    // Caps rather than wraps: 3 GB free gives 2147483647. The -1 for failure passes through
    // unchanged.
    return bytes > 2147483647LL ? 2147483647 : qint32(bytes);
}

qint64 DiskFreeBytes64(const QString &drive)
{
    qint64 bytes = -1;
    core::ignoreErrors([&] { bytes = diskFreeProbe() ? diskFreeProbe()(drive) : sys::FreeDiskSpace(drive); });
    // An error and a negative answer are treated alike; 0 is a valid answer, a full disk.
    if (bytes < 0) {
        core::ignoreErrors([&] {
            vb::MsgBox(vb::VbError::standardDescription(vb::err::PathNotFound)
                           + QStringLiteral("\n\nError determining disk space free for drive ") + drive,
                       vb::vbExclamation);
        });
        return -1;
    }
    return bytes;
}

// The caller gets no result; a refused address and a failed start each show their own message.
void OpenWebBrowser(const QString &URL)
{
    core::Trap trap(QStringLiteral("modCommonFunctions"), QStringLiteral("OpenWebBrowser"));
    trap(1, [&] {
        // Only web pages and local files are handed over, as one argument
        // and never through a shell.
        if (!sys::browsableUrl(URL).isValid()) {
            vb::MsgBox(QStringLiteral("Web Page not Opened"), vb::vbExclamation, QStringLiteral("URL Failed"));
            return;
        }
        if (!sys::OpenUrl(URL))
            vb::MsgBox(QStringLiteral("Could not find associated Browser"), vb::vbExclamation,
                       QStringLiteral("Browser Not Found"));
    });
}
