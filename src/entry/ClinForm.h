#pragma once

#include "DataScreen.h"

// The clinical examination screen: 198 findings on 14 tabs.
class ClinForm : public DataScreen
{
    Q_OBJECT
public:
    // Throws store::DbError when the Clinical table cannot serve the screen.
    ClinForm(std::shared_ptr<store::Database> db, CaseHost &host, const QString &storedSummary,
             QWidget *parent = nullptr);
    void Done() override;
};

// The history screen: 188 findings on 15 tabs, the age band set from the case.
class HxForm : public DataScreen
{
    Q_OBJECT
public:
    HxForm(std::shared_ptr<store::Database> db, CaseHost &host, const QString &storedSummary,
           QWidget *parent = nullptr);
    void Done() override;
    void AgeGroup();
};

// The laboratory screen: biochemistry, haematology and urinalysis on five tabs.
class Laboratory : public DataScreen
{
    Q_OBJECT
public:
    struct Summaries {
        QString biochemistry, haematology, urinalysis;
    };
    Laboratory(std::shared_ptr<store::Database> db, CaseHost &host, const Summaries &stored,
               QWidget *parent = nullptr);
    void Done() override;

private:
    int m_fieldCount[3] = {};
};
