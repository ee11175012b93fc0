#pragma once

// The dialog that copies or shares a task list as text: two switches (descriptions, Markdown), a
// preview of the text and the "Copy" and "Share" buttons. The text is the task-list export of
// the foundation; the dialog closes after a copy and after a successful share.

#include "screens/task_list/task_status_change.h" // before the export: how it reads a task
#include "core/helpers/task_list_export.h"
#include "domain/models/elements/task_element.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QWidget>
#include <functional>

class QLabel;

namespace vel {

struct TaskListExportOptions {
    QString interfaceLanguage = QStringLiteral("en");
    QString languageSetting = QStringLiteral("en");
    ExportSites sites;
    // The platform share sheet; true when something was shared.
    std::function<QCoro::Task<bool>(QString text)> share;
};

// The options of the running program: the interface language, the language setting and the
// configured sites (the platform's share sheet stays the caller's).
TaskListExportOptions currentTaskListExportOptions();

// The round switch of the option rows.
class ExportSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ExportSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent *) override;
};

class DesktopTaskListExportDialog : public QWidget {
    Q_OBJECT
public:
    DesktopTaskListExportDialog(QList<TaskElement> tasks, TaskListExportOptions options, QWidget *parent = nullptr);

    QString exportText() const;
    QString previewHtml() const;
    ExportSwitch *descriptionSwitch() const { return _description; }
    ExportSwitch *markdownSwitch() const { return _markdown; }
    QAbstractButton *copyButton() const { return _copy; }
    QAbstractButton *shareButton() const { return _share; }
    QLabel *preview() const { return _preview; }

    void copy();
    QCoro::Task<> share();

private:
    void refresh();
    TaskListExport<TaskElement> makeExport() const;

    QList<TaskElement> _tasks;
    TaskListExportOptions _options;
    ExportSwitch *_description;
    ExportSwitch *_markdown;
    QLabel *_preview = nullptr;
    QAbstractButton *_copy;
    QAbstractButton *_share;
};

// Drops the keyboard focus and opens the dialog with the tasks; completes when it closes.
QCoro::Task<> showTaskListExport(QWidget *context, QList<TaskElement> tasks, TaskListExportOptions options = {});

} // namespace vel
