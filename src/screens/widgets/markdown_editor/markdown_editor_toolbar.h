#pragma once

// The formatting toolbar of the description editor: twelve buttons in four groups, the active
// ones on a muted background; the link button works only over a selection. The compact form is
// the floating toolbar of the desktop editor.

#include "screens/widgets/markdown_editor/description_editor_controller.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QSet>

namespace vel {

class MarkdownEditorToolbarItem : public QAbstractButton {
    Q_OBJECT
public:
    MarkdownEditorToolbarItem(MarkdownEditAction action, QString iconAsset, QWidget *parent = nullptr);
    MarkdownEditAction action() const { return _action; }
    QString iconAsset() const { return _icon; }
    void setActive(bool active);
    bool isActive() const { return _active; }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    MarkdownEditAction _action;
    QString _icon;
    bool _active = false;
};

class MarkdownEditorToolbar : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownEditorToolbar(bool compact, QWidget *parent = nullptr);
    void setState(const QSet<MarkdownEditAction> &active, bool hasSelection);
    MarkdownEditorToolbarItem *item(MarkdownEditAction action) const;
    bool isCompact() const { return _compact; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void actionTriggered(MarkdownEditAction action);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool _compact;
    QList<MarkdownEditorToolbarItem *> _items;
    QWidget *_row;
};

// Icon asset of an action's toolbar button.
QString markdownEditActionIcon(MarkdownEditAction action);

} // namespace vel
