#pragma once

#include "Startup.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QListWidget;

namespace store
{
class Database;
class Recordset;
} // namespace store

// The program's home window: the case list and the selected case. It lives
// for the whole run.
class frmMain : public QMainWindow, public app::MainWindowPort
{
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // app::MainWindowPort
    void connectData(const QString &databasePath, const QString &connectText) override;
    void setRecentCaption(int entry, const QString &caption) override;
    void loadList() override;
    void setClientDetails(const QString &text) override;

    QString recentCaption(int entry) const;
    QString clientDetails() const;
    QStringList caseLines() const;

public slots:
    void Hidden1(); // a new case at once (partner request)
    void Hidden2(); // the partner's case, selected

private:
    void FillCaseList();
    void ShowCaseCount();

    QListWidget *m_clientListing;
    QLabel *m_itemsFound;
    QLabel *m_clientDetails;
    QAction *m_recentCli[10];
    std::shared_ptr<store::Database> m_db;
    std::unique_ptr<store::Recordset> m_data1;
    std::unique_ptr<store::Recordset> m_data2;
};
