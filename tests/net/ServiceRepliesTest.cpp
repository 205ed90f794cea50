#include "net/ServiceReplies.h"

#include <gtest/gtest.h>
#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(ServiceReplies, OnlyAJsonObjectIsTheServicesReply) {
    const QList<std::pair<QString, bool>> cases = {
        {uR"({"words_result":[{"words":"字"}],"log_id":1})"_s, true},
        {u" {\"error_code\":17,\"error_msg\":\"limit\"}\r\n"_s, true},
        {u"<html><body>access_token=24.abc</body></html>"_s, false},
        {u"<!DOCTYPE html><html>{\"words\":\"x\"}</html>"_s, false},
        {uR"({"words_result":[{"words":"unterminated"}])"_s, false},  // cut short
        {uR"(["not","an","object"])"_s, false},
        {QString(), false},
    };
    for (const auto& [reply, json] : cases)
        EXPECT_EQ(isJsonObjectReply(reply), json) << reply.toStdString();
}

TEST(ServiceReplies, ErrorCodesAndAServiceThatCannotRun) {
    EXPECT_EQ(replyErrorCode(uR"({"error_code":"111","error_msg":"token expired"})"_s), 111);
    EXPECT_EQ(replyErrorCode(uR"({"error_code":17})"_s), 17);
    EXPECT_EQ(replyErrorCode(uR"({"words_result":[]})"_s), std::nullopt);

    const QString missing = uR"({"error_code":216630,"error_msg":"找不到识别模块文件：/x.so"})"_s;
    EXPECT_EQ(serviceCannotRunMessage(missing), u"找不到识别模块文件：/x.so"_s);
    EXPECT_EQ(serviceCannotRunMessage(uR"({"error_code":18,"error_msg":"qps"})"_s), std::nullopt);
    EXPECT_EQ(serviceCannotRunMessage(uR"({"words_result":[]})"_s), std::nullopt);
}

}  // namespace
}  // namespace moye
