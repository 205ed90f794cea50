/*
 * Draws the pages of a recognition corpus and records the exact text each one shows. corpusPage()
 * takes a name, passes names outside its own list on to namedDocumentPage(), and otherwise picks a
 * passage, converts it to traditional characters where needed and hands it to a layout: a
 * horizontal grid, vertical columns, flowing lines or a terminal picture. Some pages then go
 * through scanLike(), which changes the picture but not the text. The layouts cut the text into
 * lines first and both draw and record those same lines, so picture and text stay in step.
 * Passages, sizes and seeds are fixed, which makes pages repeatable with the same fonts installed.
 */
#include "engine/Corpus.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>
#include <algorithm>
#include <memory>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

constexpr int kPageWidth = 1240;  // A4 at 150 dpi
constexpr int kPageHeight = 1754;
// Leaves 1020 pixels across and 1534 down for print.
constexpr int kMargin = 110;

// Holds no punctuation, because punctuatedThousand() cuts it into fours from the start. A
// character added or dropped would shift each phrase after it.
const char16_t* const kThousand =
    u"天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜"
    u"金生丽水玉出昆冈剑号巨阙珠称夜光果珍李柰菜重芥姜海咸河淡鳞潜羽翔龙师火帝鸟官人皇"
    u"始制文字乃服衣裳推位让国有虞陶唐吊民伐罪周发殷汤坐朝问道垂拱平章爱育黎首臣伏戎羌"
    u"遐迩一体率宾归王鸣凤在竹白驹食场化被草木赖及万方盖此身发四大五常恭惟鞠养岂敢毁伤"
    u"女慕贞洁男效才良知过必改得能莫忘罔谈彼短靡恃己长信使可覆器欲难量墨悲丝染诗赞羔羊"
    u"景行维贤克念作圣德建名立形端表正空谷传声虚堂习听祸因恶积福缘善庆尺璧非宝寸阴是竞"
    u"资父事君曰严与敬孝当竭力忠则尽命临深履薄夙兴温凊似兰斯馨如松之盛川流不息渊澄取映"
    u"容止若思言辞安定笃初诚美慎终宜令荣业所基籍甚无竟学优登仕摄职从政存以甘棠去而益咏"
    u"乐殊贵贱礼别尊卑上和下睦夫唱妇随外受傅训入奉母仪诸姑伯叔犹子比儿孔怀兄弟同气连枝"
    u"交友投分切磨箴规仁慈隐恻造次弗离节义廉退颠沛匪亏性静情逸心动神疲守真志满逐物意移"
    u"坚持雅操好爵自縻都邑华夏东西二京背邙面洛浮渭据泾宫殿盘郁楼观飞惊图写禽兽画彩仙灵"
    u"丙舍旁启甲帐对楹肆筵设席鼓瑟吹笙升阶纳陛弁转疑星右通广内左达承明既集坟典亦聚群英"
    u"杜稿钟隶漆书壁经府罗将相路侠槐卿户封八县家给千兵高冠陪辇驱毂振缨世禄侈富车驾肥轻"
    u"策功茂实勒碑刻铭磻溪伊尹佐时阿衡奄宅曲阜微旦孰营桓公匡合济弱扶倾绮回汉惠说感武丁"
    u"俊乂密勿多士寔宁晋楚更霸赵魏困横假途灭虢践土会盟何遵约法韩弊烦刑起翦颇牧用军最精"
    u"宣威沙漠驰誉丹青九州禹迹百郡秦并岳宗泰岱禅主云亭雁门紫塞鸡田赤城昆池碣石钜野洞庭"
    u"旷远绵邈岩岫杳冥治本于农务兹稼穑俶载南亩我艺黍稷税熟贡新劝赏黜陟孟轲敦素史鱼秉直"
    u"庶几中庸劳谦谨敕聆音察理鉴貌辨色贻厥嘉猷勉其祗植省躬讥诫宠增抗极殆辱近耻林皋幸即"
    u"两疏见机解组谁逼索居闲处沉默寂寥求古寻论散虑逍遥欣奏累遣戚谢欢招渠荷的历园莽抽条"
    u"枇杷晚翠梧桐蚤凋陈根委翳落叶飘摇游鹍独运凌摩绛霄耽读玩市寓目囊箱易輶攸畏属耳垣墙"
    u"具膳餐饭适口充肠饱饫烹宰饥厌糟糠亲戚故旧老少异粮妾御绩纺侍巾帷房纨扇圆洁银烛炜煌"
    u"昼眠夕寐蓝笋象床弦歌酒宴接杯举觞矫手顿足悦豫且康嫡后嗣续祭祀烝尝稽颡再拜悚惧恐惶"
    u"笺牒简要顾答审详骸垢想浴执热愿凉驴骡犊特骇跃超骧诛斩贼盗捕获叛亡布射僚丸嵇琴阮啸"
    u"恬笔伦纸钧巧任钓释纷利俗并皆佳妙毛施淑姿工颦妍笑年矢每催曦晖朗曜璇玑悬斡晦魄环照"
    u"指薪修祜永绥吉劭矩步引领俯仰廊庙束带矜庄徘徊瞻眺孤陋寡闻愚蒙等诮谓语助者焉哉乎也";

