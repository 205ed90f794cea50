#pragma once

#include "platform/DeploySettings.h"

#include <QString>

namespace moye {

// The help text the upper pane shows until it is first used.
QString memo1StartText(const DeploySettings& settings);

}  // namespace moye
