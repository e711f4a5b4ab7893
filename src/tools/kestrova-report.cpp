// kestrova-report: a case report or a disease profile written as PDF without
// a window, for archiving, e-mail and batch printing.
//
//   kestrova-report [--db FILE] --case N --pdf FILE [--paper A4|Letter]
//   kestrova-report [--db FILE] --profile NAME --pdf FILE [--paper A4|Letter]
//
// The documents are the ones the preview windows show. The case report's
// charts are drawn from the case's stored differential, as a review draws
// them (the generator's chart pictures belong to whichever case was graphed
// last on this machine). The database is only read: the profile is not
// stored in the "Profile" table as the viewer stores it.
//
// Without --db the database the program uses is read (the DBFPath setting,
// else the per-user data folder). Without --paper the page is A4, or US
// Letter where the locale measures in inches.
//
// Exit status: 0 the file was written; 1 the database cannot be opened or the
// file cannot be written; 2 a wrong command line, an unknown case or disease,
// or a case without a stored differential.
#include "CaseReport.h"
#include "Paths.h"
#include "ProfileData.h"
#include "ProfileReport.h"
#include "ReportPreview.h"
#include "Settings.h"
#include "SharedValues.h"

#include "Database.h"
#include "DbError.h"
#include "SqlDialect.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

namespace
{

struct Failure {
    int status;
    QString message;
};

QString configuredDatabase()
{
    QString folder =
        app::settings::read(QStringLiteral("Paths"), QStringLiteral("DBFPath"), QString());
    if (folder.isEmpty())
        folder = app::defaultDbfPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + app::kDatabaseFileName;
}

std::shared_ptr<store::Database> openDatabase(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw Failure{1, QStringLiteral("the database '%1' does not exist").arg(path)};
    try {
        return store::Database::open(path, app::kDatabasePassword);
    } catch (const store::DbError &error) {
        throw Failure{
            1, QStringLiteral("the database '%1' cannot be opened: %2").arg(path, error.text())};
    }
}

report::Report caseDocument(const std::shared_ptr<store::Database> &db, const QString &caseText)
{
    bool number = false;
    const qint64 caseNo = caseText.trimmed().toLongLong(&number);
    if (!number)
        throw Failure{2, QStringLiteral("--case takes a case number, not '%1'").arg(caseText)};
    try {
        const report::CaseReportData data = report::readCaseReport(db, caseNo);
        return report::caseReport(db, caseNo, report::drawChartPictures(data));
    } catch (const store::DbError &error) {
        if (error.number() == store::err::NoCurrentRow)
            throw Failure{
                2, QStringLiteral("there is no case %1 in '%2'").arg(caseNo).arg(db->path())};
        if (error.number() == 94)
            throw Failure{2, QStringLiteral("case %1 has no stored differential: generate the "
                                            "differential for it in Kestrova first")
                                 .arg(caseNo)};
        throw Failure{1, error.text()};
    }
}

report::Report profileDocument(const std::shared_ptr<store::Database> &db, const QString &name)
{
    try {
        const QStringList listed = profile::diseaseNames(
            db, QStringLiteral("SELECT * FROM [Disease Tally] WHERE [Expanded Name]=") +
                    store::quoted(name.trimmed()) +
                    QStringLiteral(" AND [Expanded Name] <>'AAUnknown'"));
        if (listed.isEmpty()) {
            QString message =
                QStringLiteral("there is no disease named '%1' in the knowledge base").arg(name);
            const QStringList near = profile::diseaseNames(db, profile::containingSql(name));
            if (!near.isEmpty())
                message += QStringLiteral("; names containing it: ") +
                           near.mid(0, 8).join(QStringLiteral("; "));
            throw Failure{2, message};
        }
        return profile::profileReport(profile::buildProfile(db, name), report::readPractice(db));
    } catch (const store::DbError &error) {
        throw Failure{1, error.text()};
    }
}

int run(const QCommandLineParser &parser)
{
    const bool wantCase = parser.isSet(QStringLiteral("case"));
    const bool wantProfile = parser.isSet(QStringLiteral("profile"));
    if (wantCase == wantProfile)
        throw Failure{2, QStringLiteral("give either --case N or --profile NAME")};
    const QString pdf = parser.value(QStringLiteral("pdf"));
    if (pdf.isEmpty())
        throw Failure{2, QStringLiteral("give the file to write with --pdf FILE")};
    QPageLayout layout = report::defaultPageLayout();
    if (parser.isSet(QStringLiteral("paper"))) {
        const QString paper = parser.value(QStringLiteral("paper")).toLower();
        if (paper == u"a4")
            layout = report::pageLayoutFor(QPageSize::A4);
        else if (paper == u"letter")
            layout = report::pageLayoutFor(QPageSize::Letter);
        else
            throw Failure{2, QStringLiteral("--paper is A4 or Letter")};
    }

    const QString path = parser.isSet(QStringLiteral("db")) ? parser.value(QStringLiteral("db"))
                                                            : configuredDatabase();
    const std::shared_ptr<store::Database> db = openDatabase(path);
    const report::Report document =
        wantCase ? caseDocument(db, parser.value(QStringLiteral("case")))
                 : profileDocument(db, parser.value(QStringLiteral("profile")));
    const QString failure = report::writePdf(document, pdf, layout);
    if (!failure.isEmpty())
        throw Failure{1, failure};
    return 0;
}

bool platformGiven(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // No window is shown: the program runs on a machine without a display.
    if (!platformGiven(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setOrganizationName(QString());
    QApplication::setApplicationVersion(app::versionText());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a case report or a disease profile as a PDF file."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("db"), QStringLiteral("The case database (default: the program's)."),
         QStringLiteral("FILE")},
        {QStringLiteral("case"), QStringLiteral("The case whose report is written."),
         QStringLiteral("N")},
        {QStringLiteral("profile"), QStringLiteral("The disease whose profile is written."),
         QStringLiteral("NAME")},
        {QStringLiteral("pdf"), QStringLiteral("The PDF file to write."), QStringLiteral("FILE")},
        {QStringLiteral("paper"), QStringLiteral("A4 or Letter."), QStringLiteral("SIZE")},
    });
    if (!parser.parse(QApplication::arguments())) {
        std::fprintf(stderr, "kestrova-report: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kestrova-report: unexpected argument '%s'\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 2;
    }
    try {
        return run(parser);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "kestrova-report: %s\n", qPrintable(failure.message));
        return failure.status;
    }
}
