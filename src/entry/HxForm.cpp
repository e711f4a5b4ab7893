#include "HxForm.h"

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

HxForm::HxForm(std::shared_ptr<store::Database> db, CaseHost &host, const QString &storedSummary,
               QWidget *parent)
    : DataScreen(std::move(db), host, screenTitle("Historical data entry for case "),
                 QStringLiteral("HISTORY"), parent)
{
    setObjectName(QStringLiteral("HxForm"));
    m_summaryTab = 1;
    addGroupTabs(entry::historyGroups(),
                 entry::servableFields(*m_db, QStringLiteral("History"), 196), storedSummary);
    addHeadingLabels(headingCaptions(entry::historyGroups()), QStringLiteral("rgb(0, 192, 0)"));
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
    const GroupTicks items = groupTicks(entry::historyGroups());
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
    const QString summary = entry::groupedSummary(entry::historyHeadings(), items.ticked);
    const QString stamp = entry::doeStamp(QDateTime::currentDateTime());
    try {
        entry::saveCaseData(m_db, m_caseNo, {{QStringLiteral("History"), 8, items.values, named}},
                            {{QStringLiteral("Synchro"), false},
                             {QStringLiteral("HxSum"), summary},
                             {QStringLiteral("DOE"), stamp}});
    } catch (const store::DbError &error) {
        reportSaveFailure(QStringLiteral("history"), error.text());
        return;
    }
    finishSave(stamp, 1);
}
