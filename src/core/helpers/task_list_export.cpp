/*
 * Builds the closing lines of an exported list from two independent settings: the interface
 * language picks the word and the language setting picks the site, so "De" can stand above the
 * Russian site.
 */
#include "core/helpers/task_list_export.h"

namespace vel {

QString taskListExportFooter(const QString &interfaceLanguage, const QString &languageSetting,
                             const ExportSites &sites) {
    QString word = QStringLiteral("From");
    if (interfaceLanguage == QLatin1String("ru")) word = QString::fromUtf8("\u041E\u0442"); // "От"
    else if (interfaceLanguage == QLatin1String("pt") || interfaceLanguage == QLatin1String("es"))
        word = QStringLiteral("De");
    const QString site = languageSetting == QLatin1String("ru") ? sites.russian : sites.international;
    return QStringLiteral("\n") + word + QStringLiteral(" Velora: \n") + site;
}

} // namespace vel
