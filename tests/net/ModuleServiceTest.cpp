#include "net/ModuleService.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

QJsonObject replyObject(const ServiceReply& reply) {
    return QJsonDocument::fromJson(reply.body).object();
}

const QUrl TokenUrl(u"local://ocr/oauth/2.0/token?grant_type=client_credentials"_s);

TEST(ModuleService, TheEngineModuleAnswersOnceOpened) {
    ModuleService service(QStringLiteral(MOYE_ENGINE_MODULE), "moye_create_local_service");
    service.preload();
    const ServiceReply reply = service.handle("POST", TokenUrl, {});
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(replyObject(reply).value(u"access_token"_s).toString().endsWith(u".local"_s));
    EXPECT_NE(service.open(), nullptr);
}

// A module that cannot serve refuses each request with a message naming the file, and
// is tried again by the next request.
TEST(ModuleService, AnUnusableModuleIsARefusalNamingTheFile) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"libmissing.so"_s);
    const QString notAModule = dir.filePath(u"libtext.so"_s);
    QFile text(notAModule);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();

    const struct {
        QString path;
        QByteArray entry;
        QString message;
    } cases[] = {
        {missing, "moye_create_local_service", u"找不到识别模块文件："_s + missing},
        {notAModule, "moye_create_local_service", u"识别模块无法加载："_s + notAModule},
        {QStringLiteral(MOYE_ENGINE_MODULE), "no_such_entry",
         u"识别模块无效："_s + QStringLiteral(MOYE_ENGINE_MODULE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ModuleService service(c.path, c.entry);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QJsonObject refusal = replyObject(service.handle("POST", TokenUrl, {}));
            EXPECT_EQ(refusal.value(u"error_code"_s).toInt(), 216630);
            EXPECT_TRUE(refusal.value(u"error_msg"_s).toString().startsWith(c.message))
                << refusal.value(u"error_msg"_s).toString().toStdString();
        }
    }
}

// A module cut short by a failed copy maps without complaint and kills the process at
// the first missing page; one changed in place no longer matches the build's checksum.
// Both are refused by name before they are opened.
TEST(ModuleService, ADamagedModuleIsRefusedBeforeItIsOpened) {
    QFile built(QStringLiteral(MOYE_ENGINE_MODULE));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QByteArray whole = built.readAll();
    ASSERT_GT(whole.size(), 4096);
    QFile sum(QStringLiteral(MOYE_ENGINE_MODULE) + u".sha256"_s);
    ASSERT_TRUE(sum.open(QIODevice::ReadOnly)) << "the build records the module's checksum";
    const QByteArray recorded = sum.readAll();

    QByteArray flipped = whole;
    flipped[flipped.size() / 2] = char(~flipped[flipped.size() / 2]);
    const struct {
        const char* name;
        QByteArray bytes;
        bool withSum;
        QString why;
    } cases[] = {
        {"cut in its code", whole.left(whole.size() / 2), false, u"被截断"_s},
        {"cut just short", whole.chopped(1), false, u"被截断"_s},
        {"a byte changed", flipped, true, u"校验和"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"libmoye_engine.so"_s);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        if (c.withSum) {
            QFile copy(path + u".sha256"_s);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(recorded);
        }
        ModuleService service(path, "moye_create_local_service");
        const QJsonObject refusal = replyObject(service.handle("POST", TokenUrl, {}));
        EXPECT_EQ(refusal.value(u"error_code"_s).toInt(), 216630);
        const QString message = refusal.value(u"error_msg"_s).toString();
        EXPECT_TRUE(message.startsWith(u"识别模块已损坏，未加载："_s + path))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.why)) << message.toStdString();
        EXPECT_EQ(service.open(), nullptr);
    }
}

}  // namespace
}  // namespace moye
