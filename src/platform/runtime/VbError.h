#pragma once

#include <QString>
#include <exception>
#include <string>

namespace vb {

// Error numbers callers tell apart. They keep the values of the original
// runtime and database engine because stored logs and callers compare them.
namespace err {
constexpr int ReturnWithoutGoSub = 3;
constexpr int InvalidCall = 5;
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int SubscriptOutOfRange = 9;
constexpr int TypeMismatch = 13;
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int BadFileMode = 54;
constexpr int FileAlreadyOpen = 55;
constexpr int DeviceIO = 57;
constexpr int FileExists = 58;
constexpr int DiskFull = 61;
constexpr int InputPastEnd = 62;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int ObjectNotSet = 91;
constexpr int InvalidUseOfNull = 94;
constexpr int PrinterError = 482;
constexpr int DialogCancelled = 32755;
// Database engine
constexpr int NoCurrentRecord = 3021;
constexpr int DuplicateKey = 3022;
constexpr int DatabaseNotFound = 3024;
constexpr int WrongPassword = 3031;
constexpr int FieldTooSmall = 3163;
constexpr int RecordDeleted = 3167;
constexpr int ObjectInvalid = 3420;
// Base of object-defined errors (hosted controls, our own classes).
constexpr int ObjectErrorBase = -2147221504;
} // namespace err

// The one error type every layer throws. Number, description and source as
// the original runtime's error object carries them.
class VbError : public std::exception {
public:
    VbError(int number, QString description = {}, QString source = {}, int lastDllError = 0);

    int number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }
    const QString &source() const noexcept { return m_source; }
    int lastDllError() const noexcept { return m_lastDllError; }

    const char *what() const noexcept override { return m_what.c_str(); }

    // The runtime's own wording for its well-known numbers.
    static QString standardDescription(int number);

private:
    int m_number;
    QString m_description;
    QString m_source;
    int m_lastDllError;
    std::string m_what;
};

// Throws a VbError; the description defaults to the runtime's own text.
[[noreturn]] void raise(int number, const QString &description = {}, const QString &source = {});

} // namespace vb
