#pragma once

// Codes callers pass to and get from the engine layer. The numbers keep the
// values of the original engine: stored settings and callers compare them.
namespace dao {

enum FieldType : int {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3, // 16-bit
    dbLong = 4,    // 32-bit
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
};

enum RecordsetType : int {
    dbOpenTable = 1,
    dbOpenDynaset = 2,
    dbOpenSnapshot = 4,
    dbOpenForwardOnly = 8,
};

// Engine errors beyond the common ones in vb::err.
namespace err {
constexpr int InvalidArgument = 3001;
constexpr int UpdateWithoutEdit = 3020;
constexpr int CannotUpdateReadOnly = 3027;
constexpr int NoTransaction = 3034;
constexpr int CannotOpenFile = 3051;
constexpr int TooFewParameters = 3061;
constexpr int CannotExecuteSelect = 3065;
constexpr int UnknownFieldName = 3070;
constexpr int SyntaxInCriteria = 3077;
constexpr int InvalidBookmark = 3159;
constexpr int FieldNotUpdatable = 3164;
constexpr int DatabaseExists = 3204;
constexpr int InvalidOperation = 3219;
constexpr int NotSupportedForType = 3251;
constexpr int ItemNotFound = 3265;
constexpr int NullNotAllowed = 3314;
constexpr int ZeroLengthNotAllowed = 3315;
constexpr int UnrecognizedFormat = 3343;
constexpr int NumericFieldOverflow = 3349;
constexpr int ConversionError = 3421;
constexpr int CriteriaTypeMismatch = 3464;
constexpr int EngineError = 3146; // any other engine failure; its text names the cause
} // namespace err

} // namespace dao
