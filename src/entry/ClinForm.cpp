#include "ClinForm.h"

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

QString caseTitle(const char *screen)
{
    const app::SharedValues &s = app::shared();
    return QString::fromLatin1(screen) + s.currentCaseNo + QStringLiteral(", ") +
           s.currentAnimalName + u' ' + s.currentSurname;
}

QStringList labelCaptions(const QVector<entry::ItemGroup> &groups)
{
    QStringList captions;
    for (const entry::ItemGroup &g : groups)
        captions << g.labelCaption;
    return captions;
}

} // namespace

// ---- ClinForm ----

ClinForm::ClinForm(std::shared_ptr<store::Database> db, CaseHost &host,
                   const QString &storedSummary, QWidget *parent)
    : DataScreen(std::move(db), host, caseTitle("Clinical data entry for case "),
                 QStringLiteral("CLINICAL"), parent)
{
    setObjectName(QStringLiteral("ClinForm"));
    m_summaryTab = 0;
    const QStringList fields = entry::servableFields(*m_db, QStringLiteral("Clinical"), 201);
    int group = 1;
    for (const entry::ItemGroup &g : entry::clinicalGroups()) {
        addTab(g.tabCaption, QStringLiteral("Check%1").arg(group++), 0,
               fields.mid(g.firstPosition, g.count), storedSummary,
               g.labelCaption == u"Ocular" ? 10 : 9);
    }
    addHeadingLabels(labelCaptions(entry::clinicalGroups()), QString());
    finishLayout();
}

void ClinForm::Done()
{
    QVector<int> values;
    QVector<QStringList> ticked;
    int group = 1;
    for (const entry::ItemGroup &g : entry::clinicalGroups()) {
        const QString array = QStringLiteral("Check%1").arg(group++);
        values += ticks(array, 0, g.count);
        ticked << tickedCaptions(array, 0, g.count);
    }
    const QString summary = entry::groupedSummary(entry::clinicalHeadings(), ticked);
    const QString stamp = entry::doeStamp(QDateTime::currentDateTime());
    try {
        entry::saveCaseData(m_db, m_caseNo, {{QStringLiteral("Clinical"), 3, values, {}}},
                            {{QStringLiteral("Synchro"), false},
                             {QStringLiteral("ClinSum"), summary},
                             {QStringLiteral("DOE"), stamp}});
    } catch (const store::DbError &error) {
        reportSaveFailure(QStringLiteral("clinical data"), error.text());
        return;
    }
    finishSave(stamp, 0);
}

// ---- HxForm ----

HxForm::HxForm(std::shared_ptr<store::Database> db, CaseHost &host, const QString &storedSummary,
               QWidget *parent)
    : DataScreen(std::move(db), host, caseTitle("Historical data entry for case "),
                 QStringLiteral("HISTORY"), parent)
{
    setObjectName(QStringLiteral("HxForm"));
    m_summaryTab = 1;
    const QStringList fields = entry::servableFields(*m_db, QStringLiteral("History"), 196);
    int group = 1;
    for (const entry::ItemGroup &g : entry::historyGroups()) {
        addTab(g.tabCaption, QStringLiteral("Check%1").arg(group++), 0,
               fields.mid(g.firstPosition, g.count), storedSummary, 9);
    }
    addHeadingLabels(labelCaptions(entry::historyGroups()), QStringLiteral("rgb(0, 192, 0)"));
    AgeGroup();
    finishLayout();
}

void HxForm::AgeGroup()
{
    for (int k = 0; k < 4; ++k)
        box(QStringLiteral("Check1"), k)->setChecked(false);
    box(QStringLiteral("Check1"), entry::AgeGroup(app::shared().currentAge))->setChecked(true);
}

void HxForm::Done()
{
    const QVector<int> bands = ticks(QStringLiteral("Check1"), 0, 4);
    if (!bands.contains(1)) {
        app::prompter().message(
            QStringLiteral(
                "It is obligatory for you to enter an age grouping under the 'general tab'"),
            app::kMessageTitle, app::MsgIcon::Critical);
        return;
    }
    const app::SharedValues &s = app::shared();
    QVector<int> values;
    QVector<QStringList> ticked;
    int group = 1;
    for (const entry::ItemGroup &g : entry::historyGroups()) {
        const QString array = QStringLiteral("Check%1").arg(group++);
        values += ticks(array, 0, g.count);
        ticked << tickedCaptions(array, 0, g.count);
    }
    QVariantMap named;
    try {
        // Breed number from the species' breed list; an unknown breed leaves it.
        store::Recordset breeds(m_db, s.currentSpecies == u"Feline"
                                          ? QStringLiteral("Select * from [Cat Breeds]")
                                          : QStringLiteral("Select * from [Dog Breeds]"));
        if (s.currentSpecies == u"Feline" || s.currentSpecies == u"Canine") {
            for (; !breeds.eof(); breeds.moveNext()) {
                if (breeds.value(QStringLiteral("Name")).toString() == s.currentBreed) {
                    named.insert(QStringLiteral("Breed"),
                                 breeds.value(QStringLiteral("Number")).toString());
                    break;
                }
            }
        }
    } catch (const store::DbError &error) {
        reportSaveFailure(QStringLiteral("history"), error.text());
        return;
    }
    const QStringList sexes = {QStringLiteral("Male"), QStringLiteral("Male/N"),
                               QStringLiteral("Female"), QStringLiteral("Female/N")};
    if (sexes.contains(s.currentSex)) {
        for (const QString &sex : sexes)
            named.insert(QStringLiteral("Sex ") + sex, sex == s.currentSex ? 1 : 0);
    }
    if (s.currentSpecies == u"Feline" || s.currentSpecies == u"Canine") {
        named.insert(QStringLiteral("Species Feline"), s.currentSpecies == u"Feline" ? 1 : 0);
        named.insert(QStringLiteral("Species Canine"), s.currentSpecies == u"Canine" ? 1 : 0);
    }
    const QString summary = entry::groupedSummary(entry::historyHeadings(), ticked);
    const QString stamp = entry::doeStamp(QDateTime::currentDateTime());
    try {
        entry::saveCaseData(m_db, m_caseNo, {{QStringLiteral("History"), 8, values, named}},
                            {{QStringLiteral("Synchro"), false},
                             {QStringLiteral("HxSum"), summary},
                             {QStringLiteral("DOE"), stamp}});
    } catch (const store::DbError &error) {
        reportSaveFailure(QStringLiteral("history"), error.text());
        return;
    }
    finishSave(stamp, 1);
}

// ---- Laboratory ----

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
    : DataScreen(std::move(db), host, caseTitle("Laboratory data entry for case "),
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
