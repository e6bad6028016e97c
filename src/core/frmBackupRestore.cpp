/*
 * Runs the modal dialog that copies the main database to a chosen folder or puts a backup in its
 * place. The drive list feeds the folder list, which feeds ToPath; FromPath holds the data folder,
 * and the mode chosen on the ribbon decides which of the two runs the first button starts. A run
 * makes its checks and asks its question while the database is still open, then closes it, copies,
 * reopens it and enables the dialog again. Once a run has closed the database the program is
 * marked for a restart, even if the copy failed. File errors go through one Retry/Cancel prompt.
 */
#include "core/frmBackupRestore.h"

#include "core/DatabaseFiles.h"
#include "core/FolderLists.h"
#include "core/Trap.h"
#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/App.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/VbError.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kBackupTitle = QStringLiteral("Backup Database");
const QString kRestoreTitle = QStringLiteral("Restore Database");

int px(int twips) { return vb::twipsToPixels(twips, vb::Screen::logicalDpiX()); }

QString stamp(const QDateTime &t)
{
    return vb::FormatDate(t, QStringLiteral("Long Date")) + QStringLiteral("  ") + vb::FormatDate(t, QStringLiteral("Medium Time"));
}

// Cuts trailing slashes but keeps a lone one, so "/media/usb//" becomes "/media/usb" while "/"
// stays the root and does not turn into an empty path.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// One folder whatever the spelling of the path (a trailing slash, "..",
// a link): the same folder on disk.
bool sameFolder(const QString &a, const QString &b)
{
    // A canonical path exists only for something that is on disk; for a missing folder it is
    // empty. The cleaned absolute path then stands in, so two missing folders compare by spelling
    // and not as equal empty strings.
    const auto norm = [](const QString &p) {
        const QFileInfo fi(p);
        const QString c = fi.canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
    };
    return norm(a) == norm(b);
}

} // namespace

// The widgets must exist before Form_Load fills them, and the signals are connected by then, so
// the values it sets already run through the change handlers.
frmBackupRestore::frmBackupRestore(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBackupRestore"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    build();
    Form_Load();
}

frmBackupRestore::~frmBackupRestore() = default;

// The name is appended directly, so DataPath has to end with its separator. DoBackup and DoRestore
// join FromPath's text in the same way.
QString frmBackupRestore::databaseFile() { return gSettings.DataPath + MainDatabaseFileName(); }
QString frmBackupRestore::backupFileName() { return MainDatabaseFileName(); }

