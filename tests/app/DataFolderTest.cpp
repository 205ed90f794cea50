/*
 * Checks that chooseDataFolder takes the program folder if set.dat lies there and otherwise
 * creates and returns a folder under the documents folder.
 */
#include "app/DataFolder.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(DataFolder, ProgramFolderWhenItHoldsSetDatElseDocumentsFolderCreated) {
    test::TempDir dir;
    const QString program = dir.mkdir("program");
    const QString documents = dir.mkdir("documents");

    EXPECT_EQ(chooseDataFolder(program, documents), documents + u"/墨叶OCR/"_s);
    EXPECT_TRUE(dir.exists(u"documents/墨叶OCR"_s));

    dir.write("program/set.dat", "count=1\r\n");
    // The documents folder exists since the first call, yet set.dat decides.
    EXPECT_EQ(chooseDataFolder(program, documents), program + u"/"_s);
}

}  // namespace
}  // namespace moye
