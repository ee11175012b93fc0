#pragma once

// The keepers of caret and selection visibility for the editable text fields of a properties
// column. Qt's text fields draw no selection handles or floating selection toolbar, so nothing
// can stray outside the scrolling area: both wrappers only hold their child and keep the shape
// that the task and card windows build against.

#include <QVBoxLayout>
#include <QWidget>

namespace vel {

// Around the scrolling properties column.
class PropertiesTextSelectionViewport : public QWidget {
public:
    explicit PropertiesTextSelectionViewport(QWidget *child, QWidget *parent = nullptr)
        : QWidget(parent), _child(child) {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(child);
    }
    QWidget *child() const { return _child; }

private:
    QWidget *_child;
};

// Around one editable field.
class PropertiesTextSelectionVisibility : public QWidget {
public:
    explicit PropertiesTextSelectionVisibility(QWidget *child, QWidget *parent = nullptr)
        : QWidget(parent), _child(child) {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(child);
        setFocusProxy(child);
    }
    QWidget *child() const { return _child; }

private:
    QWidget *_child;
};

} // namespace vel
