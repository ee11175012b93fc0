#pragma once

// One property chip of the quick add and its texts: a stadium with the property's icon (or the
// performer's initial) and its value, or its name when names are shown.

#include "domain/bloc/add_task/quick_add_session.h"
#include "domain/models/settings/task_creation_settings.h"

#include <QAbstractButton>

namespace vel::quick_add {

QString propertyLabel(TaskCreationProperty p);
QString propertyIcon(TaskCreationProperty p);
// "text" or "text · more n-1".
QString withMore(const QString &text, qsizetype count);
// The chip text of a property in the form, empty when it has no value.
QString chipValue(QuickAddSession &session, TaskCreationProperty p);
// The title of a repeat map ("Every week"), empty when it does not repeat.
QString repeatTitle(const QVariantMap &repeat);

class QuickAddChip : public QAbstractButton {
    Q_OBJECT
public:
    QuickAddChip(TaskCreationProperty property, QWidget *parent = nullptr);
    TaskCreationProperty property() const { return _property; }
    // The value (empty: the label when names are shown, else only the icon), the file count
    // badge, and the marker colours for the colour chip.
    void setContent(const QString &value, bool showName, int count = 0, const QString &markerBackground = {},
                    const QString &markerForeground = {});
    QString shownText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TaskCreationProperty _property;
    QString _value;
    bool _showName = true;
    int _count = 0;
    QString _markerBg, _markerFg;
};

} // namespace vel::quick_add
