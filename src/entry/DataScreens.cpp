#include "DataScreens.h"

#include "Ages.h"

#include "Clients.h"
#include "Database.h"
#include "DbError.h"
#include "Recordset.h"

#include <cmath>

namespace entry
{

const QVector<ItemGroup> &clinicalGroups()
{
    static const QVector<ItemGroup> groups = {
        {"&General", "General", 3, 7, "GENERAL: "},
        {"&Abdo. Palp.", "Abdo. Palp.", 10, 11, "ABDOMINAL PALPATION: "},
        {"&Cardiac", "Cardiac", 21, 22, "CARDIAC: "},
        {"G&I Tract", "GI Tract", 43, 3, "GI TRACT: "},
        {"&Head and Neck", "Head and Neck", 46, 6, "HEAD AND NECK: "},
        {"In&tegument", "Integument", 52, 27, "INTEGUMENT: "},
        {"&Lymphatics", "Lymphatics", 79, 3, "LYMPHATICS: "},
        {"&Mouth / Teeth", "Mouth / Teeth", 82, 16, "MOUTH AND TEETH: "},
        {"M&ucous memb.", "Mucous Memb.", 98, 8, "MUCOUS MEMBRANES: "},
        {" Mu&sculoskeletal", "Musculoskeletal", 106, 23, "MUSCULOSKELETAL: "},
        {"&Neurology", "Neurology", 129, 23, "NEUROLOGY: "},
        {"&Ocular", "Ocular", 152, 29, "OCULAR: "},
        {"&Reproductive", "Reproductive", 181, 10, "REPRODUCTIVE: "},
        {"Res&piratory", "Respiratory", 191, 10, "RESPIRATORY: "},
    };
    return groups;
}

const QVector<ItemGroup> &historyGroups()
{
    static const QVector<ItemGroup> groups = {
        {"&General", "General", 8, 15, "GENERAL: "},
        {"&Abdomen", "Abdomen", 23, 2, "ABDOMEN: "},
        {"&Behav. Neuro", "Behav. Neuro", 25, 26, "BEHAVIOUR/NEUROLOGY: "},
        {"&Environ.", "Environ.", 51, 10, "ENVIRONMENT: "},
        {"G&I Tract", "GI Tract", 61, 22, "GI TRACT: "},
        {"&Head / Neck", "Head and Neck", 83, 4, "HEAD & NECK: "},
        {"I&ngestive", "Ingestive", 87, 21, "INGESTIVE BEHAVIOUR AND DIET: "},
        {"&Integument", "Integument", 108, 10, "INTEGUMENT: "},
        {"&Limbs", "Limbs", 118, 15, "LIMBS: "},
        {"&Ocular", "Ocular", 133, 4, "OCULAR: "},
        {"On&set", "Onset", 137, 6, "ONSET: "},
        {"&Reproductive", "Reproductive", 143, 9, "REPRODUCTIVE: "},
        {"Res&piratory", "Respiratory", 152, 16, "RESPIRATORY: "},
        {"&Treatments", "Treatments", 168, 20, "TREATMENTS / DRUGS: "},
        {"&Urinary", "Urinary", 188, 8, "URINARY: "},
    };
    return groups;
}

int AgeGroup(const QString &ageText)
{
    // "#0.00" and back: two decimals, halves away from zero.
    const float years = float(std::round(double(AgeInYears(ageText)) * 100.0) / 100.0);
    if (years < 0.15f)
        return 0;
    if (years < 3.0f)
        return 1;
    if (years < 8.0f)
        return 2;
    return 3;
}

QString workingRowSql(const QString &table)
{
    return QStringLiteral("SELECT * FROM [%1] WHERE rowid = (SELECT min(rowid) FROM [%1])")
        .arg(table);
}

QStringList servableFields(store::Database &db, const QString &table, int minimumFields)
{
    const QStringList fields = db.fieldNames(table);
    if (fields.size() < minimumFields)
        throw store::DbError(
            store::err::NoSuchField,
            QStringLiteral("The %1 table of this database has %2 fields; this screen "
                           "needs at least %3. The database does not match this "
                           "version of Kestrova.")
                .arg(table)
                .arg(fields.size())
                .arg(minimumFields));
    store::Statement first(db, QStringLiteral("SELECT 1 FROM [%1] LIMIT 1").arg(table));
    if (!first.step())
        throw store::DbError(store::err::NoCurrentRow,
                             QStringLiteral("The %1 table of this database has no working row; the "
                                            "database does not match this version of Kestrova.")
                                 .arg(table));
    return fields;
}

void saveCaseData(const std::shared_ptr<store::Database> &db, qint64 caseNo,
                  const QVector<ItemWrite> &writes, const QVariantMap &caseFields)
{
    store::Transaction transaction(*db, true);
    for (const ItemWrite &write : writes) {
        store::Recordset row(db, workingRowSql(write.table));
        row.edit();
        for (int k = 0; k < write.values.size(); ++k)
            row.setValue(write.firstPosition + k, write.values.at(k));
        for (auto it = write.named.cbegin(); it != write.named.cend(); ++it)
            row.setValue(it.key(), it.value());
        row.update();
    }
    store::Recordset caseRow(db, store::clients::selectCaseSql(caseNo));
    caseRow.edit();
    for (auto it = caseFields.cbegin(); it != caseFields.cend(); ++it)
        caseRow.setValue(it.key(), it.value());
    caseRow.update();
    transaction.commit();
}

} // namespace entry
