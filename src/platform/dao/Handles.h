#pragma once

#include <memory>

// Every engine object is a handle onto shared state, as the original's
// object references are: copies refer to the same object, and a handle that
// was never set raises 91 when used.
namespace dao {

class Workspace;
class Database;
class TableDef;
class Field;
class QueryDef;
class Parameter;
class Recordset;
class FieldValue;

namespace detail {
struct WorkspaceImpl;
struct DatabaseImpl;
struct FieldDefImpl;
struct QueryDefImpl;
struct RecordsetImpl;
} // namespace detail

} // namespace dao
