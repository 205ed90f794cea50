#pragma once

#include "platform/DeploySettings.h"

#include <QString>

namespace moye {

// The main program the launcher starts: bin/moye_ocr beside the launcher.
QString mainProgramPath(const QString& launcherFolder);

// The deploy settings, from the one place deployers put them: the main program's
// folder (bin/), where the main program reads them too.
DeploySettings launcherSettings(const QString& launcherFolder);

// The texts of the launcher's message window. A contact setting left empty leaves its
// part of the sentence out.
QString missingProgramText();
QString contactText(const DeploySettings& settings);

}  // namespace moye
