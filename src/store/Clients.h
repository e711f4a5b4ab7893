#pragma once

#include "Database.h"

#include <QVariantMap>

namespace store
{

// The case table: one row per case, its summaries and its stored differential.
namespace clients
{

// Field names in the table's field order.
const QStringList &fieldNames();

// Creates the empty table (used when a database is built).
void createTable(Database &db);

// "SELECT * FROM [Clients]WHERE [CASENO] = 12": the selection of one case.
QString selectCaseSql(qint64 caseNo);

// The number a new case takes: the last row's number plus 1, or 1 when the
// table is empty.
qint64 nextCaseNumber(Database &db);

// Adds a case: takes the next number and inserts the row under one write lock,
// so two workstations adding at once get different numbers. `fields` maps
// field names (any case) to values; CaseNo is set here. Returns the number.
qint64 addCase(const std::shared_ptr<Database> &db, const QVariantMap &fields);

} // namespace clients
} // namespace store
