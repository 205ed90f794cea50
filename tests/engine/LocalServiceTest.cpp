/*
 * Feeds generated pages to a LocalOcrService in-process and checks the JSON it answers with. Pages
 * come from the TestPages helpers or are painted here; formBody turns a picture into a request,
 * ask passes it to handle() under a local: URL and parses the reply, and joinedWords flattens the
 * entries into lines to compare. The tests share one service through the fixture, except the one
 * on simultaneous requests, which builds its own. Some leave this path: one drives the PaddleOcr
 * reader directly, another goes through HttpClient. Readings are held to an error-rate ceiling or
 * to exact text, depending on the page.
 */
#include "engine/LocalOcrService.h"
#include "engine/PaddleOcr.h"
#include "engine/TestPages.h"
#include "net/HttpClient.h"
#include "net/LocalNetworkAccess.h"
#include "ocr/Recognition.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <QTransform>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// The request body the client sends.
QByteArray formBody(const QImage& image, const QByteArray& language = "CHN_ENG") {
    // The same helper the client uses builds the body, so the tests follow any change in its form.
    // The language codes are plain ASCII, which fromLatin1 carries over unchanged.
    return recognitionBody(image, QString::fromLatin1(language));
}

// The operation becomes the last segment of the URL path, so "general" and "general_basic" differ
// only there. A body that is not a JSON object parses to an empty one, whose missing keys read as
// empty strings, zeros and empty arrays.
QJsonObject ask(LocalOcrService& service, const QString& operation, const QByteArray& body) {
    const ServiceReply reply =
        service.handle("POST", QUrl(u"local:/rest/2.0/ocr/v1/"_s + operation), body);
    // Refusals are also expected to come with status 200: what went wrong stands in the JSON, not
    // in the status. EXPECT and not ASSERT, since gtest's fatal assertions can't be used in a
    // function that returns a value.
    EXPECT_EQ(reply.status, 200);
    return QJsonDocument::fromJson(reply.body).object();
}

// One entry of words_result makes one line, in the order of the reply, so comparing the joined
// text also checks the reading order. An error reply has no such array and gives an empty string;
// split again at line breaks, that is one empty line, not none.
QString joinedWords(const QJsonObject& reply) {
    QStringList lines;
    for (const QJsonValue& v : reply["words_result"].toArray())
        lines << v["words"].toString();
    return lines.join(u'\n');
}

class LocalService : public ::testing::Test {
protected:
    static LocalOcrService& service() {
        // A function's static is built at the first call and lives until the process ends. What
        // one test has made the service load is therefore still there for the next, and a test
        // that needs an unused service must create its own.
        static LocalOcrService instance;  // engines are created once and reused
        return instance;
    }
};

// The id and secret are made-up letters: the local service has to hand out a token without an
// account behind it, because the client asks for one before it recognizes.
TEST_F(LocalService, TokenForAnyKeyPair) {
    const ServiceReply reply = service().handle(
        "GET",
        QUrl(u"local:/oauth/2.0/token?grant_type=client_credentials&client_id=a&client_secret=b"_s),
        {});
    const QJsonObject token = QJsonDocument::fromJson(reply.body).object();
    EXPECT_FALSE(token["access_token"].toString().isEmpty());
    EXPECT_GT(token["expires_in"].toInt(), 0);
}

