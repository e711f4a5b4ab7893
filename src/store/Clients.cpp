#include "Clients.h"

#include "Recordset.h"
#include "SqlDialect.h"

namespace store::clients
{

namespace
{

struct FieldDef {
    const char *name;
    const char *type;
};

// Widths are the limits the case details window keeps while typing.
constexpr FieldDef kFields[] = {
    {"CaseNo", "INTEGER UNIQUE"},
    {"LinkedRecNo", "INTEGER"},
    {"Title", "TEXT(10)"},
    {"Initials", "TEXT(7)"},
    {"Surname", "TEXT(20)"},
    {"Street", "TEXT(50)"},
    {"TownSub", "TEXT(20)"},
    {"City", "TEXT(20)"},
    {"COUNTYSTAT", "TEXT(20)"},
    {"POSTZIP", "TEXT(10)"},
    {"TELEPHONE", "TEXT(20)"},
    {"ANIMALNAME", "TEXT(20)"},
    {"SPECIES", "TEXT(50)"},
    {"BREED", "TEXT(50)"},
    {"SEX", "TEXT(20)"},
    {"Age", "TEXT(30)"},
    {"DOE", "DATETIME"},
    {"ClinSum", "MEMO"},
    {"HxSum", "MEMO"},
    {"BiochemSum", "MEMO"},
    {"HaemSum", "MEMO"},
    {"UrineSum", "MEMO"},
    {"Synchro", "YESNO DEFAULT 0"},
    {"Full Diff Dx", "MEMO"},
    {"Clin Diff Dx", "MEMO"},
    {"Hx Diff Dx", "MEMO"},
    {"Lab Diff Dx", "MEMO"},
    {"Full Graph Data", "MEMO"},
    {"Clin Graph Data", "MEMO"},
    {"Hx Graph Data", "MEMO"},
    {"Lab Graph Data", "MEMO"},
    {"Delta Full", "SINGLE"},
    {"Delta Clin", "SINGLE"},
    {"Delta Hx", "SINGLE"},
    {"Delta Lab", "SINGLE"},
    {"Suggestions", "MEMO"},
    {"Filter", "TEXT(50)"},
};

bool isText(const char *type)
{
    const QByteArray t(type);
    return t.startsWith("TEXT") || t.startsWith("MEMO");
}

} // namespace

const QStringList &fieldNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const FieldDef &field : kFields)
            list << QString::fromLatin1(field.name);
        return list;
    }();
    return names;
}

void createTable(Database &db)
{
    QStringList columns;
    for (const FieldDef &field : kFields) {
        // Text compares without regard to case, as the callers' dialect does.
        columns << QStringLiteral("[%1] %2%3")
                       .arg(QLatin1String(field.name), QLatin1String(field.type),
                            isText(field.type) ? QStringLiteral(" COLLATE NOCASE") : QString());
    }
    db.executeNative(QStringLiteral("CREATE TABLE [Clients] (%1)").arg(columns.join(u", ")));
}

QString selectCaseSql(qint64 caseNo)
{
    return QStringLiteral("SELECT * FROM [Clients]WHERE [CASENO] =") + withLeadingBlank(caseNo);
}

qint64 nextCaseNumber(Database &db)
{
    Statement last(db, QStringLiteral("SELECT CaseNo FROM Clients ORDER BY rowid DESC LIMIT 1"));
    return last.step() ? last.column(0).toLongLong() + 1 : 1;
}

qint64 addCase(const std::shared_ptr<Database> &db, const QVariantMap &fields)
{
    Transaction transaction(*db, true);
    const qint64 caseNo = nextCaseNumber(*db);
    // An empty selection: the cursor is only the means of typing the values.
    Recordset table(db, QStringLiteral("SELECT * FROM [Clients] WHERE rowid = 0"));
    table.addNew();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        table.setValue(it.key(), it.value());
    table.setValue(QStringLiteral("CaseNo"), caseNo);
    table.update();
    transaction.commit();
    return caseNo;
}

} // namespace store::clients
