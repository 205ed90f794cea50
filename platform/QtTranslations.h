#pragma once

class QCoreApplication;
class QTranslator;

namespace moye {

// Qt's own texts (the standard buttons, the file dialogs) in Chinese like the rest of
// the window, from the translations installed with Qt (Debian: qt6-translations-l10n),
// found where this Qt looks for its translations. Returns the installed translator,
// owned by the application, or nullptr when none is installed.
QTranslator* installQtChineseTranslations(QCoreApplication& app);

}  // namespace moye
