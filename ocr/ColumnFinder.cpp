/*
 * Turns a recognition reply with word positions into column markers. markersFromReply() reads the
 * boxes, gets the rows of the columns from them, counts the dark pixels in that band and passes
 * boxes, width and counts on to place the markers. A missing word list (nullopt) and an empty
 * result stay apart, so a caller can tell a refusal from a page without columns.
 */
#include "ocr/ColumnFinder.h"

#include "vertical/ColumnDetection.h"
#include "vertical/DetectedColumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// A location's number, given as a number or as a numeric string.
int coordinate(const QJsonValue& v) {
    // A missing or unreadable number becomes 0, so a location without a width gives a box of width
    // 0.
    if (v.isString())
        return v.toString().toInt();
    return v.toInt();
}

}  // namespace

ModeBoxes columnFinderModes() {
    ModeBoxes boxes;
    boxes.verticalPage = true;
    boxes.wholePage = true;
    return boxes;
}

std::optional<QList<QRect>> wordBoxes(const QString& reply) {
    const QJsonValue result =
        QJsonDocument::fromJson(reply.toUtf8()).object().value(u"words_result"_s);
    if (!result.isArray())
        return std::nullopt;
    // An empty words_result gives an empty list, not nullopt: the service answered but found no
    // words.
    QList<QRect> boxes;
    for (const QJsonValue& entry : result.toArray()) {
        const QJsonObject location = entry.toObject().value(u"location"_s).toObject();
        if (location.isEmpty())
            continue;  // a word without its place tells nothing of the columns
        boxes << QRect(coordinate(location.value(u"left"_s)), coordinate(location.value(u"top"_s)),
                       coordinate(location.value(u"width"_s)),
                       coordinate(location.value(u"height"_s)));
    }
    return boxes;
}

std::optional<QList<qint32>> markersFromReply(const QString& reply, const QImage& picture) {
    const std::optional<QList<QRect>> boxes = wordBoxes(reply);
    if (!boxes)
        return std::nullopt;
    // Ink counted in the columns' rows only: a title above them is no missed column.
    const auto [top, bottom] = columnRows(*boxes);
    QList<int> ink;
    // The bottom row is exclusive: rows 40 to 100 are a band 60 high. Without such a band the
    // counts stay empty.
    if (bottom > top)
        ink = darkPixelCounts(picture.copy(0, top, picture.width(), bottom - top),
                              DefaultColumnThreshold);
    return markersBetweenColumns(*boxes, picture.width(), ink);
}

QString noColumnsFound() {
    return u"按识别列打标线不成功，图片中没有识别到竖排的文字列，请手工设置标线或者改用竖排整体识别。"_s;
}

int typicalInterval(const QList<qint32>& markers) {
    if (markers.size() < 2)
        return 0;
    QList<int> widths;
    for (qsizetype i = 1; i < markers.size(); ++i)
        widths << markers[i] - markers[i - 1];
    std::sort(widths.begin(), widths.end());
    // Markers 0, 30, 62 and 160 give widths 30, 32 and 98, so 32; one wide column does not pull it
    // up as it would an average. For an even number of widths this is the upper of the middle two.
    return widths[widths.size() / 2];
}

}  // namespace moye