// The exact name wins. Otherwise the first file in name order that differs only in letter case is
// taken, so a backup whose name changed case on another file system is still found. An empty
// result means the folder has none.
QString frmBackupRestore::findBackup(const QString &folder)
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(backupFileName())).isFile())
        return dir.filePath(backupFileName());
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &f : files)
        if (f.compare(backupFileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(f);
    return QString();
}

void frmBackupRestore::build()
{
    auto *outer = new QVBoxLayout(this);

    SSPanel1 = new QFrame(this);
    SSPanel1->setObjectName(QStringLiteral("SSPanel1"));
    SSPanel1->setFrameShape(QFrame::Panel);
    SSPanel1->setFrameShadow(QFrame::Raised);
    auto *panel = new QHBoxLayout(SSPanel1);
    const char *captions[] = {"Backup", "Restore"};
    const char *tips[] = {"Backup Database", "Restore Database"};
    const char *pictures[] = {"backup", "restore"};
    for (int i = 0; i < 2; ++i) {
        auto *b = new QToolButton(SSPanel1);
        b->setObjectName(QStringLiteral("SSRibbon1_%1").arg(i));
        b->setText(QString::fromLatin1(captions[i]));
        b->setToolTip(QString::fromLatin1(tips[i]));
        b->setAccessibleName(QString::fromLatin1(tips[i]));
        b->setIcon(icons::icon(QString::fromLatin1(pictures[i])));
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setCheckable(true);
        // The two buttons exclude each other, so one click toggles both: one reports off and the
        // other on. SSRibbon1_Click drops the off report.
        b->setAutoExclusive(true);
        SSRibbon1[size_t(i)] = b;
        connect(b, &QToolButton::toggled, this, [this, i](bool on) { SSRibbon1_Click(i, on); });
    }
    panel->addWidget(SSRibbon1[0]);
    panel->addWidget(SSRibbon1[1]);
    TypeCaption = new QLabel(SSPanel1);
    TypeCaption->setObjectName(QStringLiteral("TypeCaption"));
    QFont bold = TypeCaption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    TypeCaption->setFont(bold);
    TypeCaption->setAlignment(Qt::AlignCenter);
    panel->addWidget(TypeCaption, 1);
    outer->addWidget(SSPanel1);

    FileNameFrame = new QGroupBox(this);
    FileNameFrame->setObjectName(QStringLiteral("FileNameFrame"));
    QFont frameFont = FileNameFrame->font();
    frameFont.setBold(true);
    FileNameFrame->setFont(frameFont);
    auto *fl = new QVBoxLayout(FileNameFrame);
    ToPath = new QLabel(FileNameFrame);
    ToPath->setObjectName(QStringLiteral("ToPath"));
    ToPath->setWordWrap(true);
    // A folder name may contain characters that look like markup; plain text shows it as it is.
    // This matters beyond looks, since the runs read their folder back from this label.
    ToPath->setTextFormat(Qt::PlainText);
    ToPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = ToPath->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    ToPath->setPalette(red);
    fl->addWidget(ToPath);
    outer->addWidget(FileNameFrame);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *lists = new QGridLayout(Frame1);
    lists->setContentsMargins(0, 0, 0, 0);
    Drive1 = new vb::DriveList(Frame1);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setAccessibleName(QStringLiteral("Drive"));
    Dir1 = new vb::FolderList(Frame1);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setAccessibleName(QStringLiteral("Folders"));
    auto *driveLabel = new QLabel(QStringLiteral("Drive:"), Frame1);
    driveLabel->setBuddy(Drive1);
    auto *dirLabel = new QLabel(QStringLiteral("&Folders:"), Frame1);
    dirLabel->setBuddy(Dir1);
    lists->addWidget(driveLabel, 0, 0);
    lists->addWidget(Drive1, 1, 0);
    lists->addWidget(dirLabel, 2, 0);
    lists->addWidget(Dir1, 3, 0);
    lists->setRowStretch(3, 1);
    outer->addWidget(Frame1, 1);

    auto *row = new QHBoxLayout;
    const char *texts[] = {"&Backup", "&Close", "&Help"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(texts[i]), this);
        b->setObjectName(QStringLiteral("buttonBR_%1").arg(i));
        b->setAccessibleName(QString::fromLatin1(texts[i]).remove(u'&'));
        // Enter in the folder list opens a folder, so no button may become the dialog's default
        // and start a run or close the dialog on that key.
        b->setAutoDefault(false);
        buttonBR[size_t(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { buttonBR_Click(i); });
    }
    buttonBR[2]->setIcon(icons::icon(QStringLiteral("help")));
    row->addWidget(buttonBR[2]);
    row->addStretch();
    row->addWidget(buttonBR[0]);
    row->addWidget(buttonBR[1]);
    outer->addLayout(row);

    // Never shown: the label only carries the data folder from SSRibbon1_Click to DoBackup and
    // DoRestore, which take the database's location from its text.
    FromPath = new QLabel(this);
    FromPath->setObjectName(QStringLiteral("FromPath"));
    FromPath->hide();

    connect(Drive1, &vb::DriveList::Change, this, &frmBackupRestore::Drive1_Change);
    connect(Dir1, &vb::FolderList::Change, this, &frmBackupRestore::Dir1_Change);
    Drive1->installEventFilter(this);
    Dir1->installEventFilter(this);

    // Designed at 5610 x 4590 twips; grown where this platform's fonts need
    // more.
    const QSize need = sizeHint();
    // At 96 dpi a pixel is 15 twips, so the designed size comes to 374 x 306 pixels. The layout's
    // own need wins in either direction where it is larger, and it is also the smallest size the
    // user can drag to.
    resize(qMax(px(5610), need.width()), qMax(px(4590), need.height()));
    setMinimumSize(need);
}

bool frmBackupRestore::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event goes on to the base class, so the lists still receive their focus.
    // The handlers note the drive or folder in force before the user changes it, which is what a
    // failed change goes back to.
    if (event->type() == QEvent::FocusIn) {
        if (watched == Drive1)
            Drive1_GotFocus();
        else if (watched == Dir1)
            Dir1_GotFocus();
    }
    return QDialog::eventFilter(watched, event);
}

