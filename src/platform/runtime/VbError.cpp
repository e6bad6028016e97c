/*
 * Builds the exception that carries a runtime error's number, description and source. Callers
 * normally go through raise(), which throws it by value; the constructor fills in what was left
 * empty, looking up the description by number.
 */
#include "platform/runtime/VbError.h"

namespace vb {

// Members are initialised in the order the class declares them, so m_what must stay declared after
// m_description. It reads the finished member, since the parameter may already have been moved
// from: number 6 with no description gives "6: Overflow". Keeping the joined text as a std::string
// lets what() return a pointer that stays valid as long as the error object does.
VbError::VbError(int number, QString description, QString source, int lastDllError)
    : m_number(number),
      m_description(description.isEmpty() ? standardDescription(number) : std::move(description)),
      m_source(source.isEmpty() ? QStringLiteral("Pairweave") : std::move(source)),
      m_lastDllError(lastDllError),
      m_what(QStringLiteral("%1: %2").arg(number).arg(m_description).toStdString())
{
}

// Static, so the constructor can call it before the object is complete. The texts are fixed
// literals that do not pass through tr(), so they stay the same whatever the user's language.
QString VbError::standardDescription(int number)
{
    switch (number) {
    case err::InvalidCall: return QStringLiteral("Invalid procedure call or argument");
    case err::Overflow: return QStringLiteral("Overflow");
    case err::OutOfMemory: return QStringLiteral("Out of memory");
    case err::SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case err::TypeMismatch: return QStringLiteral("Type mismatch");
    case err::BadFileName: return QStringLiteral("Bad file name or number");
    case err::FileNotFound: return QStringLiteral("File not found");
    case err::BadFileMode: return QStringLiteral("Bad file mode");
    case err::FileAlreadyOpen: return QStringLiteral("File already open");
    case err::DeviceIO: return QStringLiteral("Device I/O error");
    case err::FileExists: return QStringLiteral("File already exists");
    case err::DiskFull: return QStringLiteral("Disk full");
    case err::InputPastEnd: return QStringLiteral("Input past end of file");
    case err::DeviceUnavailable: return QStringLiteral("Device unavailable");
    case err::PermissionDenied: return QStringLiteral("Permission denied");
    case err::PathFileAccess: return QStringLiteral("Path/File access error");
    case err::PathNotFound: return QStringLiteral("Path not found");
    case err::ObjectNotSet: return QStringLiteral("Object variable or With block variable not set");
    case err::InvalidUseOfNull: return QStringLiteral("Invalid use of Null");
    case err::PrinterError: return QStringLiteral("Printer error");
    case err::DialogCancelled: return QStringLiteral("Cancel was selected.");
    case err::NoCurrentRecord: return QStringLiteral("No current record.");
    case err::DuplicateKey: return QStringLiteral("The changes you requested to the table were not successful because they would create duplicate values in the index, primary key, or relationship.");
    case err::DatabaseNotFound: return QStringLiteral("Could not find file.");
    case err::WrongPassword: return QStringLiteral("Not a valid password.");
    case err::FieldTooSmall: return QStringLiteral("The field is too small to accept the amount of data you attempted to add.");
    case err::RecordDeleted: return QStringLiteral("Record is deleted.");
    case err::ObjectInvalid: return QStringLiteral("Object invalid or no longer set.");
    // Numbers without a case, such as ObjectErrorBase, get this general text, so a description is
    // never left empty.
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

// Never returns, which is why the conversions can call it in a branch without a return after it.
// It takes no DLL error code, so lastDllError() is 0 on errors thrown here; code that has one must
// construct the VbError itself.
void raise(int number, const QString &description, const QString &source)
{
    throw VbError(number, description, source);
}

} // namespace vb
