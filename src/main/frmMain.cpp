#include "frmMain.h"

#include "Paths.h"
#include "Prompter.h"
#include "SharedValues.h"

#include "Database.h"
#include "DbError.h"
#include "Recordset.h"
#include "SqlDialect.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    const app::SharedValues &s = app::shared();
    setWindowTitle(app::kProductName + u' ' + app::versionText() + u' ' + s.editionCode);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    for (int i = 0; i < 10; ++i) {
        m_recentCli[i] = file->addAction(QStringLiteral("?"));
        m_recentCli[i]->setObjectName(QStringLiteral("RecentCli%1").arg(i + 1));
    }
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("E&xit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    auto *label1 = new QLabel(QStringLiteral("Cases on record:"), central);
    label1->setObjectName(QStringLiteral("Label1"));
    m_itemsFound = new QLabel(central);
    m_itemsFound->setObjectName(QStringLiteral("ItemsFound"));
    m_clientListing = new QListWidget(central);
    m_clientListing->setObjectName(QStringLiteral("ClientListing"));
    m_clientListing->setSortingEnabled(true);
    m_clientDetails = new QLabel(central);
    m_clientDetails->setObjectName(QStringLiteral("ClientDetails"));
    m_clientDetails->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_clientDetails->setWordWrap(true);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(m_itemsFound, 0, 1);
    grid->addWidget(m_clientListing, 1, 0, 1, 2);
    grid->addWidget(m_clientDetails, 0, 2, 2, 1);
    grid->setColumnStretch(2, 1);
    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    resize(900, 600);
    app::CentreForm(this);
}

frmMain::~frmMain() = default;

void frmMain::connectData(const QString &databasePath, const QString &connectText)
{
    m_db = store::Database::shared(databasePath, app::passwordFromConnectText(connectText));
    m_data1 = std::make_unique<store::Recordset>(m_db, QStringLiteral("Clients"));
    m_data2 = std::make_unique<store::Recordset>(m_db, QStringLiteral("Clients"));
}

void frmMain::setRecentCaption(int entry, const QString &caption)
{
    m_recentCli[entry - 1]->setText(caption);
}

QString frmMain::recentCaption(int entry) const
{
    return m_recentCli[entry - 1]->text();
}

void frmMain::setClientDetails(const QString &text)
{
    m_clientDetails->setText(text);
}

QString frmMain::clientDetails() const
{
    return m_clientDetails->text();
}

QStringList frmMain::caseLines() const
{
    QStringList lines;
    for (int i = 0; i < m_clientListing->count(); ++i)
        lines << m_clientListing->item(i)->text();
    return lines;
}

void frmMain::loadList()
{
    m_data1 = std::make_unique<store::Recordset>(m_db, QStringLiteral("SELECT * FROM [Clients]"));
    FillCaseList();
}

void frmMain::FillCaseList()
{
    m_clientListing->clear();
    for (; !m_data1->eof(); m_data1->moveNext()) {
        const auto text = [this](const char *field) {
            return m_data1->value(QString::fromLatin1(field)).toString();
        };
        m_clientListing->addItem(text("SURNAME") + QStringLiteral(", ") + text("ANIMALNAME") +
                                 QStringLiteral(", Case: ") + text("CaseNo") +
                                 QStringLiteral(", ") + text("BREED"));
        ShowCaseCount();
    }
}

void frmMain::ShowCaseCount()
{
    m_itemsFound->setText(store::withLeadingBlank(m_clientListing->count()));
}

void frmMain::Hidden1()
{
    statusBar()->showMessage(QStringLiteral("New case: not yet available in this version."));
}

void frmMain::Hidden2()
{
    statusBar()->showMessage(QStringLiteral("Case ") + app::shared().currentCaseNo);
}
