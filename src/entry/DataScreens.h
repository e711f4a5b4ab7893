#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <memory>

namespace store
{
class Database;
}

namespace entry
{

// One group of item fields: its tab, its heading label, its place in the
// table and its summary heading.
struct ItemGroup {
    QString tabCaption;
    QString labelCaption;
    int firstPosition;
    int count;
    QString heading;
};

const QVector<ItemGroup> &clinicalGroups();
const QVector<ItemGroup> &historyGroups();

// The age band (0 to 3) of an age text: years rounded to two decimals,
// below 0.15, below 3, below 8, or 8 and over.
int AgeGroup(const QString &ageText);

// The working row of a domain table: its first row in table order.
QString workingRowSql(const QString &table);

// Values for consecutive item positions of one table's working row.
struct ItemWrite {
    QString table;
    int firstPosition = 0;
    QVector<int> values; // 1 or 0
    QVariantMap named;   // further working-row fields by name (History: breed, sex, species)
};

// Saves one data screen: the working rows and the case's fields (summaries,
// Synchro, DOE) in one transaction. On any failure nothing is changed and
// the store's error is thrown.
void saveCaseData(const std::shared_ptr<store::Database> &db, qint64 caseNo,
                  const QVector<ItemWrite> &writes, const QVariantMap &caseFields);

// The field names of a table, checked to serve a screen: at least
// `minimumFields` fields and a working row. Throws store::DbError with a
// message naming the table otherwise.
QStringList servableFields(store::Database &db, const QString &table, int minimumFields);

} // namespace entry
