/*
 * Rewrites form-style filters for Qt: "Images|*.png;*.jpg" becomes "Images (*.png *.jpg)", and a
 * last part without a partner is dropped.
 */
#include "platform/Dialogs.h"

namespace moye {

QString toQtFilter(const QString& formFilter) {
    const QStringList parts = formFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << parts[i] + u" (" + patterns + u')';
    }
    return filters.join(u";;");
}

}  // namespace moye
