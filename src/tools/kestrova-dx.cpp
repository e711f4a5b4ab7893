// kestrova-dx: the differential generator from the command line.
//
//   kestrova-dx --db FILE --species Canine|Feline [--breed NAME] [--sex SEX]
//               [--age "3yrs 0mths 0wks"] [--clinical "A;B"] [--history "..."]
//               [--biochemistry "..."] [--haematology "..."] [--urinalysis "..."]
//               [--filter 1-9] [--size N]
//
// Writes the findings into the working rows exactly as the data screens do,
// runs the tally engine and prints the four ranked lists with their scores,
// resolutions and the input-quality comment. It changes the working rows and
// tallies of FILE, as a run in the program does.
#include "Ages.h"
#include "Differential.h"
#include "TallyEngine.h"

#include "Database.h"
#include "DbError.h"
#include "Recordset.h"
#include "SqlDialect.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSet>
#include <cmath>
#include <cstdio>

namespace
{

const QString kPassword = QStringLiteral("dor3317tamik");

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "kestrova-dx: %s\n", qPrintable(message));
    std::exit(2);
}

QStringList splitFindings(const QString &text)
{
    QStringList names;
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts))
        names << part.trimmed();
    return names;
}

// Sets item positions [first, last] of the working row to 1 when named, else 0.
void writeWorkingRow(const std::shared_ptr<store::Database> &db, const QString &table, int first,
                     int last, const QStringList &ticked, QSet<QString> &unknown)
{
    store::Recordset rows(db, QStringLiteral("Select * FROM [") + table + u']');
    QSet<QString> wanted(ticked.cbegin(), ticked.cend());
    rows.edit();
    for (int p = first; p <= std::min(last, rows.fieldCount() - 1); ++p) {
        const QString name = rows.fieldNames().at(p);
        rows.setValue(p, wanted.remove(name) ? 1 : 0);
    }
    rows.update();
    unknown += wanted;
}

int ageBandIndex(const QString &age)
{
    const float years = std::round(entry::AgeInYears(age) * 100.0f) / 100.0f;
    return years < 0.15f ? 0 : years < 3.0f ? 1 : years < 8.0f ? 2 : 3;
}