void frmBackupRestore::showModal()
{
    // The dialog can be unloaded from inside its own modal loop by closeDialog, so the guarded
    // pointer and the loaded check keep it from being touched or unloaded a second time here.
    QPointer<frmBackupRestore> dlg = new frmBackupRestore(vb::dialogParent());
    vb::Forms::Load(dlg);
    vb::dialogs().runModal(*dlg);
    if (dlg && vb::Forms::isLoaded(dlg))
        vb::Forms::Unload(dlg);
    // The request to close after a run belongs to this opening only.
    gbBackupPrompted = false;
}

void frmBackupRestore::Form_Load()
{
    core::ignoreErrors([this] { setWindowTitle(QStringLiteral("Backup/Restore Database")); });
    const QString backup = vb::App::PathOf(QStringLiteral("Backup"));
    // Each step ignores its own errors, so a Backup folder that cannot be made does not stop the
    // lists from being filled.
    core::ignoreErrors([&] {
        if (!vb::FolderExists(backup))
            vb::MkDir(backup);
    });
    core::ignoreErrors([&] { Drive1->setDrive(vb::App::Path()); });
    // Must follow setDrive: a drive change can send the folder list to the drive's top folder,
    // which would undo this choice. If the folder cannot be opened, the list stays where it was.
    core::ignoreErrors([&] { Dir1->setPath(backup); });
    m_lastDrive = Drive1->Drive();
    m_lastFolder = Dir1->Path();
    SSRibbon1[0]->setChecked(true);
    SSRibbon1_Click(0, true);
}

void frmBackupRestore::SSRibbon1_Click(int Index, bool Value)
{
    if (!Value)
        return;
    core::ignoreErrors([&] {
        const bool backup = Index == 0;
        TypeCaption->setText(backup ? kBackupTitle : kRestoreTitle);
        buttonBR[0]->setText(backup ? QStringLiteral("&Backup") : QStringLiteral("&Restore"));
        buttonBR[0]->setAccessibleName(backup ? QStringLiteral("Backup") : QStringLiteral("Restore"));
        FileNameFrame->setTitle(backup ? QStringLiteral("Backup to") : QStringLiteral("Restore from"));
        // This text, not the state of the buttons, is what buttonBR_Click tests to choose between
        // DoBackup and DoRestore.
        m_mode = backup ? QStringLiteral("Backup") : QStringLiteral("Restore");
        // Paths exactly as set: on this platform letter case names another
        // folder.
        FromPath->setText(gSettings.DataPath);
        ToPath->setText(Dir1->Path());
    });
}

// Follows the drive with the folder list. setPath raises before it changes the list, so a failure
// leaves the old folder open, and the loop tries the same drive again for as long as the user
// answers Retry.
void frmBackupRestore::Drive1_Change()
{
    if (gbLoading)
        return;
    for (;;) {
        try {
            Dir1->setPath(Drive1->Drive());
            // Moved on only after setPath succeeded, so m_lastDrive names a drive that could be
            // read and can serve as the way back.
            m_lastDrive = Drive1->Drive();
            return;
        } catch (const vb::VbError &e) {
            if (FileErrorPrompt(e))
                continue;
            // For errors other than an unavailable drive, Cancel has already closed the dialog, so
            // there is no selection left to put back.
            if (m_closing)
                return;
            // Putting the old drive back would emit Change and enter this handler again. Only the
            // drive list is silenced; the folder list still reports, which keeps ToPath in step.
            const QSignalBlocker block(Drive1);
            Drive1->setDrive(m_lastDrive);
            core::ignoreErrors([this] { Dir1->setPath(m_lastFolder); });
            return;
        }
    }
}