// Carries its own punctuation, and each mark takes a full cell in the grids just as a character
// does.
const char16_t* const kAnalects =
    u"学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？其为人也孝弟，"
    u"而好犯上者，鲜矣；不好犯上，而好作乱者，未之有也。君子务本，本立而道生。孝弟也者，其为"
    u"仁之本与！巧言令色，鲜矣仁！吾日三省吾身：为人谋而不忠乎？与朋友交而不信乎？传不习乎？"
    u"道千乘之国：敬事而信，节用而爱人，使民以时。弟子入则孝，出则弟，谨而信，泛爱众，而亲仁。"
    u"行有余力，则以学文。贤贤易色；事父母，能竭其力；事君，能致其身；与朋友交，言而有信。虽曰"
    u"未学，吾必谓之学矣。君子不重则不威，学则不固。主忠信，无友不如己者，过则勿惮改。慎终追远，"
    u"民德归厚矣。夫子至于是邦也，必闻其政，求之与？抑与之与？夫子温、良、恭、俭、让以得之。"
    u"父在，观其志；父没，观其行；三年无改于父之道，可谓孝矣。礼之用，和为贵。先王之道，斯为美，"
    u"小大由之。有所不行，知和而和，不以礼节之，亦不可行也。信近于义，言可复也。恭近于礼，远耻"
    u"辱也。因不失其亲，亦可宗也。君子食无求饱，居无求安，敏于事而慎于言，就有道而正焉，可谓好"
    u"学也已。贫而无谄，富而无骄，何如？子曰：可也。未若贫而乐，富而好礼者也。不患人之不己知，"
    u"患不知人也。为政以德，譬如北辰，居其所而众星共之。诗三百，一言以蔽之，曰：思无邪。";

// Present-day prose of the kind most pages hold.
const char16_t* const kProse =
    u"春天的早晨，城市还没有完全醒来。街道两旁的梧桐树刚刚长出嫩绿的新叶，阳光从叶子的缝隙里"
    u"洒下来，在地面上留下斑驳的光影。早起的老人在公园里打太极拳，动作缓慢而从容；年轻人背着"
    u"书包匆匆走过，手里拿着刚买的豆浆和油条。菜市场里已经热闹起来，卖菜的人把新鲜的青菜、萝"
    u"卜和西红柿摆得整整齐齐，不时和熟悉的顾客打着招呼。图书馆每天八点开门。门口总有几个学生"
    u"提前等候，有的在复习功课，有的在低声讨论昨天的考试题目。馆里很安静，只听得见翻书的声音"
    u"和偶尔响起的脚步声。靠窗的位置最受欢迎，因为那里光线充足，抬头就能看见远处的山和湖水。"
    u"管理员是一位五十多岁的女士，她对每一本书放在哪里都了如指掌，读者有什么问题，她总是耐心"
    u"地回答。到了中午，天气渐渐热了起来。人们走进附近的小饭馆，点一碗热腾腾的面条或者一份简"
    u"单的盒饭。饭馆的老板来自南方，做的菜清淡可口，价格也不贵，所以生意一直很好。吃完饭，有"
    u"人在树荫下休息，有人继续回到办公室工作。城市就这样一天天地运转着，平凡而充实。傍晚时分"
    u"，夕阳把天空染成了金红色。下班的人群涌向地铁站和公交车站，道路上的汽车排成了长队。孩子"
    u"们在小区的空地上踢球、跳绳，笑声传得很远。家家户户的窗口陆续亮起了灯，厨房里飘出饭菜的"
    u"香味。一天的忙碌结束了，人们终于可以坐下来，和家人一起吃一顿晚饭，聊聊今天发生的事情。";

