#include "platform/CaptureChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace moye {
namespace {

constexpr char kCaptureLine[] = "capture\n";
constexpr char kConfirmLine[] = "ok\n";

// The process at the other end runs as this user. Elsewhere the pipe's access list,
// which admits this user only, stands for it.
bool peerIsThisUser(const QLocalSocket& socket) {
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                   &length) != 0)
        return false;
    return credentials.uid == geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    return getpeereid(int(socket.socketDescriptor()), &uid, &gid) == 0 && uid == geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

}  // namespace

CaptureChannel::CaptureChannel(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &CaptureChannel::answer);
}

CaptureChannel::~CaptureChannel() = default;

QString CaptureChannel::defaultName() {
    // A folder only this user can enter (Qt checks its owner and mode).
    return nameIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

QString CaptureChannel::nameIn(const QString& runtime) {
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("moye_ocr.capture"));
        // A name shared by the users of the machine would let one user's program take the
        // other's; the user id keeps it apart (the peer check refuses strangers anyway).
#ifdef Q_OS_UNIX
    return QStringLiteral("moye_ocr.capture-") + QString::number(geteuid());
#else
    return QStringLiteral("moye_ocr.capture-") + qEnvironmentVariable("USERNAME");
#endif
}

bool CaptureChannel::listen() {
    // Held by an instance still running: that one keeps answering. Taking its name would
    // leave it unreachable for good once this one ends and removes the socket (and Qt's
    // listen with access options replaces a socket file that is in use).
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
    }
    if (server_->listen(name_))
        return true;
    // Left by an instance that has ended: taken over.
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

void CaptureChannel::request() {
    QTimer::singleShot(0, this, &CaptureChannel::captureRequested);
}

void CaptureChannel::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        QTimer::singleShot(5000, socket, &QLocalSocket::abort);  // a client that says nothing
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(64);
            if (line != kCaptureLine)
                return socket->abort();
            socket->write(kConfirmLine);
            socket->disconnectFromServer();
            request();
        });
    }
}

bool CaptureChannel::askToCapture(const QString& name, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs) || !peerIsThisUser(socket))
        return false;
    socket.write(kCaptureLine);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readLine(64) == kConfirmLine;
}

}  // namespace moye
