// The evaluation corpus through the embedded recognition service, beside the bare
// PP-OCR pipeline (detection + recognition on the same decoded picture) and the
// tesseract command line, in one run: character error rate per page and per kind of
// page, pages per minute, model load time and peak memory.
//   corpus_bench [--pages name,name] [--show] [--only service|bare|cli]
#include "engine/Corpus.h"
#include "engine/LocalOcrService.h"
#include "engine/PaddleOcr.h"
#include "engine/TestPages.h"
#include "engine/TextLayout.h"
#include "platform/Error.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

QByteArray formBody(const QByteArray& jpegBytes, const QByteArray& language) {
    return "image=" + jpegBytes.toBase64().toPercentEncoding() + "&language_type=" + language;
}

QString joinedWords(const moye::ServiceReply& reply) {
    QStringList lines;
    const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    if (object.contains(u"error_msg"_s))
        return u"[refused: "_s + object[u"error_msg"_s].toString() + u"]"_s;
    for (const QJsonValue& v : object[u"words_result"_s].toArray())
        lines << v[u"words"_s].toString();
    return lines.join(u'\n');
}

// A memory figure of this process from /proc/self/status ("VmHWM:" the peak resident
// size so far, "VmRSS:" the current one), in MB.
double statusMegabytes(const char* field) {
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toDouble() /
                       1024.0;
    return 0;
}

double peakMegabytes() {
    return statusMegabytes("VmHWM:");
}

double currentMegabytes() {
    return statusMegabytes("VmRSS:");
}

