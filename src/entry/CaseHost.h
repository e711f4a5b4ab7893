#pragma once

#include <QString>

// What the case windows ask of the main window when a case changes.
class CaseHost
{
public:
    virtual ~CaseHost() = default;
    virtual void setClientDetails(const QString &text) = 0;
    virtual void pushRecentCase(const QString &caption) = 0;
    virtual void loadList() = 0;
    virtual void caseReloader() = 0;
};