// The classic's phrases of four with the comma and full stop of a printed edition.
QString punctuatedThousand() {
    const QString plain = QString::fromUtf16(kThousand);
    QString out;
    // i / 4 is the number of the phrase: even ones end in a comma, odd ones in a full stop, so the
    // text opens 天地玄黄，宇宙洪荒。 and each phrase grows from four characters to five.
    for (qsizetype i = 0; i < plain.size(); i += 4)
        out += plain.mid(i, 4) + ((i / 4) % 2 ? u'。' : u'，');
    return out;
}

// The size is given in pixels, so the print does not depend on a screen's resolution and fits the
// cells, which are in pixels too. Qt puts another font in place of a family that is not installed
// and reports no error; the page would then be drawn in the wrong face.
QFont font(const QString& family, int pixelSize) {
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QImage blankPage() {
    QImage page(kPageWidth, kPageHeight, QImage::Format_RGB888);
    // A new QImage holds uninitialised pixels, so the fill is needed before anything is drawn.
    page.fill(Qt::white);
    return page;
}

// Characters in a grid of equal cells, line after line; every line but the last is full.
struct Grid {
    // The same fields serve both directions: on a vertical page cell runs down the column and
    // linePitch across the page. cell is meant to be a little larger than pixelSize; type of 30 in
    // cells of 34 leaves 4 pixels between characters.
    QString family;
    int pixelSize;
    int cell;       // advance along a line
    int linePitch;  // distance between lines
};

// perLine must be above zero or the loop would not advance. With 30 to a line, 65 characters give
// lines of 30, 30 and 5; empty text gives no lines. The cut goes by UTF-16 units, so a character
// outside the basic plane would be split between two cells.
QStringList gridLines(const QString& text, int perLine) {
    QStringList lines;
    for (qsizetype i = 0; i < text.size(); i += perLine)
        lines << text.mid(i, perLine);
    return lines;
}

CorpusPage horizontalGrid(const QString& text, const Grid& g, int maxLines) {
    CorpusPage p;
    p.image = blankPage();
    // Whole cells only: 1020 / 34 gives 30 characters, 1020 / 28 gives 36 and leaves 12 pixels
    // unused.
    const int perLine = (kPageWidth - 2 * kMargin) / g.cell;
    // Cut before drawing, as p.text is joined from this same list. The height is not checked, so
    // maxLines must suit the pitch: 24 lines of 60 from the margin end at 1550 of the page's 1754
    // pixels.
    QStringList lines = gridLines(text, perLine).mid(0, maxLines);
    QPainter painter(&p.image);
    painter.setFont(font(g.family, g.pixelSize));
    painter.setPen(Qt::black);
    int y = kMargin;
    for (const QString& line : lines) {
        // Characters are drawn one at a time, centred in their cells, so the advance is the cell's
        // whatever width the font gives a glyph.
        for (qsizetype i = 0; i < line.size(); ++i)
            painter.drawText(QRect(kMargin + int(i) * g.cell, y, g.cell, g.linePitch),
                             Qt::AlignCenter, QString(line[i]));
        y += g.linePitch;
    }
    p.text = lines.join(u'\n');
    return p;
}

// Columns of equal cells from the right; top is where the columns start. With `drift`,
// each column's pitch is that many pixels wider than the one before, as on a page set
// by hand or scanned a little askew.
CorpusPage verticalGrid(const QString& text, const Grid& g, int columns, int top, int drift = 0) {
    CorpusPage p;
    p.image = blankPage();
    p.vertical = true;
    // A lower top means shorter columns: with cells of 56 and top at 110, 1534 / 56 gives 27
    // characters a column.
    const int perColumn = (kPageHeight - kMargin - top) / g.cell;
    const QStringList lines = gridLines(text, perColumn).mid(0, columns);
    QPainter painter(&p.image);
    painter.setFont(font(g.family, g.pixelSize));
    painter.setPen(Qt::black);
    const int right = kPageWidth - kMargin;
    int x = right;
    for (qsizetype c = 0; c < lines.size(); ++c) {
        // With a pitch of 84 and a drift of 1, ten columns have pitches 84 to 93, 885 in all, and
        // the last one's left edge is at 1130 - 885 = 245. Nothing here stops columns from running
        // off the left side, so the caller must keep the sum of the pitches below 1130.
        const int pitch = g.linePitch + int(c) * drift;
        // Moved before drawing because x is the column's left edge while the columns are laid from
        // the right.
        x -= pitch;
        for (qsizetype i = 0; i < lines[c].size(); ++i)
            painter.drawText(QRect(x, top + int(i) * g.cell, pitch, g.cell), Qt::AlignCenter,
                             QString(lines[c][i]));
        // The rectangle has the height of a full column plus 10 pixels at either end, even for a
        // last column that holds fewer characters. Neighbouring rectangles touch but do not
        // overlap.
        p.columns << QRect(x, top - 10, pitch, perColumn * g.cell + 20);
    }
    p.text = lines.join(u'\n');
    return p;
}

// Lines broken where the next word or character no longer fits, as word processors set
// mixed and Latin text.
CorpusPage flowing(const QStringList& paragraphs, const QString& family, int pixelSize,
                   int linePitch) {
    CorpusPage p;
    p.image = blankPage();
    const QFont f = font(family, pixelSize);
    // Measured with the same font that draws, or lines would break at the wrong width.
    const QFontMetrics metrics(f);
    const int width = kPageWidth - 2 * kMargin;
    QStringList lines;
    for (const QString& paragraph : paragraphs) {
        // Tokens: a Latin word with the spaces after it, or one other character.
        QStringList tokens;
        for (qsizetype i = 0; i < paragraph.size();) {
            qsizetype j = i;
            // Characters below U+2E80 are taken as a run up to the next space, and the spaces
            // after it are added. "Qt 6.5移植" becomes "Qt ", "6.5", "移" and "植", so a line can
            // break between Chinese characters but not inside a word or number.
            while (j < paragraph.size() && paragraph[j].unicode() < 0x2E80 && paragraph[j] != u' ')
                ++j;
            while (j < paragraph.size() && paragraph[j] == u' ')
                ++j;
            // Neither loop moves on a Chinese character, so one is taken here; without this step
            // the outer loop would not end.
            if (j == i)
                ++j;
            tokens << paragraph.mid(i, j - i);
            i = j;
        }
        QString line;
        for (const QString& t : tokens) {
            // Measured without trailing spaces, so a word that just fits is not pushed to the next
            // line by the space after it. A token wider than the page still gets a line, because
            // an empty line accepts whatever comes first.
            if (!line.isEmpty() && metrics.horizontalAdvance(QString(line + t).trimmed()) > width) {
                lines << line.trimmed();
                line.clear();
            }
            line += t;
        }
        // The paragraph's remainder becomes its last line, so the next paragraph starts on a new
        // one.
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    QPainter painter(&p.image);
    painter.setFont(f);
    painter.setPen(Qt::black);
    // drawText() with a point takes the baseline, so the ascent is added to bring the top of the
    // first line to the margin.
    int y = kMargin + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(kMargin, y, line);
        y += linePitch;
    }
    p.text = lines.join(u'\n');
    return p;
}

// A screenshot in a dark theme: a terminal's light print on its dark ground, whole.
CorpusPage darkTerminal() {
    const QStringList lines = {
        u"$ ls -l /etc/network"_s,
        u"总用量 8"_s,
        u"drwxr-xr-x 2 root root 4096 10月 16 21:42 if-up.d"_s,
        u"-rw-r--r-- 1 root root 310 10月 16 21:42 interfaces"_s,
        u"$ sudo systemctl restart networking"_s,
        u"[sudo] user 的密码："_s,
        u"$ ip addr show eth0 | grep inet"_s,
        u"inet 192.168.1.100/24 brd 192.168.1.255 scope global eth0"_s,
        u"$ echo \"网络配置完成\""_s,
        u"网络配置完成"_s,
    };
    const QFont f = font(u"Noto Sans Mono CJK SC"_s, 22);
    const QFontMetrics metrics(f);
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    CorpusPage p;
    p.image = QImage(width + 80, int(lines.size()) * 36 + 60, QImage::Format_RGB888);
    p.image.fill(QColor(30, 30, 30));
    QPainter painter(&p.image);
    painter.setFont(f);
    painter.setPen(QColor(220, 220, 220));
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(40, 30 + metrics.ascent() + int(i) * 36, lines[i]);
    p.text = lines.join(u'\n');
    return p;
}

// Built at the first call and shared after that. Latin words and numbers stand against Chinese
// characters without spaces, which exercises the token rule of flowing().
const QStringList& mixedParagraphs() {
    static const QStringList text = {
        u"2023年，我们把Qt 6.5移植到了Linux和Windows两个平台，构建时间从45分钟缩短到12分钟。"_s,
        u"新版OCR引擎在A4页面上的识别速度约为每分钟20页，字符错误率低于0.5%。"_s,
        u"请在Settings菜单中选择Language选项，然后点击OK按钮保存设置。"_s,
        u"本次测试共使用了3种字体：Noto Sans CJK、AR PL UMing和WenQuanYi Zen Hei。"_s,
        u"服务器地址为192.168.1.100，端口号是8080，超时时间设置为10秒。"_s,
        u"他在2019年3月15日发表了题为Deep Learning for Text Recognition的论文。"_s,
        u"这台笔记本配备了Intel Core i7处理器、16GB内存和512GB固态硬盘。"_s,
        u"我们使用CMake 3.25和Ninja构建项目，编译器为GCC 12.2。"_s,
        u"根据统计，北京市2022年常住人口约为2184万人，比上年减少4.3万人。"_s,
        u"会议将于下午2点30分在3号楼A座举行，请各位准时参加。"_s,
        u"项目主页上提供了PDF格式的用户手册和FAQ文档，欢迎下载阅读。"_s,
        u"USB接口的传输速率可达5Gbps，是上一代产品的10倍。"_s,
        u"第4章介绍了HTTP协议的基本概念，第5章讨论了TLS加密和证书验证。"_s,
        u"如果程序提示Out of memory，请关闭其他应用后重新运行。"_s,
    };
    return text;
}

// The pieces of a paragraph are joined by the compiler, so each piece but the last must end in a
// space to keep its words apart.
const QStringList& englishParagraphs() {
    static const QStringList text = {
        u"It was the best of times, it was the worst of times, it was the age of wisdom, it "
        u"was the age of foolishness, it was the epoch of belief, it was the epoch of "
        u"incredulity, it was the season of Light, it was the season of Darkness, it was the "
        u"spring of hope, it was the winter of despair, we had everything before us, we had "
        u"nothing before us, we were all going direct to Heaven, we were all going direct the "
        u"other way; in short, the period was so far like the present period, that some of its "
        u"noisiest authorities insisted on its being received, for good or for evil, in the "
        u"superlative degree of comparison only."_s,
        u"There were a king with a large jaw and a queen with a plain face, on the throne of "
        u"England; there were a king with a large jaw and a queen with a fair face, on the "
        u"throne of France. In both countries it was clearer than crystal to the lords of the "
        u"State preserves of loaves and fishes, that things in general were settled for ever."_s,
        u"It was the year of Our Lord one thousand seven hundred and seventy-five. Spiritual "
        u"revelations were conceded to England at that favoured period, as at this."_s,
    };
    return text;
}

}  // namespace

