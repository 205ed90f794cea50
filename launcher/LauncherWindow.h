#pragma once

#include <QDialog>

namespace moye {
struct DeploySettings;
}

// The launcher's only window, shown when the main program is missing: "提示" with the
// two explanation labels and the OK button that ends the launcher.
class LauncherWindow : public QDialog {
    Q_OBJECT

public:
    explicit LauncherWindow(const moye::DeploySettings& settings, QWidget* parent = nullptr);
};
