// The Qt and standard headers most of the program's sources include, compiled once for
// all its libraries. No widgets here: the logic libraries never see them.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QUrl>
