// Tesseract's OpenMP threading is several times slower on a small machine, so every
// recognition runs on its calling thread alone, whatever the environment says.
#include "engine/TesseractEngine.h"
#include "engine/TestPages.h"

#include <gtest/gtest.h>
#include <QDir>

namespace moye::test {
namespace {

int threadsOfThisProcess() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

TEST(EngineThreads, ARecognitionStartsNoWorkerThreads) {
    ASSERT_FALSE(qEnvironmentVariableIsSet("OMP_THREAD_LIMIT")) << "the test needs the default";
    TesseractEngine engine(QStringLiteral("chi_sim"));
    const TestPage page = horizontalPage(simplifiedParagraphLines().mid(0, 2), 24, 8);
    const int before = threadsOfThisProcess();
    const Recognition result = engine.recognize(
        page.image.convertToFormat(QImage::Format_Grayscale8), TesseractEngine::Layout::Block);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(threadsOfThisProcess(), before);
}

TEST(EngineThreads, AnEngineLoadedWithoutTheLegacyTablesReadsAsUsual) {
    // The tables are left out by a switch that must be off again once the engine is up:
    // left on, recognition would take the training path and read nothing.
    TesseractEngine engine(QStringLiteral("chi_tra"));
    const QStringList lines = traditionalColumns().mid(0, 3);
    const TestPage page = horizontalPage(lines, 28, 12);
    const Recognition result = engine.recognize(
        page.image.convertToFormat(QImage::Format_Grayscale8), TesseractEngine::Layout::Block);
    ASSERT_FALSE(result.failed);
    QStringList read;
    for (const RecognizedLine& line : result.lines)
        read << QString(line.text).remove(u' ');
    EXPECT_LE(characterErrorRate(page.text, read.join(u'\n')), 0.1)
        << read.join(u'\n').toStdString();
    EXPECT_GE(result.characters.size(), 30);
}

}  // namespace
}  // namespace moye::test