TEST_F(LocalService, ReadsPagesInReadingOrderWithoutSpacesBetweenChineseCharacters) {
    struct Case {
        const char* name;
        test::TestPage page;
        QByteArray language;
        double maxErrorRate;
    };
    // The ceilings lie a little above the measured rates, leaving room for small shifts between
    // library or font versions while still catching a real loss. The vertical page is sent as
    // CHN_ENG like the simplified ones, so the service has to find out the direction and the
    // script by itself.
    const Case cases[] = {
        {"dense simplified", test::horizontalPage(test::simplifiedParagraphLines(), 24, 4),
         "CHN_ENG", 0.07},  // measured 0.042
        {"airy simplified", test::horizontalPage(test::simplifiedParagraphLines(), 24, 24),
         "CHN_ENG", 0.07},  // measured 0.049
        {"vertical traditional", test::verticalPage(test::traditionalColumns(), 28, 16), "CHN_ENG",
         0.07},  // measured 0.042
        {"english", test::horizontalPage(test::englishLines(), 22, 10), "ENG", 0.02},  // 0
    };
    for (const Case& c : cases) {
        const QJsonObject reply =
            ask(service(), u"general_basic"_s, formBody(c.page.image, c.language));
        const QString text = joinedWords(reply);
        const double rate = test::characterErrorRate(c.page.text, text);
        std::cout << c.name << ": character error rate " << rate << "\n";
        // EXPECT lets the remaining pages run after one misses its ceiling, so a single run shows
        // the rates of all four.
        EXPECT_LE(rate, c.maxErrorRate) << c.name << "\n" << text.toStdString();
        EXPECT_EQ(reply["words_result_num"].toInt(), reply["words_result"].toArray().size());
        // English needs the spaces between its words; in the Chinese pages a single space anywhere
        // in the joined text fails the case.
        if (c.language != "ENG") {
            EXPECT_FALSE(text.contains(u' ')) << c.name;
        }
    }
}

TEST_F(LocalService, ARowOfEqualsSignsTheDetectorPassesOverIsRead) {
    // Used twice on the page: after a prefix in the second line and alone in the fourth, so both a
    // row that is partly text and a row of nothing but signs are covered.
    const QString rule(40, u'=');
    const test::TestPage page = test::horizontalPage(
        {u"I: set parameters"_s, u"I: "_s + rule, u"I: base_path = /usr"_s, rule}, 24, 10);
    const QString text = joinedWords(ask(service(), u"general_basic"_s, formBody(page.image)));
    const QStringList lines = text.split(u'\n');
    // Fatal, because the checks below index up to lines[3]. A rule that was passed over would
    // leave fewer lines and shift the rest up.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    // Counting the signs demands all 40 and leaves open how the "I:" before them was read.
    EXPECT_EQ(lines[1].count(u'='), rule.size()) << text.toStdString();
    EXPECT_EQ(lines[3].count(u'='), rule.size()) << text.toStdString();
    EXPECT_TRUE(lines[2].startsWith(u"I:"_s));
}

