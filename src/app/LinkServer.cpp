#include "LinkServer.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>

namespace app
{

namespace
{

QPointer<QLineEdit> &receiver()
{
    static QPointer<QLineEdit> field;
    return field;
}

QString &pending()
{
    static QString text;
    return text;
}

} // namespace

QString LinkServer::serverName(const QString &databaseFilePath)
{
    const QByteArray hash =
        QCryptographicHash::hash(databaseFilePath.toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    QString user = qEnvironmentVariable("USER", QStringLiteral("user"));
    return QStringLiteral("kestrova-%1-%2").arg(user, QString::fromLatin1(hash));
}

LinkServer::LinkServer(const QString &databaseFilePath, QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    const QString name = serverName(databaseFilePath);
    QLocalServer::removeServer(name); // a socket file left by a program that did not end cleanly
    m_server->listen(name);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine())
                    deliver(QString::fromUtf8(socket->readLine()).trimmed());
            });
        }
    });
}

bool LinkServer::listening() const
{
    return m_server->isListening();
}

void LinkServer::deliver(const QString &text)
{
    if (receiver())
        receiver()->setText(text);
    else
        pending() = text;
}

void LinkServer::setReceiver(QLineEdit *field)
{
    receiver() = field;
    if (field && !pending().isEmpty()) {
        field->setText(pending());
        pending().clear();
    }
}

} // namespace app