QVector<dx::SelectedRow> selection(const std::shared_ptr<store::Database> &db, const QString &word,
                                   const QString &species, int filterNo)
{
    store::Recordset rows(db, dx::DiffSQL(word, species, filterNo));
    QVector<dx::SelectedRow> result;
    for (; !rows.eof(); rows.moveNext())
        result.append({rows.value(QStringLiteral("Expanded Name")).toString(),
                       rows.value(word + QStringLiteral(" Tally")).toLongLong()});
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kestrova differential generator"));
    parser.addHelpOption();
    const QStringList keys = {
        QStringLiteral("db"),         QStringLiteral("species"),      QStringLiteral("breed"),
        QStringLiteral("sex"),        QStringLiteral("age"),          QStringLiteral("clinical"),
        QStringLiteral("history"),    QStringLiteral("biochemistry"), QStringLiteral("haematology"),
        QStringLiteral("urinalysis"), QStringLiteral("filter"),       QStringLiteral("size")};
    for (const QString &key : keys)
        parser.addOption(QCommandLineOption(key, key, QStringLiteral("value")));
    parser.process(application);
    const auto value = [&](const char *key) { return parser.value(QString::fromLatin1(key)); };

    const QString species = value("species");
    if (species != u"Canine" && species != u"Feline")
        fail(QStringLiteral("--species must be Canine or Feline"));
    const int filterNo = value("filter").isEmpty() ? 9 : value("filter").toInt();
    if (filterNo < 1 || filterNo > 9)
        fail(QStringLiteral("--filter must be 1 to 9"));
    const int size = value("size").isEmpty() ? 10 : value("size").toInt();
    if (size < 2 || size > 100)
        fail(QStringLiteral("--size must be 2 to 100"));
    const QString age = value("age").isEmpty() ? QStringLiteral("3yrs 0mths 0wks") : value("age");

    try {
        auto db = store::Database::open(value("db"), kPassword);
        QSet<QString> unknown;
        {
            store::Transaction transaction(*db);
            writeWorkingRow(db, QStringLiteral("Clinical"), 3, 200,
                            splitFindings(value("clinical")), unknown);
            QStringList history = splitFindings(value("history"));
            const QStringList fields = db->fieldNames(QStringLiteral("History"));
            history << fields.value(8 + ageBandIndex(age));
            if (!value("sex").isEmpty())
                history << QStringLiteral("Sex ") + value("sex");
            writeWorkingRow(db, QStringLiteral("History"), 4, 195, history, unknown);
            for (const auto &[table, key] : {std::pair{"Biochemistry", "biochemistry"},
                                             std::pair{"Haematology", "haematology"},
                                             std::pair{"Urinanalysis", "urinalysis"}}) {
                const QString name = QString::fromLatin1(table);
                writeWorkingRow(db, name, 3, db->fieldNames(name).size() - 2,
                                splitFindings(value(key)), unknown);
            }
            store::Recordset hx(db, QStringLiteral("Select * FROM [History]"));
            hx.edit();
            hx.setValue(QStringLiteral("Species Feline"), species == u"Feline" ? 1 : 0);
            hx.setValue(QStringLiteral("Species Canine"), species == u"Canine" ? 1 : 0);
            QString breedNumber = QStringLiteral("0");
            store::Recordset breeds(db, species == u"Feline" ? QStringLiteral("Cat Breeds")
                                                             : QStringLiteral("Dog Breeds"));
            for (; !breeds.eof(); breeds.moveNext()) {
                if (breeds.value(QStringLiteral("Name")).toString() == value("breed"))
                    breedNumber = breeds.value(QStringLiteral("Number")).toString();
            }
            if (!value("breed").isEmpty() && breedNumber == u"0")
                unknown << QStringLiteral("breed: ") + value("breed");
            hx.setValue(QStringLiteral("Breed"), breedNumber);
            hx.update();
            transaction.commit();
        }
        if (!unknown.isEmpty()) {
            QStringList names(unknown.cbegin(), unknown.cend());
            names.sort();
            fail(QStringLiteral("unknown findings: ") + names.join(QStringLiteral("; ")));
        }

        const dx::RunCounters c = dx::TallyEngine(db).run();
        std::printf(
            "Datapoints: total %d, clinical %d, history %d, laboratory %d (biochemistry %d, "
            "haematology %d, urinalysis %d)\n",
            c.total, c.clin, c.hx, c.lab, c.bio, c.haem, c.urine);
        struct View {
            const char *word;
            const char *title;
            int denominator;
        };
        const View views[] = {{"Full", "Overall", c.total - 2},
                              {"Clin", "Clinical", c.clin},
                              {"Hx", "History", c.hx - 2},
                              {"Lab", "Laboratory", c.lab}};
        float deltas[4];
        for (int v = 0; v < 4; ++v) {
            const auto rows = selection(db, QString::fromLatin1(views[v].word), species, filterNo);
            const dx::FilledView filled =
                dx::FillDiffList(rows, std::min<int>(size, int(rows.size())), views[v].denominator);
            deltas[v] = dx::resolutionPercent(filled.tokenText);
            std::printf("\n%s differential (resolution %s%%):\n", views[v].title,
                        qPrintable(dx::numberText(deltas[v])));
            for (int i = 0; i < filled.lines.size(); ++i)
                std::printf("%-60s %s\n", qPrintable(filled.lines.at(i)),
                            i < filled.scores.size()
                                ? qPrintable(dx::numberText(filled.scores.at(i)))
                                : "");
        }
        std::printf("\n%s\n",
                    qPrintable(dx::InputAnalysis(deltas[0], deltas[2], deltas[1], deltas[3], c.hx,
                                                 c.clin, c.urine, c.bio, c.haem)
                                   .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    } catch (const store::DbError &error) {
        fail(error.text());
    }
    return 0;
}
