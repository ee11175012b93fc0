#pragma once

// The functions menu of the task details header (copy the task's link, grant access, delete,
// and when and by whom the task was created) and the grant-access popover it opens.

#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace vel::task_details {

enum class TaskMenuAction { copyLink, share, deleteTask, convertToCard };

// The internal link of a task: vel://planning?{UID}.
QString taskLink(const QString &uid);
// "Created 05.03.2024 at 10:00 by Ann" in the interface language.
QString createdLine(const TaskElement &task);
// The entries of the menu for the task, the information line last.
std::vector<kit::MenuActionEntry> taskMenuEntries(const TaskElement &task);

// Whom the grant-access popover offers: the members in their order, then the addresses that
// have access but belong to nobody listed; each address once (any letter case), never the
// signed-in user's own; those with access are ticked.
QList<Persons> grantAccessSuggestions(const QList<Persons> &members, const QString &sharedEmails, const QString &login);

// The body of the grant-access popover: Reset, a search field (a typed address can be added),
// the rows with check boxes and Save.
class GrantAccessView : public QWidget {
    Q_OBJECT
public:
    GrantAccessView(QString title, QList<Persons> suggestions, QString currentUserEmail, QWidget *parent = nullptr);
    const QList<Persons> &members() const { return _members; }
    QLineEdit *search() const { return _search; }
    void setQuery(const QString &text);
    void toggle(int index);
    // The organisation's members read again after an invitation: those not listed yet join the
    // end, unticked (the user's own address never).
    void addMembers(const QList<Persons> &members);
    // The ticked entries in list order.
    QList<Persons> chosen() const;
    // The rows shown now (their e-mails).
    QStringList shownEmails() const;

private:
    void rebuild();
    QList<Persons> _members;
    QString _me;
    std::optional<QString> _typed;
    QLineEdit *_search;
    QVBoxLayout *_rows;
};

// The grant-access popover under anchor: the chosen persons, an empty list after Reset, none when
// dismissed.
QCoro::Task<std::optional<QList<Persons>>>
showDesktopGrantAccessDialog(QWidget *anchor, QString title, QList<Persons> suggestions, QString currentUserEmail);

// Opens the menu under the header's menu button and runs the chosen entry. closeWindow takes
// the task window away (after a deletion).
QCoro::Task<> showTaskFunctionsMenu(QWidget *button, std::shared_ptr<TaskPropertiesBloc> holder,
                                    std::function<void()> closeWindow);
// Runs one entry for the task with that uid, while the holder still shows it.
QCoro::Task<> handleTaskFunctionsMenuAction(QWidget *context, std::shared_ptr<TaskPropertiesBloc> holder,
                                            TaskMenuAction action, QString uid, std::function<void()> closeWindow);

} // namespace vel::task_details

Q_DECLARE_METATYPE(vel::task_details::TaskMenuAction)