void frmBackupRestore::Drive1_GotFocus() { m_lastDrive = Drive1->Drive(); }

void frmBackupRestore::Dir1_Change()
{
    ToPath->setText(Dir1->Path());
    m_lastFolder = Dir1->Path();
}

void frmBackupRestore::Dir1_GotFocus() { m_lastFolder = Dir1->Path(); }

void frmBackupRestore::buttonBR_Click(int Index)
{
    switch (Index) {
    case 0: {
        // Both return true only when the copy was completed. A refused check, a No to the question
        // and a cancelled file error all give false.
        const bool ok = m_mode == QLatin1String("Backup") ? DoBackup() : DoRestore();
        // Once a run has closed the database the main window's records are
        // gone, whatever became of the run: the program must restart.
        gbRestartNeeded = ok || m_closedDatabase;
        break;
    }
    case 1: closeDialog(); break;
    case 2: core::ignoreErrors([] { frmResources::instance().ShowHelpContext(109); }); break;
    default: break;
    }
}

void frmBackupRestore::closeDialog()
{
    // Set before unloading, so that Drive1_Change, which may be waiting in the error prompt
    // further up the call stack, sees it on return.
    m_closing = true;
    if (vb::Forms::isLoaded(this))
        vb::Forms::Unload(this);
    else
        QDialog::reject();
}

// True means try again. Cancel differs by error: for an unavailable drive the dialog stays open so
// another can be chosen, while for other errors it is closed as well.
bool frmBackupRestore::FileErrorPrompt(const vb::VbError &e)
{
    vb::Screen::setMousePointer(vb::vbDefault);
    QApplication::beep();
    if (e.number() == vb::err::DeviceUnavailable) {
        return vb::MsgBox(QStringLiteral("A Drive Unavailable error has occured.  Make sure a floppy diskette is placed "
                                         "securely in your drive."),
                          vb::vbCritical + vb::vbRetryCancel)
            == vb::vbRetry;
    }
    const QString description = e.description().isEmpty() ? vb::VbError::standardDescription(e.number()) : e.description();
    if (vb::MsgBox(description + kCrLf + QStringLiteral("Number: ") + QString::number(e.number()), vb::vbCritical + vb::vbRetryCancel)
        == vb::vbRetry)
        return true;
    closeDialog();
    return false;
}

// Runs a step until it succeeds or the user cancels. The step may run several times from its
// beginning, so it must bear being repeated. Only VbError is handled; other exceptions pass
// through.
bool frmBackupRestore::fileStep(const std::function<void()> &step)
{
    for (;;) {
        try {
            step();
            return true;
        } catch (const vb::VbError &e) {
            if (!FileErrorPrompt(e))
                return false;
            // The prompt put the normal pointer back, so the wait pointer is set again for the new
            // attempt.
            vb::Screen::setMousePointer(vb::vbHourglass);
        }
    }
}

// On true the dialog is disabled, the wait pointer is on and the database is closed, so the caller
// must go through reopenDatabase and endRun whatever the copy does. On false the dialog is enabled
// again and the database has not been closed.
bool frmBackupRestore::closeForRun(const QString &title)
{
    setEnabled(false);
    if (!UnloadOtherForms()) {
        setEnabled(true);
        vb::MsgBox(QStringLiteral("Another window of ") + gsProgramTitle
                       + QStringLiteral(" is still open.  Close it, then try again."),
                   vb::vbExclamation, title);
        return false;
    }
    vb::Screen::setMousePointer(vb::vbHourglass);
    // Both flags are set before the close, whose errors are ignored, so the restart is asked for
    // even when Close fails halfway.
    m_closedDatabase = true;
    gbRestartNeeded = true;
    core::ignoreErrors([] { gDB.Close(); });
    return true;
}