// Starts a new peak: the kernel forgets the highest resident size so far.
void resetPeak() {
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double cpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

struct Figures {
    double cer = 0;
    double seconds = 0;
};

struct Totals {
    QMap<QString, QList<double>> cerByKind;
    QList<double> seconds;
    void add(const QString& kind, const Figures& f) {
        cerByKind[kind] << f.cer;
        seconds << f.seconds;
    }
};

QString percent(double v) {
    return QString::number(v * 100, 'f', 2) + u'%';
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList pages = moye::test::corpusPageNames();
    bool show = false;
    bool runService = true, runBare = true, runCli = true;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--pages" && i + 1 < args.size())
            pages = args[++i].split(u',');
        else if (args[i] == u"--show")
            show = true;
        else if (args[i] == u"--only" && i + 1 < args.size()) {
            const QString only = args[++i];
            runService = only == u"service";
            runBare = only == u"bare";
            runCli = only == u"cli";
        }
    }
    QTextStream out(stdout);

    moye::LocalOcrService service(
        moye::EngineSetup{app.applicationDirPath(), qEnvironmentVariableIntValue("MOYE_THREADS")});
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuSeconds();
    std::shared_ptr<const moye::PaddleOcr> ocr;
    try {
        ocr = service.paddleOcr();
    } catch (const moye::Error& e) {
        out << "The PP-OCR models cannot be loaded: " << e.text() << Qt::endl;
        return 1;
    }
    const double loadSeconds = clock.nsecsElapsed() / 1e9;
    const double loadCpu = cpuSeconds() - cpuBefore;
    const double loadedMegabytes = peakMegabytes();
    {
        // The first run of a model sets up its kernels; not counted against any page.
        const QImage warm = moye::test::horizontalPage({u"预热"_s}, 24, 8).image;
        service.handle("POST", QUrl(u"local:/rest/2.0/ocr/v1/general_basic"_s),
                       formBody(jpeg(warm), "CHN_ENG"));
    }
    out << "Model load: " << QString::number(loadSeconds, 'f', 2) << " s wall, "
        << QString::number(loadCpu, 'f', 2) << " s CPU; peak memory after load "
        << QString::number(loadedMegabytes, 'f', 0) << " MB" << Qt::endl
        << Qt::endl;

    out << QStringLiteral("%1 %2 %3 %4 | %5 %6 | %7 %8 | %9 %10 | %11 | %12")
               .arg(u"page"_s, -24)
               .arg(u"kind"_s, -13)
               .arg(u"service"_s, 8)
               .arg(u"s"_s, 6)
               .arg(u"bare"_s, 8)
               .arg(u"s"_s, 6)
               .arg(u"tess CLI"_s, 8)
               .arg(u"s"_s, 6)
               .arg(u"columns"_s, 8)
               .arg(u"s"_s, 6)
               .arg(u"ratio"_s)
               .arg(u"CPU service / bare"_s)
        << Qt::endl;

    QTemporaryDir scratch;
    Totals service_, bare, cli, columnPass;
    QList<double> ratios;
    double servicePeak = 0;
    for (const QString& name : pages) {
        const moye::test::CorpusPage page = moye::test::corpusPage(name);
        if (page.name.isEmpty()) {
            out << "unknown page " << name << Qt::endl;
            continue;
        }
        const QByteArray language = page.kind == u"english" ? "ENG" : "CHN_ENG";
        const QByteArray jpegBytes = jpeg(page.image);
        const QImage decoded = QImage::fromData(jpegBytes);

        // The service, as the window and the command line call it.
        Figures sf{-1, 0}, bf{-1, 0}, cf{-1, 0}, tf{-1, 0};
        double serviceCpu = 0, bareCpu = 0;
        QString serviceText;
        if (runService) {
            const QUrl operation(page.vertical ? u"local:/rest/2.0/ocr/v1/general"_s
                                               : u"local:/rest/2.0/ocr/v1/general_basic"_s);
            resetPeak();
            const double cpu = cpuSeconds();
            clock.restart();
            const moye::ServiceReply reply =
                service.handle("POST", operation, formBody(jpegBytes, language));
            sf.seconds = clock.nsecsElapsed() / 1e9;
            serviceCpu = cpuSeconds() - cpu;
            serviceText = joinedWords(reply);
            servicePeak = std::max(servicePeak, peakMegabytes());
            sf.cer = moye::test::characterErrorRate(page.text, serviceText);
        }

        // The bare pipeline on the same decoded picture.
        double before = 0, detectSeconds = 0, detectPeak = 0, recognizePeak = 0;
        QStringList bareLines;
        if (runBare) {
            before = currentMegabytes();
            resetPeak();
            const double cpu = cpuSeconds();
            clock.restart();
            const std::vector<moye::TextItem> items =
                moye::arrangeText(moye::detectText(*ocr, decoded, 960));
            detectSeconds = clock.nsecsElapsed() / 1e9;
            detectPeak = peakMegabytes();
            resetPeak();
            std::vector<QImage> crops;
            std::vector<bool> rows;
            for (const moye::TextItem& item : items) {
                crops.push_back(moye::PaddleOcr::crop(decoded, moye::TextBox{item.corners}));
                rows.push_back(!item.column);
            }
            const std::vector<moye::TextRead> reads = ocr->recognize(crops, rows);
            bf.seconds = clock.nsecsElapsed() / 1e9;
            bareCpu = cpuSeconds() - cpu;
            recognizePeak = peakMegabytes();
            for (const moye::TextRead& r : reads)
                bareLines << r.text;
            bf.cer = moye::test::characterErrorRate(page.text, bareLines.join(u'\n'));
        }

        // The column pass of vertical recognition: one request per column strip.
        QString columnText;
        if (page.vertical && runService) {
            QStringList columnLines;
            clock.restart();
            for (const QRect& column : page.columns) {
                const QImage strip = decoded.copy(column.intersected(decoded.rect()));
                columnLines << joinedWords(
                                   service.handle("POST",
                                                  QUrl(u"local:/rest/2.0/ocr/v1/general_basic"_s),
                                                  formBody(jpeg(strip), language)))
                                   .remove(u'\n');
            }
            cf.seconds = clock.nsecsElapsed() / 1e9;
            columnText = columnLines.join(u'\n');
            // The title is not in any column strip.
            QString reference = page.text;
            if (page.kind == u"title+columns")
                reference = reference.mid(reference.indexOf(u'\n') + 1);
            cf.cer = moye::test::characterErrorRate(reference, columnText);
        }

        // The tesseract command line on the same decoded picture.
        QString cliText;
        if (runCli) {
            const QString png = scratch.filePath(name + u".png"_s);
            decoded.save(png);
            QProcess tesseract;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"OMP_THREAD_LIMIT"_s, u"1"_s);  // its fastest setting on a small machine
            tesseract.setProcessEnvironment(env);
            clock.restart();
            tesseract.start(u"tesseract"_s, {png, u"-"_s, u"-l"_s, page.tesseractLanguage,
                                             u"--psm"_s, QString::number(page.tesseractPsm)});
            tesseract.waitForFinished(600000);
            tf.seconds = clock.nsecsElapsed() / 1e9;
            cliText = QString::fromUtf8(tesseract.readAllStandardOutput());
            tf.cer =
                tesseract.exitCode() == 0 ? moye::test::characterErrorRate(page.text, cliText) : 1;
        }

        service_.add(page.kind, sf);
        bare.add(page.kind, bf);
        cli.add(page.kind, tf);
        if (page.vertical)
            columnPass.add(page.kind, cf);
        ratios << sf.seconds / bf.seconds;
        out << QStringLiteral("%1 %2 %3 %4 | %5 %6 | %7 %8 | %9 %10 | %11")
                   .arg(name, -24)
                   .arg(page.kind, -13)
                   .arg(percent(sf.cer), 8)
                   .arg(sf.seconds, 6, 'f', 2)
                   .arg(percent(bf.cer), 8)
                   .arg(bf.seconds, 6, 'f', 2)
                   .arg(percent(tf.cer), 8)
                   .arg(tf.seconds, 6, 'f', 2)
                   .arg(page.vertical ? percent(cf.cer) : u"-"_s, 8)
                   .arg(page.vertical ? QString::number(cf.seconds, 'f', 2) : u"-"_s, 6)
                   .arg(sf.seconds / bf.seconds, 0, 'f', 2)
            << QStringLiteral(" | CPU s %1 / %2").arg(serviceCpu, 0, 'f', 2).arg(bareCpu, 0, 'f', 2)
            << Qt::endl;
        if (show) {
            out << "bare pipeline: detection " << detectSeconds << " s, crops and recognition "
                << bf.seconds - detectSeconds << " s; resident before " << before
                << " MB, peak in detection " << detectPeak << " MB, in recognition "
                << recognizePeak << " MB\n";
            out << "--- printed:\n"
                << page.text << "\n--- service:\n"
                << serviceText << "\n--- bare:\n"
                << bareLines.join(u'\n') << "\n--- tesseract:\n"
                << cliText;
            if (page.vertical)
                out << "--- column pass:\n" << columnText << "\n";
            out << Qt::endl;
        }
    }

    out << Qt::endl << "CER per kind of page (mean / worst):" << Qt::endl;
    auto summary = [&](const Totals& t, const QString& kind) {
        const QList<double> v = t.cerByKind.value(kind);
        if (v.isEmpty())
            return u"-"_s;
        double sum = 0, worst = 0;
        for (double x : v) {
            sum += x;
            worst = std::max(worst, x);
        }
        return QString(percent(sum / v.size()) + u" / "_s + percent(worst));
    };
    for (const QString& kind : service_.cerByKind.keys())
        out << QStringLiteral("  %1 service %2   bare %3   tesseract CLI %4   column pass %5")
                   .arg(kind, -14)
                   .arg(summary(service_, kind), -17)
                   .arg(summary(bare, kind), -17)
                   .arg(summary(cli, kind), -17)
                   .arg(summary(columnPass, kind))
            << Qt::endl;
    auto perMinute = [](const Totals& t) {
        double sum = 0;
        for (double x : t.seconds)
            sum += x;
        return t.seconds.isEmpty() ? 0.0 : 60.0 * t.seconds.size() / sum;
    };
    double worstRatio = 0, ratioSum = 0;
    for (double r : ratios) {
        worstRatio = std::max(worstRatio, r);
        ratioSum += r;
    }
    out << Qt::endl
        << "Pages per minute: service " << QString::number(perMinute(service_), 'f', 1)
        << ", bare pipeline " << QString::number(perMinute(bare), 'f', 1) << ", tesseract CLI "
        << QString::number(perMinute(cli), 'f', 1) << Qt::endl
        << "Service time / bare time per page: mean "
        << QString::number(ratios.isEmpty() ? 0 : ratioSum / ratios.size(), 'f', 2) << ", worst "
        << QString::number(worstRatio, 'f', 2) << Qt::endl
        << "Peak memory while the service recognises a page (models loaded, whole process): "
        << QString::number(servicePeak, 'f', 0) << " MB" << Qt::endl;
    return 0;
}
