#pragma once

// The database engine layer: workspaces, databases, table designs, stored
// queries and keyset recordsets over SQLCipher.
#include "platform/dao/Criterion.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/Engine.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