void frmBackupRestore::reopenDatabase()
{
    vb::DoEvents();
    clsDAO objDAO;
    // When OpenDB gives no database, gDB is left as it is.
    if (std::optional<dao::Database> db = objDAO.OpenDB(databaseFile()))
        gDB = *db;
}

void frmBackupRestore::endRun()
{
    setEnabled(true);
    vb::Screen::setMousePointer(vb::vbDefault);
}

bool frmBackupRestore::DoBackup()
{
    const QString to = ToPath->text();
    if (to.isEmpty()) {
        vb::MsgBox(QStringLiteral("A destination path must be specified!"));
        return false;
    }
    if (sameFolder(to, FromPath->text())) {
        vb::MsgBox(QStringLiteral("You cannot backup from the same directory.  ") + QStringLiteral("Please select another destination path."));
        return false;
    }
    // FromPath's text is used unchanged because the file name is appended directly to it; the
    // target folder loses its slash instead, as QDir adds one where needed.
    const QString S = FromPath->text();
    const QString D = withoutTrailingSlash(to);
    const QString source = S + MainDatabaseFileName();
    const QString target = QDir(D).filePath(backupFileName());

    // The new copy is written beside the old backup, which stays until the
    // copy is complete: the whole database must fit.
    qint64 free = -1;
    qint64 needed = 0;
    if (!fileStep([&] { needed = vb::FileLen(source); }))
        return false;
    free = DiskFreeBytes64(D);
    // The old backup does not count as space to gain: with a 50 MB database and 40 MB free the run
    // is refused, even if a 45 MB backup is about to be replaced. Exactly enough space passes.
    if (free < needed) {
        vb::MsgBox(QStringLiteral("There is not enough disk space to perform this backup.") + kCrLf + kCrLf
                       + QStringLiteral("Below are some suggestions to help you overcome this problem:") + kCrLf
                       + QStringLiteral(" 1. Delete unnecessary files on your destination disk.") + kCrLf
                       + QStringLiteral(" 2. Use the \"Compact Database\" service in the Tools Menu") + kCrLf
                       + QStringLiteral("     This may reduce the size of your database file.") + kCrLf
                       + QStringLiteral(" 3. Select a different drive with more disk space."),
                   vb::vbCritical);
        return false;
    }
    if (vb::FileExists(target)) {
        QDateTime older;
        QDateTime current;
        // Both dates are read in one step, so a retry reads the pair again and the question never
        // shows one date without the other.
        if (!fileStep([&] {
                older = vb::FileDateTime(target);
                current = vb::FileDateTime(source);
            }))
            return false;
        const QString question = QStringLiteral("Replace last backup ") + target + u'\n' + stamp(older) + QStringLiteral("\n\n")
            + QStringLiteral("with current database ") + source + u'\n' + stamp(current) + u'\n';
        if (vb::MsgBox(question, vb::vbYesNo + vb::vbExclamation, kBackupTitle) == vb::vbNo)
            return false;
        vb::DoEvents();
    }

    if (!closeForRun(kBackupTitle))
        return false;
    // A failure must not return here: the database is closed and the dialog disabled, so reopening
    // and endRun come first and the result is looked at afterwards.
    const bool copied = fileStep([&] { dbfiles::backupCopy(source, D); });
    if (copied) {
        // Recorded only now that the copy is in place.
        gSettings.LastBackup = QDateTime::currentDateTime().toString(Qt::ISODate);
        markSettingsSet(QStringLiteral("General"), {QStringLiteral("LastBackup")});
    }
    reopenDatabase();
    endRun();
    if (!copied)
        return false;
    // When the backup was asked for from outside the dialog, it closes by itself without a
    // message. The flag is cleared first so that it serves one run only.
    if (gbBackupPrompted) {
        gbBackupPrompted = false;
        closeDialog();
    } else {
        vb::MsgBox(QStringLiteral("Backup complete."), vb::vbInformation);
        buttonBR[1]->setFocus();
    }
    return true;
}

