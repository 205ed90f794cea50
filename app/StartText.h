#pragma once

#include "platform/DeploySettings.h"

#include <QString>

namespace moye {

// The help text the upper pane shows until it is first used.
QString memo1StartText(const DeploySettings& settings);

// The line the lower pane gets when secret values are kept in a key file or in memory.
QString keyStoreNotice(bool keyFile);

}  // namespace moye
