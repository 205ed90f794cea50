/*
 * Loads Qt's own message catalogue for simplified Chinese and installs it in the application, if
 * it can be found.
 */
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace moye {

QTranslator* installQtChineseTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    // The window speaks simplified Chinese whatever the system's language is.
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Although app owns it, it is deleted now so that a failed attempt leaves no unused object
        // behind.
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace moye