TEST_F(LocalService, ARowOfHashSignsIsReadWithAllItsMarks) {
    // Framing a code listing in a monospaced face: read as a whole, such a row came back
    // as nothing.
    const QString rule(70, u'#');
    QFont font(u"DejaVu Sans Mono"_s);
    font.setPixelSize(20);
    // The width is measured from the font: the text starts at x = 40, and the 80 extra pixels
    // leave about the same margin on the right, so the row isn't cut off whatever the font's
    // advance is.
    QImage image(QFontMetrics(font).horizontalAdvance(rule) + 80, 160, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(40, 50, u"$run_autopkgtest = 1;"_s);
    painter.drawText(40, 90, rule);
    painter.drawText(40, 130, u"# PERL MAGIC"_s);
    painter.end();
    const QString text = joinedWords(ask(service(), u"general_basic"_s, formBody(image)));
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    // Exact equality: 69 or 71 marks, or one look-alike among them, fails.
    EXPECT_EQ(lines[1], rule) << text.toStdString();
}

TEST_F(LocalService, LightPrintOnADarkGroundIsRead) {
    // A terminal's window set in a page of prose, as a manual shows a screenshot: read as
    // ink, its ground came back as fragments and look-alikes.
    const QStringList terminal = {u"*** Welcome to Debian GNU/Linux 12 (bookworm) ***"_s,
                                  u"i - IP traffic statistics"_s, u"s - Launch a shell session"_s,
                                  u"q - Quit menu and logout as user 'root'"_s};
    QFont mono(u"DejaVu Sans Mono"_s);
    mono.setPixelSize(20);
    QFont prose(u"Noto Sans CJK SC"_s);
    prose.setPixelSize(22);
    QImage image(760, 420, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(prose);
    painter.drawText(40, 50, u"路由器启动后显示下面的菜单："_s);
    // The dark box covers y from 80 to 340. The four terminal baselines, 56 apart, fall at 120,
    // 176, 232 and 288, all inside it, while the prose baselines at 50 and 390 lie on white paper.
    // One page thus holds both polarities, and inverting it as a whole would not do.
    painter.fillRect(40, 80, 680, 260, Qt::black);
    painter.setPen(QColor(230, 230, 230));
    painter.setFont(mono);
    for (qsizetype i = 0; i < terminal.size(); ++i)
        painter.drawText(56, 120 + int(i) * 56, terminal[i]);
    painter.setPen(Qt::black);
    painter.setFont(prose);
    painter.drawText(40, 390, u"输入q退出菜单。"_s);
    painter.end();
    const QString text = joinedWords(ask(service(), u"general_basic"_s, formBody(image)));
    // The whole reply is compared, so the box must neither add fragments nor change the order: a
    // prose line, the four terminal lines, a prose line.
    EXPECT_EQ(text,
              u"路由器启动后显示下面的菜单：\n"_s + terminal.join(u'\n') + u"\n输入q退出菜单。"_s)
        << text.toStdString();
}

TEST_F(LocalService, TextSetSidewaysDownAMarginIsReadTurned) {
    // An exam sheet's sealing strip: characters set one by one up the left margin, turned
    // to be read from the foot up, and the binding line between them and the text.
    const test::TestPage body = test::horizontalPage(test::simplifiedParagraphLines(), 24, 12);
    // The body moves right by 240 pixels to make room for the strip, and the height is at least
    // 900 so that characters starting from y = 860 fit even beside a short text.
    QImage image(body.image.width() + 240, std::max(body.image.height(), 900),
                 QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(240, 0, body.image);
    // A rule two pixels wide at x = 180, between the strip at 40 and the body from 240 on.
    painter.fillRect(180, 20, 2, image.height() - 40, Qt::black);
    QFont font = painter.font();
    font.setFamily(u"Noto Sans CJK SC"_s);
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The k-th character stands at foot - k * step: with foot 860 and step 100, the eight go from
    // y = 860 up to 160. The painter's translation and rotation add up, so they are saved and
    // restored around each character; without that the second would be placed in the turned
    // coordinates of the first.
    auto sideways = [&](int x, int foot, const QString& text, int step) {  // from the foot up
        for (qsizetype k = 0; k < text.size(); ++k) {
            painter.save();
            painter.translate(x, foot - int(k) * step);
            painter.rotate(-90);
            painter.drawText(0, 0, text.at(k));
            painter.restore();
        }
    };
    sideways(40, 860, u"此卷只装订不密封"_s, 100);
    painter.end();
    // Straight, and scanned turned by two degrees (the strip then drifts across the page).
    for (double degrees : {0.0, 2.0}) {
        // A turn by two degrees enlarges the picture to hold its corners and leaves wedges there
        // that the page doesn't cover. Painting the result onto a white sheet makes paper of them,
        // so they can't be taken for dark ground.
        const QImage page =
            image.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
        QImage white(page.size(), QImage::Format_RGB888);
        white.fill(Qt::white);
        QPainter onWhite(&white);
        onWhite.drawImage(0, 0, page);
        onWhite.end();
        const QString text = joinedWords(ask(service(), u"general_basic"_s, formBody(white)));
        QStringList lines = text.split(u'\n');
        // removeAll does two jobs: its count shows that the strip came back exactly once, as one
        // line and without a mistake, and it takes that line out, so that the error rate below
        // measures the body text alone. The order of the two checks matters.
        EXPECT_EQ(lines.removeAll(u"此卷只装订不密封"_s), 1) << degrees << "\n"
                                                             << text.toStdString();
        EXPECT_LE(test::characterErrorRate(body.text, lines.join(u'\n')), 0.07)
            << degrees << "\n"
            << text.toStdString();
    }
}

// Calls the reader itself, since the callback for finished lines is not visible in the service's
// reply.
TEST_F(LocalService, EachLineReadIsToldOnceAsSoonAsItsBatchIsRead) {
    // Lines of very different widths go to different batches, read widest last.
    const std::shared_ptr<const PaddleOcr> ocr = service().paddleOcr();
    std::vector<QImage> lines;
    for (const QString& line : test::simplifiedParagraphLines())
        lines.push_back(test::horizontalPage({line}, 24, 0).image);
    // The narrowest line is added last, so it has the highest index. If lines were read in the
    // order given, it would be told last; the final check expects it first.
    lines.push_back(test::horizontalPage({u"天地"_s}, 24, 0).image);
    // Pairs of an index into lines and the text told for it, in the order of the calls. The texts
    // are kept so they can be compared with the returned readings afterwards.
    std::vector<std::pair<size_t, QString>> told;
    const std::vector<TextRead> reads = ocr->recognize(
        lines, {}, [&](size_t i, const TextRead& r) { told.emplace_back(i, r.text); });
    // As many calls as lines, together with the checks below that no index is out of range or
    // repeated, means that no line was left out.
    ASSERT_EQ(told.size(), lines.size());
    std::vector<bool> seen(lines.size(), false);
    for (const auto& [i, text] : told) {
        ASSERT_LT(i, lines.size());
        EXPECT_FALSE(seen[i]) << "line " << i << " told twice";
        seen[i] = true;
        // What is told early must already be the final reading; a caller that shows lines as they
        // arrive would otherwise show something else than the result.
        EXPECT_EQ(text, reads[i].text) << "line " << i;
    }
    EXPECT_EQ(told.front().first, lines.size() - 1) << "the short line goes first";
}

TEST_F(LocalService, TwoRequestsAtOnceReadAsEachAlone) {
    // A traditional page (PP-OCR and Tesseract's traditional model) and an English one
    // (Tesseract alone), asked together from two threads and each again alone: the shared
    // models and engines give each request its own reading.
    LocalOcrService fresh;  // its models load while both requests wait
    const QByteArray traditional =
        formBody(test::verticalPage(test::traditionalColumns().mid(0, 4), 28, 16).image);
    const QByteArray english =
        formBody(test::horizontalPage(test::englishLines(), 22, 10).image, "ENG");
    QString together[2];
    // Each thread writes only its own element of together, and the elements are read after both
    // joins, so the strings need no lock. The request bodies are finished before the threads start
    // and are only read from then on.
    std::thread first(
        [&] { together[0] = joinedWords(ask(fresh, u"general_basic"_s, traditional)); });
    std::thread second([&] { together[1] = joinedWords(ask(fresh, u"general_basic"_s, english)); });
    first.join();
    second.join();
    // Checked first, because two empty readings would count as equal in the comparison below.
    EXPECT_FALSE(together[0].isEmpty());
    EXPECT_FALSE(together[1].isEmpty());
    // The same service is asked again, now with nothing else running, so any difference comes from
    // the requests having run together and not from the accuracy of the reader.
    EXPECT_EQ(together[0], joinedWords(ask(fresh, u"general_basic"_s, traditional)));
    EXPECT_EQ(together[1], joinedWords(ask(fresh, u"general_basic"_s, english)));
}

TEST_F(LocalService, TheHttpClientReachesItAtLocalWhileEventsKeepFlowing) {
    LocalNetworkAccess access(service());
    HttpClient client(access);
    // Both the id and the secret are empty here: a user who has entered no keys must get a token
    // too.
    const QString token = client.get(
        u"local:/oauth/2.0/token?grant_type=client_credentials&client_id=&client_secret="_s);
    EXPECT_TRUE(token.contains(u"\"access_token\":\""_s));

    int ticks = 0;
    QTimer timer;
    // The timer belongs to this thread and fires only while its event loop runs. The sole place
    // that can happen is inside post(), which has to keep the loop going while it waits; a
    // blocking wait would leave ticks at 0.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    const test::TestPage page =
        test::horizontalPage(test::simplifiedParagraphLines().mid(0, 2), 24, 8);
    // The token "x" was never handed out, and the recognition must be answered all the same.
    const QString reply = client.post(u"local:/rest/2.0/ocr/v1/general_basic?access_token=x"_s,
                                      formBody(page.image), u"application/x-www-form-urlencoded"_s);
    EXPECT_TRUE(reply.contains(u"\"words\":\"学而时习之"_s)) << reply.toStdString();
    EXPECT_GT(ticks, 3);  // recognised on a worker thread while the caller's loop ran
}

TEST_F(LocalService, APageOnItsSideOrUpsideDownIsReadTheRightWayUp) {
    // A scan fed the wrong way: read as it came it is nothing or garbage; read turned,
    // the text, with each line's place in the picture as it came. (Turned the other way,
    // its Chinese lines read as columns of a vertical page, characters right, order not.)
    const test::TestPage page = test::horizontalPage(test::simplifiedParagraphLines(), 24, 24);
    // The upright reading serves as the standard, not the printed text: a turned page may repeat
    // the mistakes of the upright one but add none of its own.
    const QString upright = joinedWords(ask(service(), u"general_basic"_s, formBody(page.image)));
    for (int degrees : {180, 90}) {
        // Positive degrees turn clockwise in Qt's coordinates, where y grows downwards, so at 90
        // the top edge of the page becomes its right side.
        const QImage turned = page.image.transformed(QTransform().rotate(degrees));
        const QJsonObject reply = ask(service(), u"general"_s, formBody(turned));
        EXPECT_EQ(joinedWords(reply).toStdString(), upright.toStdString()) << degrees;
        const QJsonArray words = reply["words_result"].toArray();
        ASSERT_FALSE(words.isEmpty()) << degrees;
        // The first line: along the top of the page as it was printed, now along the
        // bottom (upside down) or the right side (turned clockwise).
        const QJsonObject first = words.first()["location"].toObject();
        const int left = first["left"].toInt(), top = first["top"].toInt();
        const int width = first["width"].toInt(), height = first["height"].toInt();
        // Upside down, a line stays wider than high, and the first one moves from the top to the
        // lower half. Places given in the page as set upright would put it in the upper half and
        // fail.
        if (degrees == 180) {
            EXPECT_GT(width, height);
            EXPECT_GT(top, turned.height() / 2);
        } else {
            // On its side, the same line stands higher than wide in the right half of the picture
            // as sent.
            EXPECT_GT(height, width);
            EXPECT_GT(left, turned.width() / 2);
        }
    }
}

TEST_F(LocalService, PositionsOfAVerticalPageOrderItsColumnsRightToLeft) {
    const test::TestPage page = test::verticalPage(test::traditionalColumns(), 28, 16);
    const QJsonArray words =
        ask(service(), u"general"_s, formBody(page.image))["words_result"].toArray();
    ASSERT_EQ(words.size(), test::traditionalColumns().size());
    // Starts at the page's width so that the first column passes; from then on each left edge must
    // be strictly less than the one before, which also rules out two entries at the same place.
    int previousLeft = page.image.width();
    for (const QJsonValue& entry : words) {
        const QJsonObject location = entry["location"].toObject();
        EXPECT_LT(location["left"].toInt(), previousLeft);
        // A column must come as one tall entry. Pieces of a column, each with a place of its own,
        // would be too short.
        EXPECT_GT(location["height"].toInt(), page.image.height() / 2);
        previousLeft = location["left"].toInt();
    }
    // Without positions the operation answers words only.
    const QJsonArray basic =
        ask(service(), u"general_basic"_s, formBody(page.image))["words_result"].toArray();
    EXPECT_FALSE(basic.first().toObject().contains(u"location"_s));
}

TEST_F(LocalService, AColumnCutOutUnderATitleIsReadWithoutTheTitlesSlice) {
    // Five columns under a title set across them, and the strip of the middle one cut
    // between its neighbours, as a column pass sends it: the title's slice at the strip's
    // head is no text of the column.
    const QStringList columns = {u"學而時習之不亦說乎"_s, u"有朋自遠方來不亦樂"_s,
                                 u"人不知而不慍不亦君"_s, u"其為人也孝弟而好犯"_s,
                                 u"巧言令色鮮矣仁吾日"_s};
    QImage page(640, 700, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(Qt::black);
    QFont title(u"Noto Sans CJK TC"_s);
    title.setPixelSize(56);
    painter.setFont(title);
    painter.drawText(QRect(0, 20, page.width(), 80), Qt::AlignCenter, u"論語學而第一"_s);
    QFont print(u"AR PL UMing TW"_s);
    print.setPixelSize(40);
    painter.setFont(print);
    // The columns stand at x = 520, 420, 320, 220 and 120, the first one rightmost as in vertical
    // print. The nine characters of each run from y = 180 down to 596 in steps of 52, below the
    // title's band, which ends at 100.
    for (qsizetype c = 0; c < columns.size(); ++c)
        for (qsizetype k = 0; k < columns[c].size(); ++k)
            painter.drawText(520 - 100 * int(c), 180 + 52 * int(k), columns[c].at(k));
    painter.end();
    // Takes x from 290 to 389: the middle column with its 40-pixel characters from 320, and 30
    // pixels either side. The neighbours at 220 and 420 stay out, but the title, six characters of
    // 56 pixels centred on the page, runs right across the strip.
    const QImage strip = page.copy(320 - 30, 0, 100, page.height());
    // Line breaks are dropped, since how many entries the column is split into is not at issue
    // here.
    const QString text =
        joinedWords(ask(service(), u"general_basic"_s, formBody(strip))).remove(u'\n');
    // Of nine characters one may be wrong, 1/9 being 0.111, but not two.
    EXPECT_LE(test::characterErrorRate(columns[2], text), 0.12) << text.toStdString();
    // The allowance above could be used up by a leftover piece of the title in front; this demands
    // that the text begin with the column's own first two characters.
    EXPECT_TRUE(text.startsWith(columns[2].left(2))) << text.toStdString();
}

TEST_F(LocalService, CharactersAndConfidencesOnlyWhereTheRequestAsksForThem) {
    const test::TestPage page =
        test::horizontalPage(test::simplifiedParagraphLines().mid(0, 1), 24, 8);
    // Built without options; each case appends its own to this body as further form fields, so the
    // picture and language are the same throughout.
    const QByteArray body = formBody(page.image);
    struct Case {
        const char* operation;
        QByteArray extra;
        // What the reply is expected to contain, which need not be what was asked for: the last
        // case asks for characters and expects none.
        bool chars, probability;
    };
    const QList<Case> cases = {
        {"general", "", false, false},
        {"general", "&probability=true", false, true},
        {"general", "&recognize_granularity=small", true, false},
        {"accurate", "&recognize_granularity=small&probability=true", true, true},
        // As the cloud: no characters' places from an operation without positions.
        {"general_basic", "&recognize_granularity=small&probability=true", false, true},
    };
    for (const Case& c : cases) {
        const QJsonObject entry =
            ask(service(), QString::fromLatin1(c.operation), body + c.extra)["words_result"]
                .toArray()
                .first()
                .toObject();
        SCOPED_TRACE(std::string(c.operation) + c.extra.toStdString());
        ASSERT_FALSE(entry["words"].toString().isEmpty());
        // Compared with the flag in both directions, so a key that turns up unasked fails just as
        // a missing one does.
        EXPECT_EQ(entry.contains(u"chars"_s), c.chars);
        EXPECT_EQ(entry.contains(u"probability"_s), c.probability);
        if (c.probability) {
            const QJsonObject p = entry["probability"].toObject();
            EXPECT_GT(p["average"].toDouble(), 0.5);
            // Relations that hold for any set of probabilities, so the check doesn't depend on the
            // exact figures of the models.
            EXPECT_LE(p["min"].toDouble(), p["average"].toDouble());
            EXPECT_GE(p["variance"].toDouble(), 0);
        }
        if (!c.chars)
            continue;
        QString chars;
        for (const QJsonValue& ch : entry["chars"].toArray()) {
            chars += ch["char"].toString();
            EXPECT_TRUE(ch["location"].isObject());
            // The characters follow the same switch as the line: a probability on each if it was
            // asked for, on none otherwise.
            EXPECT_EQ(ch.toObject().contains(u"probability"_s), c.probability);
        }
        // The characters joined must give back the line. Spaces are taken out of the words first,
        // as they have no entry among the characters.
        EXPECT_EQ(chars, entry["words"].toString().remove(u' '));
    }
}

TEST_F(LocalService, EachCharacterOffersItsRunnersUpAndTellsWhereTheReadersDisagreed) {
    // A traditional page: PP-OCR's reading combined with Tesseract's, which reads some of
    // its characters otherwise (徼 as 徵, 爲 as 島 on this page).
    const test::TestPage page = test::verticalPage(test::traditionalColumns(), 28, 16);
    const QByteArray body = formBody(page.image);
    const QJsonObject detailed =
        ask(service(), u"general"_s, body + "&recognize_granularity=small&probability=true");
    // Asking for the detail changes nothing of the text.
    EXPECT_EQ(joinedWords(detailed), joinedWords(ask(service(), u"general"_s, body)));
    int offering = 0, disagreed = 0;
    for (const QJsonValue& entry : detailed["words_result"].toArray()) {
        for (const QJsonValue& value : entry["chars"].toArray()) {
            const QJsonObject c = value.toObject();
            const QString shown = c["char"].toString();
            SCOPED_TRACE(shown.toStdString());
            const QJsonArray alternatives = c["alternatives"].toArray();
            // A missing key reads as an empty array, so this requires the key to be left out when
            // there is nothing to offer, in place of an empty list.
            EXPECT_EQ(c.contains(u"alternatives"_s), !alternatives.isEmpty());
            EXPECT_LE(alternatives.size(), 5);
            for (const QJsonValue& a : alternatives) {
                // Counted in code points: a rare character outside the basic plane takes two
                // QChars but is still one character to pick.
                EXPECT_EQ(a.toString().toUcs4().size(), 1);
                EXPECT_NE(a.toString(), shown);
            }
            offering += !alternatives.isEmpty();
            // The key is present only where the readers differ, and then it is true; a false value
            // is not expected to be written out.
            if (c.contains(u"disagreed"_s)) {
                EXPECT_TRUE(c["disagreed"].toBool());
                ++disagreed;
                // Where PP-OCR's character stands (with its probability), the other
                // reader's is there to pick.
                if (c.contains(u"probability"_s)) {
                    EXPECT_FALSE(alternatives.isEmpty());
                }
            }
        }
    }
    // The checks in the loop hold trivially for a page without alternatives or disagreements.
    // These minimums make sure that both really occurred.
    EXPECT_GE(offering, 5);
    EXPECT_GE(disagreed, 1);

    // Without the probabilities the characters are the cloud's: a character and its place.
    for (const QJsonValue& entry :
         ask(service(), u"general"_s, body + "&recognize_granularity=small")["words_result"]
             .toArray())
        for (const QJsonValue& c : entry["chars"].toArray())
            EXPECT_EQ(c.toObject().keys(), (QStringList{u"char"_s, u"location"_s}));
}

TEST_F(LocalService, RefusesWhatItCannotReadInTheCloudsForm) {
    // At 20 by 20 it passes the size limits, so the cases that use it are refused for their
    // operation or language and not for the picture.
    QImage blank(20, 20, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage tiny(10, 10, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    // One pixel over the limit of 4096 on the long side, while 16 on the short side is still
    // enough, so only the upper limit is broken.
    QImage huge(4097, 16, QImage::Format_Grayscale8);
    huge.fill(255);
    struct Case {
        const char* name;
        QString operation;
        QByteArray body;
        int code;
    };
    const Case cases[] = {
        {"table operation", u"form"_s, formBody(blank), LocalOcrService::UnsupportedOperation},
        {"language not installed", u"general_basic"_s, formBody(blank, "POR"),
         LocalOcrService::InvalidParameter},
        {"unknown language", u"general_basic"_s, formBody(blank, "XYZ"),
         LocalOcrService::InvalidParameter},
        {"no image", u"general_basic"_s, "language_type=CHN_ENG", LocalOcrService::EmptyImage},
        {"not a picture", u"general_basic"_s, "image=" + QByteArray("hello").toBase64(),
         LocalOcrService::ImageFormatError},
        {"side under 15", u"general_basic"_s, formBody(tiny), LocalOcrService::ImageSizeError},
        {"side over 4096", u"accurate"_s, formBody(huge), LocalOcrService::ImageSizeError},
    };
    for (const Case& c : cases) {
        const QJsonObject reply = ask(service(), c.operation, c.body);
        EXPECT_EQ(reply["error_code"].toInt(), c.code) << c.name;
        // The client needs something to show, so a code without a message fails too. Non-fatal
        // checks with the case's name let the whole table run.
        EXPECT_FALSE(reply["error_msg"].toString().isEmpty()) << c.name;
    }
    // A blank page is no error: it has no words.
    const QJsonObject empty = ask(service(), u"general_basic"_s, formBody(blank));
    EXPECT_EQ(empty["words_result_num"].toInt(), 0);
    EXPECT_FALSE(empty.contains(u"error_code"_s));
}

}  // namespace
}  // namespace moye
