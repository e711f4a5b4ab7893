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

ClinForm::ClinForm(std::shared_ptr<store::Database> db, CaseHost &host,
                   const QString &storedSummary, QWidget *parent)
    : DataScreen(std::move(db), host, screenTitle("Clinical data entry for case "),
                 QStringLiteral("CLINICAL"), parent)
{
    setObjectName(QStringLiteral("ClinForm"));
    m_summaryTab = 0;
    addGroupTabs(entry::clinicalGroups(),
                 entry::servableFields(*m_db, QStringLiteral("Clinical"), 201), storedSummary,
                 QStringLiteral("Ocular"));
    addHeadingLabels(headingCaptions(entry::clinicalGroups()), QString());
    finishLayout();
}

void ClinForm::Done()
{
    const GroupTicks items = groupTicks(entry::clinicalGroups());
    const QString summary = entry::groupedSummary(entry::clinicalHeadings(), items.ticked);
    const QString stamp = entry::doeStamp(QDateTime::currentDateTime());
    try {
        entry::saveCaseData(m_db, m_caseNo, {{QStringLiteral("Clinical"), 3, items.values, {}}},
                            {{QStringLiteral("Synchro"), false},
                             {QStringLiteral("ClinSum"), summary},
                             {QStringLiteral("DOE"), stamp}});
    } catch (const store::DbError &error) {
        reportSaveFailure(QStringLiteral("clinical data"), error.text());
        return;
    }
    finishSave(stamp, 0);
}
