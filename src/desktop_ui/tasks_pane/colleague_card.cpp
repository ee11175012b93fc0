/*
 * Builds a fixed column of labels and a close button for one colleague. The texts are set once, in
 * the constructor, and the getters read them back from the labels. The card does not close itself:
 * the button only raises closeRequested and leaves the rest to whoever is connected.
 */
#include "desktop_ui/tasks_pane/colleague_card.h"

#include "screens/widgets/kit/kit_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel::tasks_pane {

ColleagueCard::ColleagueCard(EmployeeElement colleague, bool byMe, QWidget *parent)
    : QWidget(parent), _colleague(std::move(colleague)) {
    setObjectName(QStringLiteral("ColleagueCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(8);
    // A name of spaces alone counts as blank; the e-mail then serves as the title and appears
    // twice. Read from the member, as the parameter has been moved from.
    const QString name = _colleague.name.trimmed();
    _title = new QLabel(name.isEmpty() ? _colleague.email : name, this);
    // Synced names are shown as typed, never as markup.
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(kit::kitFont(18, 600));
    _email = new QLabel(_colleague.email, this);
    _email->setTextFormat(Qt::PlainText);
    _email->setFont(kit::kitFont(14));
    _email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette hint = _email->palette();
    hint.setColor(QPalette::WindowText, kit::hintColor());
    _email->setPalette(hint);
    // The flag picks only the wording; the number is taskCount in both cases.
    _tasks = new QLabel(kit::loc(byMe ? QStringLiteral("tp_assigned_by_me") : QStringLiteral("tp_assigned_to_me")) +
                                QStringLiteral(": ") + QString::number(_colleague.taskCount),
                        this);
    _tasks->setFont(kit::kitFont(14));
    _close = new QPushButton(kit::loc(QStringLiteral("tl_close")), this);
    _close->setCursor(Qt::PointingHandCursor);
    connect(_close, &QPushButton::clicked, this, &ColleagueCard::closeRequested);
    column->addWidget(_title);
    column->addWidget(_email);
    column->addSpacing(4);
    column->addWidget(_tasks);
    // Takes up the spare height, which keeps the button at the bottom of a taller card.
    column->addStretch(1);
    column->addWidget(_close, 0, Qt::AlignRight);
}

QString ColleagueCard::title() const { return _title->text(); }
QString ColleagueCard::email() const { return _email->text(); }
QString ColleagueCard::tasksLine() const { return _tasks->text(); }

} // namespace vel::tasks_pane