// The labels swap their parts here: ToPath names the folder the backup is read from, and FromPath
// the data folder that is written to.
bool frmBackupRestore::DoRestore()
{
    const QString from = ToPath->text();
    if (from.isEmpty()) {
        vb::MsgBox(QStringLiteral("A destination path must be specified!"));
        return false;
    }
    if (sameFolder(from, FromPath->text())) {
        vb::MsgBox(QStringLiteral("You cannot restore to the same directory.  Please select another source path."));
        return false;
    }
    const QString B = withoutTrailingSlash(from);
    const QString S = FromPath->text();
    const QString database = S + MainDatabaseFileName();
    const QString backup = findBackup(B);
    if (backup.isEmpty()) {
        vb::MsgBox(QStringLiteral("Could not locate the Active database."), vb::vbExclamation, kRestoreTitle);
        return false;
    }
    QDateTime current;
    QDateTime older;
    if (!fileStep([&] {
            current = vb::FileDateTime(database);
            older = vb::FileDateTime(backup);
        }))
        return false;
    const QString question = QStringLiteral("Replace current database ") + database + u'\n' + stamp(current)
        + QStringLiteral("\n\n") + QStringLiteral("with last backup ") + backup + u'\n' + stamp(older) + u'\n';
    if (vb::MsgBox(question, vb::vbYesNo + vb::vbExclamation, kRestoreTitle) == vb::vbNo)
        return false;
    vb::DoEvents();

    // The backup must be a sound database that opens with the password
    // before anything is closed or replaced.
    vb::Screen::setMousePointer(vb::vbHourglass);
    const dbfiles::Check check = dbfiles::checkDatabase(backup, clsDAO::connectString(), true, true);
    vb::Screen::setMousePointer(vb::vbDefault);
    // Any file that opens with the password would do for the engine (the
    // tips database does): it must be a database of this program.
    const QStringList missing = check.sound() ? dbfiles::missingProgramTables(check) : QStringList();
    // The list of missing tables is also empty when the check failed, since it is worked out only
    // for a sound file. Both tests are therefore needed.
    if (!check.sound() || !missing.isEmpty()) {
        QString why;
        // The reasons run from the most specific down: a wrong password also keeps a file from
        // opening, so it is tested before the general case. Of a damage verdict only the first
        // line is shown.
        if (check.error == vb::err::WrongPassword)
            why = QStringLiteral("It does not open with the password of the current database.");
        else if (!check.opens())
            why = QStringLiteral("It cannot be opened as a database: ") + check.description;
        else if (!check.sound())
            why = QStringLiteral("It is damaged: ") + check.verdict.section(u'\n', 0, 0);
        else
            why = QStringLiteral("It is not a ") + vb::App::ProductName() + QStringLiteral(" database: it has no table ")
                + missing.join(QStringLiteral(", ")) + u'.';
        vb::MsgBox(QStringLiteral("The backup ") + backup + QStringLiteral(" cannot be restored.") + kCrLf + why + kCrLf + kCrLf
                       + QStringLiteral("The current database has not been changed."),
                   vb::vbCritical, kRestoreTitle);
        return false;
    }

    if (!closeForRun(kRestoreTitle))
        return false;
    // The copy goes to the database's own name, so a backup found under another letter case still
    // lands where the program looks for it.
    const bool copied = fileStep([&] { dbfiles::restoreCopy(backup, database, clsDAO::connectString()); });
    reopenDatabase();
    endRun();
    if (!copied)
        return false;
    if (gbBackupPrompted) {
        gbBackupPrompted = false;
        closeDialog();
    } else {
        vb::MsgBox(QStringLiteral("Restore complete."), vb::vbInformation);
        buttonBR[1]->setFocus();
    }
    return true;
}
