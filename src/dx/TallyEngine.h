#pragma once

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace store
{
class Database;
}

namespace dx
{

// The run counters: datapoints (item fields holding 1 in a working row) per
// table and domain, 16-bit as the generator keeps them.
struct RunCounters {
    qint16 total = 0;
    qint16 lab = 0;
    qint16 hx = 0;
    qint16 clin = 0;
    qint16 urine = 0;
    qint16 haem = 0;
    qint16 bio = 0;
};

// One row of "Disease Tally" as a run left it: what the selections read.
struct TallyRow {
    qint64 rowid = 0;
    QString disease;
    QString expandedName;
    QVariant speciesCanine;
    QVariant speciesFeline;
    QVariant filter;
    std::optional<qint64> full, lab, hx, clin; // empty stays empty
};

// What a run tells the window while it works.
struct RunObserver {
    std::function<void(const QString &)> info; // the status caption
    std::function<void(int)> progress;         // 0 to 100 within the current pass
};

// Scores every disease against the working rows. Each domain table's disease
// rows are read once into one bit set per disease (they change only when the
// database is rebuilt); a run reads the working rows, intersects, and writes
// the four tally columns of "Disease Tally" in one transaction. The result is
// the same as walking every row for every datapoint.
class TallyEngine
{
public:
    explicit TallyEngine(std::shared_ptr<store::Database> db);
    ~TallyEngine();

    // One run over the working rows as the data screens left them: the
    // tallies are computed and written under one write lock, so runs of two
    // workstations never mix their points. `rows`, when given, receives
    // "Disease Tally" as the run left it.
    RunCounters run(const RunObserver &observer = {}, QVector<TallyRow> *rows = nullptr);

    // The scanned ranges: every item a screen shows. `endBound` is one past
    // the last position; 0 means the table's field count less one (the
    // laboratory tables end in a field that is no item).
    struct Pass {
        QString table;
        QString info;
        int first;
        int endBound;
        QString tallyColumn;
    };
    static const QVector<Pass> &passes();

    // The disease rows of one database file as bit sets (shared per process).
    struct Cache;

private:
    void loadCache();

    std::shared_ptr<store::Database> m_db;
    std::shared_ptr<Cache> m_cache;
};

} // namespace dx
