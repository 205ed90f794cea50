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

}  // namespace
}  // namespace moye::test
