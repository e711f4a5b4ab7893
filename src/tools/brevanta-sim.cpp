// brevanta-sim: plays the partner practice program, for tests and for anyone
// integrating a practice system.
//
//   brevanta-sim --mode N|R|E [--case N] [--recno N] [--surname S] [--animal A]
//                [--species Canine|Feline] [--breed B] [--sex S] [--age TEXT] [--program PATH]
//       writes the shared link database's row for the mode, starts the partner
//       edition of the program, waits for it to end and prints the fields it
//       wrote back as JSON.
//   brevanta-sim --mode link --deliver CASENO [--program PATH]
//   brevanta-sim --mode new --deliver RECNO [--program PATH]
//       sets the link state (2: the program waits for a case number; 1: it opens
//       a new case at once), starts the program, delivers the text over the
//       program's local socket, waits for it to end and prints the outcome.
//
// It uses the same per-user settings and folders as the program.
#include "LinkServer.h"
#include "Paths.h"
#include "Settings.h"

#include "Clients.h"
#include "Database.h"
#include "DbError.h"
#include "PartnerLink.h"
#include "Recordset.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <cstdio>

namespace
{

QJsonValue jsonOf(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODate);
    return QJsonValue::fromVariant(value);
}

QString databasePath()
{
    const QString folder = app::settings::read(QStringLiteral("Paths"), QStringLiteral("DBFPath"),
                                               app::defaultDbfPath());
    return folder + QStringLiteral("Kestrova.mdb");
}

// Sends one line to the running program, trying until it listens.
bool deliver(const QString &text, int seconds)
{
    const QString name = app::LinkServer::serverName(databasePath());
    for (int attempt = 0; attempt < seconds * 10; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(100)) {
            socket.write(text.toUtf8() + '\n');
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "brevanta-sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    QCoreApplication::setOrganizationName(QString());
    QCommandLineParser parser;
    parser.addHelpOption();
    for (const char *option : {"mode", "case", "recno", "surname", "animal", "species", "breed",
                               "sex", "age", "program", "deliver", "timeout"})
        parser.addOption(
            {QString::fromLatin1(option), QString::fromLatin1(option), QStringLiteral("value")});
    parser.process(application);
    const auto value = [&](const char *key, const QString &fallback = {}) {
        const QString v = parser.value(QString::fromLatin1(key));
        return v.isEmpty() ? fallback : v;
    };
    const QString mode = value("mode");
    const int timeout = value("timeout", QStringLiteral("600")).toInt();
    const bool partner = mode == u"N" || mode == u"R" || mode == u"E";
    if (!partner && mode != u"link" && mode != u"new")
        return fail(QStringLiteral("--mode must be N, R, E, link or new"));

    const QString bin = QCoreApplication::applicationDirPath();
    const QString program = value("program", bin + (partner ? QStringLiteral("/kestrova-brevanta")
                                                            : QStringLiteral("/kestrova")));
    const QString sharedPath = store::partner::sharedDatabasePath(app::windowsDirectoryPath());
    try {
        if (partner) {
            QFile::remove(sharedPath);
            store::partner::createSharedDatabase(
                sharedPath,
                {{QStringLiteral("Mode"), mode},
                 {QStringLiteral("CaseNo"), value("case", QStringLiteral("0")).toLongLong()},
                 {QStringLiteral("LinkedRecNo"),
                  value("recno", QStringLiteral("9001")).toLongLong()},
                 {QStringLiteral("Surname"), value("surname", QStringLiteral("Partridge"))},
                 {QStringLiteral("Initials"), QStringLiteral("A")},
                 {QStringLiteral("Title"), QStringLiteral("Ms")},
                 {QStringLiteral("Street"), QStringLiteral("2 Orchard Row")},
                 {QStringLiteral("TownSub"), QStringLiteral("Eastfield")},
                 {QStringLiteral("City"), QStringLiteral("Norbridge")},
                 {QStringLiteral("COUNTYSTAT"), QStringLiteral("Midshire")},
                 {QStringLiteral("POSTZIP"), QStringLiteral("NB2 4RT")},
                 {QStringLiteral("AnimalName"), value("animal", QStringLiteral("Pip"))},
                 {QStringLiteral("BREED"), value("breed", QStringLiteral("Beagle"))},
                 {QStringLiteral("SPECIES"), value("species", QStringLiteral("Canine"))},
                 {QStringLiteral("Age"), value("age", QStringLiteral("5yrs 0mths 0wks"))},
                 {QStringLiteral("SEX"), value("sex", QStringLiteral("Female/N"))},
                 {QStringLiteral("TELEPHONE"), QStringLiteral("01632 960999")}});
        } else {
            app::settings::write(QStringLiteral("LinkData"), QStringLiteral("Linked"),
                                 mode == u"link" ? QStringLiteral("2") : QStringLiteral("1"));
        }
    } catch (const store::DbError &error) {
        return fail(error.text());
    }

    QProcess kestrova;
    kestrova.setProcessChannelMode(QProcess::ForwardedChannels);
    kestrova.start(program, {});
    if (!kestrova.waitForStarted(10000))
        return fail(QStringLiteral("could not start %1").arg(program));
    if (!partner && !value("deliver").isEmpty() && !deliver(value("deliver"), 30))
        return fail(QStringLiteral("the program did not open its link socket"));
    if (!kestrova.waitForFinished(timeout * 1000)) {
        kestrova.kill();
        return fail(QStringLiteral("the program did not end within %1 seconds").arg(timeout));
    }

    QJsonObject out{{"exit", kestrova.exitCode()}};
    try {
        if (partner) {
            store::Recordset row(store::Database::open(sharedPath, store::partner::kPassword),
                                 QStringLiteral("Clients"));
            QJsonObject fields;
            for (const QString &field : store::partner::writeBackFields())
                fields.insert(field, jsonOf(row.value(field)));
            out.insert(QStringLiteral("written_back"), fields);
        } else {
            out.insert(QStringLiteral("Linked"),
                       app::settings::read(QStringLiteral("LinkData"), QStringLiteral("Linked"),
                                           QStringLiteral("0")));
            store::Recordset last(
                store::Database::open(databasePath(), QStringLiteral("dor3317tamik")),
                QStringLiteral("SELECT * FROM [Clients] ORDER BY rowid DESC"));
            if (!last.eof())
                out.insert(QStringLiteral("last_case"),
                           QJsonObject{
                               {"CaseNo", jsonOf(last.value(QStringLiteral("CaseNo")))},
                               {"LinkedRecNo", jsonOf(last.value(QStringLiteral("LinkedRecNo")))}});
        }
    } catch (const store::DbError &error) {
        return fail(error.text());
    }
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Indented).constData());
    return 0;
}
