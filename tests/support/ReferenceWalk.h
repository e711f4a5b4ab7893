#pragma once

// The generator's scoring as first written: a cursor walk over every row for
// every datapoint. Tests compare the tally engine with it; the benchmark
// measures both.
#include "Database.h"
#include "Recordset.h"

#include <QMap>
#include <QVariant>

// Returns every row's four tallies by disease key.
inline QMap<QString, QList<QVariant>> walkReference(const std::shared_ptr<store::Database> &db)
{
    for (const char *column : {"Full Tally", "Lab Tally", "Hx Tally", "Clin Tally"})
        db->execute(QStringLiteral("Update [Disease Tally] Set [%1] = 0 WHERE [%1] <> 0")
                        .arg(QLatin1String(column)));
    store::Recordset tally(db, QStringLiteral("Disease Tally"));
    const auto addTo = [&](const QString &column) {
        tally.edit();
        for (const QString &c : {column, QStringLiteral("Full Tally")}) {
            const QVariant v = tally.value(c);
            tally.setValue(c, v.isNull() ? QVariant() : QVariant(v.toLongLong() + 1));
        }
        tally.update();
    };
    const auto domain = [&](const QString &table, int first, int end, const QString &column) {
        store::Recordset rows(db, table);
        for (int i = first; i < end; ++i) {
            if (i >= rows.fieldCount())
                continue;
            rows.moveFirst();
            tally.moveFirst();
            const QVariant v = rows.value(i);
            if (v.isNull() || v.toLongLong() != 1)
                continue;
            while (!rows.eof()) {
                if (!rows.value(i).isNull() && rows.value(i).toDouble() == 1.0 && !tally.eof())
                    addTo(column);
                rows.moveNext();
                if (!tally.eof())
                    tally.moveNext();
            }
        }
    };
    // Every item a screen shows is scanned: positions 3 to n - 2 of a
    // laboratory table, 4 to 195 of History, 3 to 200 of Clinical.
    const auto labEnd = [&](const char *table) {
        return int(db->fieldNames(QString::fromLatin1(table)).size()) - 1;
    };
    domain(QStringLiteral("Biochemistry"), 3, labEnd("Biochemistry"), QStringLiteral("Lab Tally"));
    domain(QStringLiteral("Haematology"), 3, labEnd("Haematology"), QStringLiteral("Lab Tally"));
    domain(QStringLiteral("Urinanalysis"), 3, labEnd("Urinanalysis"), QStringLiteral("Lab Tally"));
    {
        store::Recordset history(db, QStringLiteral("History"));
        const QString key = u';' + history.value(QStringLiteral("Breed")).toString() + u';';
        tally.moveFirst();
        while (!history.eof() && !tally.eof()) {
            const QVariant breed = history.value(QStringLiteral("Breed"));
            if (breed.isNull())
                break;
            if (breed.toString() != u"0" && breed.toString().contains(key))
                addTo(QStringLiteral("Hx Tally"));
            history.moveNext();
            tally.moveNext();
        }
    }
    domain(QStringLiteral("History"), 4, 196, QStringLiteral("Hx Tally"));
    domain(QStringLiteral("Clinical"), 3, 201, QStringLiteral("Clin Tally"));

    QMap<QString, QList<QVariant>> result;
    for (tally.moveFirst(); !tally.eof(); tally.moveNext())
        result.insert(
            tally.value(QStringLiteral("Disease")).toString(),
            {tally.value(QStringLiteral("Full Tally")), tally.value(QStringLiteral("Lab Tally")),
             tally.value(QStringLiteral("Hx Tally")), tally.value(QStringLiteral("Clin Tally"))});
    return result;
}