// The punctuated form, the same text that the vertical-kai-12-scan page converts and draws.
QString thousandCharacters() {
    return punctuatedThousand();
}

QString toTraditional(const QString& simplified) {
    static std::mutex mutex;
    // Held for the whole call, as callers on different threads share one transliterator.
    std::lock_guard guard(mutex);
    static const std::unique_ptr<icu::Transliterator> convert = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::Transliterator>(icu::Transliterator::createInstance(
            icu::UnicodeString("Simplified-Traditional"), UTRANS_FORWARD, status));
    }();
    // When ICU cannot create the converter the text comes back unchanged. Pages marked traditional
    // would then show simplified characters, though their recorded text would still match the
    // picture.
    if (!convert)
        return simplified;
    // The casts rest on UChar and QChar both being 16-bit units. The conversion works in place and
    // may change the length, so the result is read with the length s has afterwards.
    icu::UnicodeString s(reinterpret_cast<const UChar*>(simplified.utf16()),
                         int32_t(simplified.size()));
    convert->transliterate(s);
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// The page is turned, softened, then tinted and grained. Rectangles recorded in columns are not
// turned with it: at 0.4 degrees a point 877 pixels above the centre moves sideways by about 6
// pixels.
QImage scanLike(const QImage& page, double degrees, unsigned seed) {
    QImage turned(page.size(), QImage::Format_RGB888);
    // The turned page leaves thin wedges uncovered at the edges; the white fill makes them look
    // like paper.
    turned.fill(Qt::white);
    {
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A point goes through these in reverse order: the page's centre is moved to the origin,
        // the page is turned, and the centre is moved back. Turning alone would pivot about the
        // top left corner and push print off the page.
        painter.translate(page.width() / 2.0, page.height() / 2.0);
        painter.rotate(degrees);
        painter.translate(-page.width() / 2.0, -page.height() / 2.0);
        painter.drawImage(0, 0, page);
    }
    // Softened strokes: scaled down and up again.
    const QImage soft = turned
                            .scaled(page.width() * 2 / 3, page.height() * 2 / 3,
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .scaled(page.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB888);
    QImage out(page.size(), QImage::Format_RGB888);
    // The same seed gives the same grain, so a page comes out alike in each run.
    QRandomGenerator random(seed);
    const int paper[3] = {246, 238, 218};
    for (int y = 0; y < out.height(); ++y) {
        // The x * 3 steps below need three bytes a pixel, which is why soft was converted back to
        // RGB888: smooth scaling may return another format.
        const uchar* in = soft.constScanLine(y);
        uchar* o = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            // From -20 to 20, drawn once a pixel and added to the three channels alike, so the
            // grain changes brightness and not tint.
            const int grain = int(random.bounded(41)) - 20;
            // The first channel is enough for black print on white, where the three are equal.
            const double ink = 1.0 - in[x * 3] / 255.0;  // 0 paper .. 1 black
            for (int c = 0; c < 3; ++c) {
                // Blends from the paper's colour to a dark grey of 45. In the first channel, half
                // ink gives 246 * 0.5 + 22.5 = 145.5 before grain; bare paper with grain 20
                // reaches 266, which the next line clamps to 255.
                const double v = paper[c] * (1.0 - ink) + 45 * ink + grain;
                o[x * 3 + c] = uchar(std::clamp(int(v), 0, 255));
            }
        }
    }
    return out;
}

