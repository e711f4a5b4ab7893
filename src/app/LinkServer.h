#pragma once

#include <QObject>
#include <QPointer>

class QLineEdit;
class QLocalServer;

namespace app
{

// The partner program delivers its text (a case number, or its own record
// number for a new case) by connecting to this local socket and sending one
// line of UTF-8 text ending in a line feed. The text replaces the text of
// the hidden field that waits for it, exactly as if it had been typed there.
class LinkServer : public QObject
{
    Q_OBJECT
public:
    // "kestrova-<user>-<12 hex digits of the database path's SHA-1>".
    static QString serverName(const QString &databaseFilePath);

    explicit LinkServer(const QString &databaseFilePath, QObject *parent = nullptr);
    bool listening() const;

    // The field that takes the next delivered text; a text that arrives
    // before a field waits is kept for it.
    static void setReceiver(QLineEdit *field);

private:
    void deliver(const QString &text);

    QLocalServer *m_server;
};

} // namespace app
