#include "Summaries.h"

namespace entry
{

namespace
{
const QString kLineEnd = QStringLiteral("\r\n");
}

const QStringList &clinicalHeadings()
{
    static const QStringList headings = {
        QStringLiteral("GENERAL: "),          QStringLiteral("ABDOMINAL PALPATION: "),
        QStringLiteral("CARDIAC: "),          QStringLiteral("GI TRACT: "),
        QStringLiteral("HEAD AND NECK: "),    QStringLiteral("INTEGUMENT: "),
        QStringLiteral("LYMPHATICS: "),       QStringLiteral("MOUTH AND TEETH: "),
        QStringLiteral("MUCOUS MEMBRANES: "), QStringLiteral("MUSCULOSKELETAL: "),
        QStringLiteral("NEUROLOGY: "),        QStringLiteral("OCULAR: "),
        QStringLiteral("REPRODUCTIVE: "),     QStringLiteral("RESPIRATORY: ")};
    return headings;
}

const QStringList &historyHeadings()
{
    static const QStringList headings = {QStringLiteral("GENERAL: "),
                                         QStringLiteral("ABDOMEN: "),
                                         QStringLiteral("BEHAVIOUR/NEUROLOGY: "),
                                         QStringLiteral("ENVIRONMENT: "),
                                         QStringLiteral("GI TRACT: "),
                                         QStringLiteral("HEAD & NECK: "),
                                         QStringLiteral("INGESTIVE BEHAVIOUR AND DIET: "),
                                         QStringLiteral("INTEGUMENT: "),
                                         QStringLiteral("LIMBS: "),
                                         QStringLiteral("OCULAR: "),
                                         QStringLiteral("ONSET: "),
                                         QStringLiteral("REPRODUCTIVE: "),
                                         QStringLiteral("RESPIRATORY: "),
                                         QStringLiteral("TREATMENTS / DRUGS: "),
                                         QStringLiteral("URINARY: ")};
    return headings;
}

QString groupedSummary(const QStringList &headings, const QVector<QStringList> &tickedPerGroup)
{
    QString summary;
    for (int g = 0; g < headings.size(); ++g) {
        if (g > 0)
            summary += kLineEnd;
        summary += headings.at(g) + kLineEnd;
        for (const QString &caption : tickedPerGroup.value(g))
            summary += caption + kLineEnd;
    }
    return summary;
}

QString labSummary(const QStringList &ticked)
{
    if (ticked.isEmpty())
        return QStringLiteral("No Data");
    QString summary;
    for (const QString &caption : ticked)
        summary += caption + kLineEnd;
    return summary;
}

bool summaryTicks(const QString &summary, const QString &caption)
{
    return summary.contains(caption + kLineEnd);
}

} // namespace entry