// Must agree with the branches of corpusPage(). A name without a branch yields an empty page, and
// a branch whose name is not listed here is not reached.
QStringList corpusPageNames() {
    return {u"simplified-sans-airy"_s, u"simplified-kai"_s,       u"simplified-zenhei-scan"_s,
            u"dense-serif"_s,          u"traditional-ming"_s,     u"traditional-serif-scan"_s,
            u"mixed-sans"_s,           u"english-serif"_s,        u"vertical-ming-8"_s,
            u"vertical-serif-20"_s,    u"vertical-kai-12-scan"_s, u"title-over-columns"_s,
            u"vertical-ming-drift"_s,  u"dark-terminal"_s};
}

// The branch for the name sets picture, text and kind; what follows the branches derives the rest
// from those, so a new page needs a branch, a kind and an entry in corpusPageNames().
CorpusPage corpusPage(const QString& name) {
    if (!corpusPageNames().contains(name))
        return namedDocumentPage(name);
    const QString thousand = punctuatedThousand();
    const QString analects = QString::fromUtf16(kAnalects);
    const QString prose = QString::fromUtf16(kProse);
    CorpusPage p;
    if (name == u"simplified-sans-airy") {
        p = horizontalGrid(prose, {u"Noto Sans CJK SC"_s, 30, 34, 60}, 24);
        p.kind = u"simplified"_s;
    } else if (name == u"simplified-kai") {
        // Starts 300 characters into the prose, so the page does not open with the same lines as
        // the airy one, and runs on into the classic.
        p = horizontalGrid(prose.mid(300) + analects, {u"AR PL UKai CN"_s, 32, 36, 56}, 26);
        p.kind = u"simplified"_s;
    } else if (name == u"simplified-zenhei-scan") {
        p = horizontalGrid(analects, {u"WenQuanYi Zen Hei"_s, 28, 32, 52}, 28);
        p.image = scanLike(p.image, 0.6, 11);
        p.kind = u"simplified"_s;
    } else if (name == u"dense-serif") {
        // Lines of 26-pixel type set 34 apart leave about 8 pixels between them, the tightest
        // setting here.
        p = horizontalGrid(prose + analects, {u"Noto Serif CJK SC"_s, 26, 28, 34}, 44);
        p.kind = u"dense"_s;
    } else if (name == u"traditional-ming") {
        // Converted before the layout, so the recorded text holds the traditional characters that
        // are drawn.
        p = horizontalGrid(toTraditional(prose), {u"AR PL UMing TW"_s, 30, 34, 56}, 26);
        p.kind = u"traditional"_s;
    } else if (name == u"traditional-serif-scan") {
        p = horizontalGrid(toTraditional(analects), {u"Noto Serif CJK TC"_s, 28, 32, 52}, 28);
        p.image = scanLike(p.image, -0.5, 23);
        p.kind = u"traditional"_s;
    } else if (name == u"mixed-sans") {
        p = flowing(mixedParagraphs(), u"Noto Sans CJK SC"_s, 28, 52);
        p.kind = u"mixed"_s;
    } else if (name == u"english-serif") {
        p = flowing(englishParagraphs(), u"DejaVu Serif"_s, 26, 44);
        p.kind = u"english"_s;
    } else if (name == u"vertical-ming-8") {
        p = verticalGrid(toTraditional(analects), {u"AR PL UMing TW"_s, 48, 56, 130}, 8, kMargin);
        p.kind = u"vertical"_s;
    } else if (name == u"vertical-serif-20") {
        // Twenty columns of 52 take 1040 pixels, so the last one reaches 20 pixels into the left
        // margin.
        p = verticalGrid(toTraditional(prose + analects), {u"Noto Serif CJK TC"_s, 34, 40, 52}, 20,
                         kMargin);
        p.kind = u"vertical"_s;
    } else if (name == u"vertical-kai-12-scan") {
        // The classic's many rare characters: the hardest page of the corpus.
        p = verticalGrid(toTraditional(thousand), {u"AR PL UKai TW"_s, 40, 46, 86}, 12, kMargin);
        p.image = scanLike(p.image, 0.4, 37);
        p.kind = u"vertical"_s;
    } else if (name == u"vertical-ming-drift") {
        // Ten columns short of the page's width, their pitch growing by a pixel a column.
        p = verticalGrid(toTraditional(prose), {u"AR PL UMing TW"_s, 40, 46, 84}, 10, kMargin + 60,
                         1);
        p.kind = u"vertical"_s;
    } else if (name == u"title-over-columns") {
        // The title takes rows 110 to 189 and the columns start at 230, so the two do not meet. It
        // goes first in the text because it is read first, and it has no rectangle in columns.
        const QString title = toTraditional(u"论语　学而第一"_s);
        p = verticalGrid(toTraditional(analects), {u"AR PL UMing TW"_s, 40, 46, 90}, 10,
                         kMargin + 120);
        QPainter painter(&p.image);
        painter.setFont(font(u"Noto Sans CJK TC"_s, 52));
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, kMargin, kPageWidth, 80), Qt::AlignCenter, title);
        p.text = title + u'\n' + p.text;
        p.kind = u"title+columns"_s;
    } else if (name == u"dark-terminal") {
        p = darkTerminal();
        p.kind = u"mixed"_s;
    } else {
        return p;
    }
    p.name = name;
    p.category = p.vertical ? u"vertical"_s : name == u"dark-terminal"_s ? u"screen"_s : u"prose"_s;
    // Holds because each vertical page above converts its passage; their kind names the layout and
    // cannot tell. A vertical page of simplified text would need another test here.
    p.traditional = p.vertical || p.kind == u"traditional";
    if (p.vertical) {
        p.tesseractLanguage = u"chi_tra_vert"_s;
        // Tesseract's mode for one uniform block of vertical text. Horizontal pages leave the
        // field as CorpusPage sets it.
        p.tesseractPsm = 5;
    } else {
        // The mixed, dense and simplified kinds share the last choice, as does the dark terminal,
        // whose kind is mixed.
        p.tesseractLanguage = p.kind == u"english"       ? u"eng"_s
                              : p.kind == u"traditional" ? u"chi_tra"_s
                                                         : u"chi_sim"_s;
    }
    return p;
}

}  // namespace moye::test
