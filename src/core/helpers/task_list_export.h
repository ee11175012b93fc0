#pragma once

#include "core/helpers/clipboard_text.h"
#include "core/helpers/task_element_traits.h"

#include <QList>
#include <QString>

namespace vel {

// The product's web sites named in the export footer (configuration values).
struct ExportSites {
    QString russian;       // used when the language setting is "ru"
    QString international; // otherwise
};

// The footer of an exported task list: a line break, "From Velora: " in the interface language
// and a line break, then the web site chosen by the language setting (the two may differ).
QString taskListExportFooter(const QString &interfaceLanguage, const QString &languageSetting,
                             const ExportSites &sites);

// A task list as plain text or Markdown check-list lines, for the clipboard or the share sheet.
template <class Task>
class TaskListExport {
public:
    TaskListExport(QList<Task> tasks, bool showDescription, bool useMarkdown)
        : tasks(std::move(tasks)), showDescription(showDescription), useMarkdown(useMarkdown) {}

    const QList<Task> tasks;
    const bool showDescription;
    const bool useMarkdown;

    // Two lines per task (title, then description or nothing), then the footer. Names and
    // descriptions are written as stored, without escaping.
    QString text(const QString &interfaceLanguage, const QString &languageSetting, const ExportSites &sites) const {
        QString out;
        for (const Task &t : tasks) {
            const QString name = TaskElementTraits<Task>::name(t);
            if (useMarkdown) out += QStringLiteral("- [ ] **") + name + QStringLiteral("**");
            else out += QStringLiteral("\u2013 ") + name;
            out += QLatin1Char('\n');
            const QString description = TaskElementTraits<Task>::description(t);
            if (showDescription && !description.isEmpty()) {
                if (useMarkdown) out += QStringLiteral("  *") + description + QStringLiteral("*");
                else out += QStringLiteral("  ") + description;
            }
            out += QLatin1Char('\n');
        }
        return out + footer(interfaceLanguage, languageSetting, sites);
    }

    QString footer(const QString &interfaceLanguage, const QString &languageSetting, const ExportSites &sites) const {
        return taskListExportFooter(interfaceLanguage, languageSetting, sites);
    }

    // Puts the text on the clipboard as plain text.
    void copy(const QString &interfaceLanguage, const QString &languageSetting, const ExportSites &sites) const {
        ClipboardText::set(text(interfaceLanguage, languageSetting, sites));
    }
};

} // namespace vel
