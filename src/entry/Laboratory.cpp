#include "Laboratory.h"

#include "Ages.h"
#include "Paths.h"
#include "Prompter.h"
#include "SharedValues.h"
#include "Summaries.h"

#include "Database.h"
#include "DbError.h"
#include "Recordset.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>

namespace
{
struct LabTable {
    const char *table;
    const char *array;
    int places;
    const char *summaryField;
    const char *firstTab;
    const char *secondTab;
    int firstTabPlaces;
};
const LabTable kLabTables[] = {
    {"Biochemistry", "Check1", 79, "BiochemSum", "&Biochemistry 1.", "B&iochemistry 2.", 39},
    {"Haematology", "Check2", 46, "HaemSum", "&Haematology 1", "H&aematology 2", 39},
    {"Urinanalysis", "Check3", 25, "UrineSum", "&Urinalysis", nullptr, 25},
};
} // namespace

Laboratory::Laboratory(std::shared_ptr<store::Database> db, CaseHost &host, const Summaries &stored,
                       QWidget *parent)
    : DataScreen(std::move(db), host, screenTitle("Laboratory data entry for case "),
                 QStringLiteral("LABORATORY"), parent)
{
    setObjectName(QStringLiteral("Laboratory"));
    m_summaryTab = 2;
    const QString summaries[] = {stored.biochemistry, stored.haematology, stored.urinalysis};
    for (int t = 0; t < 3; ++t) {
        const LabTable &lab = kLabTables[t];
        const QString table = QString::fromLatin1(lab.table);
        const QStringList fields = entry::servableFields(*m_db, table, 4);
        m_fieldCount[t] = int(fields.size());
        const QStringList items = fields.mid(3, fields.size() - 4); // positions 3 to n - 2
        if (items.size() > lab.places)
            throw store::DbError(
                store::err::NoSuchField,
                QStringLiteral("The %1 table of this database has %2 findings; the "
                               "laboratory screen has places for %3.")
                    .arg(table)
                    .arg(items.size())
                    .arg(lab.places));
        const QString array = QString::fromLatin1(lab.array);
        addTab(QString::fromLatin1(lab.firstTab), array, 0, items.mid(0, lab.firstTabPlaces),
               summaries[t], 13);
        if (lab.secondTab)
            addTab(QString::fromLatin1(lab.secondTab), array, lab.firstTabPlaces,
                   items.mid(lab.firstTabPlaces), summaries[t], 14);
    }
    finishLayout();
}

void Laboratory::Done()
{
    QVector<entry::ItemWrite> writes;
    QVariantMap caseFields;
    for (int t = 0; t < 3; ++t) {
        const LabTable &lab = kLabTables[t];
        const int count = m_fieldCount[t] - 4;
        const QString array = QString::fromLatin1(lab.array);
        writes.append({QString::fromLatin1(lab.table), 3, ticks(array, 0, count), {}});
        caseFields.insert(QString::fromLatin1(lab.summaryField),
                          entry::labSummary(tickedCaptions(array, 0, count)));
    }
    const QString stamp = entry::doeStamp(QDateTime::currentDateTime());
    caseFields.insert(QStringLiteral("DOE"), stamp);
    caseFields.insert(QStringLiteral("Synchro"), false);
    try {
        entry::saveCaseData(m_db, m_caseNo, writes, caseFields);
    } catch (const store::DbError &error) {
        reportSaveFailure(QStringLiteral("laboratory data"), error.text());
        return;
    }
    finishSave(stamp, 2);
}
