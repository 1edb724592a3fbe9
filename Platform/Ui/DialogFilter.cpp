/*
 * Rebuilds description and pattern pairs as QFileDialog filters, dropping a last part that has no
 * partner.
 */
#include "Platform/Ui/DialogFilter.h"

#include <QStringList>

QString DialogFilter(const QString& pairs) {
    const QStringList parts = pairs.split(u'|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const qsizetype open = description.lastIndexOf(QStringLiteral(" ("));
        // "Text (*.txt)" paired with "*.txt;*.log" becomes "Text (*.txt *.log)".
        if (open > 0 && description.endsWith(u')'))
            description = description.left(open).trimmed();
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        filters << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters.join(QStringLiteral(";;"));
}
