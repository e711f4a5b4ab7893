// kestrova-kbuild SOURCE_FOLDER OUTPUT_FILE
// Builds the shipped case database from the knowledge base source. Every
// problem in the source is reported as file:line: reason, and nothing is
// written when there is one.
#include "DbError.h"
#include "KbSource.h"
#include "KbWriter.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: kestrova-kbuild SOURCE_FOLDER OUTPUT_FILE\n", stderr);
        return 2;
    }
    QVector<kb::Problem> problems;
    const kb::KnowledgeBase base = kb::load(args.at(1), problems);
    for (const kb::Problem &problem : problems)
        std::fprintf(stderr, "%s\n", qPrintable(problem.text()));
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "kestrova-kbuild: %lld problem(s); nothing written\n",
                     static_cast<long long>(problems.size()));
        return 1;
    }
    try {
        kb::writeDatabase(base, args.at(2));
    } catch (const store::DbError &error) {
        std::fprintf(stderr, "kestrova-kbuild: %s\n", qPrintable(error.text()));
        return 1;
    }
    std::printf("kestrova-kbuild: %lld diseases, %lld dog and %lld cat breeds, %lld example "
                "cases -> %s\n",
                static_cast<long long>(base.diseases.size()),
                static_cast<long long>(base.dogs.size()), static_cast<long long>(base.cats.size()),
                static_cast<long long>(base.examples.size()), qPrintable(args.at(2)));
    return 0;
}
