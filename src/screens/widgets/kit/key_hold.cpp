#include "screens/widgets/kit/key_hold.h"

#include "core/utils/logger/logger.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

namespace vel::kit {

namespace {

class KeyHold final : public QObject {
public:
    explicit KeyHold(QWidget *field) : QObject(field), _field(field) { qApp->installEventFilter(this); }
    ~KeyHold() override {
        if (!_held.empty())
            logger().warning(QStringLiteral("Keys held for a field that never took the focus were dropped: ") +
                             QString::number(_held.size()));
        holds().removeOne(this);
    }
    static QList<KeyHold *> &holds() {
        static QList<KeyHold *> all;
        return all;
    }
    int held() const { return int(_held.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!_field) return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            // The field has the keys from now on: what was held goes first, before any key that
            // comes after (the hand-over waits for the focus change to finish).
            if (watched == _field && _field->hasFocus() && !_handing) {
                _handing = true;
                QTimer::singleShot(0, this, [this] { handOver(); });
            }
            return false;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (_handing) {
                // A key that reaches the field after its focus came: the held ones go first.
                handOver();
                return false;
            }
            if (!typedAt(watched)) return false;
            auto *key = static_cast<QKeyEvent *>(event);
            if (event->type() == QEvent::ShortcutOverride) {
                // No shortcut acts on a key that is meant for the field.
                key->accept();
                return true;
            }
            if (_held.size() < kMaxHeld) _held.emplace_back(key->clone());
            return true;
        }
        case QEvent::MouseButtonPress:
            // The person points somewhere: what was typed before that was meant for the field.
            handOver();
            return false;
        default: return false;
        }
    }

private:
    static constexpr std::size_t kMaxHeld = 4096;

    // A key the keyboard sends to the field's window while the field waits for the focus: it
    // reaches the focus widget there (the window itself when nothing has the focus). A key sent
    // straight to some widget is not the keyboard's and goes on.
    bool typedAt(QObject *watched) const {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || _field->hasFocus() || w->window() != _field->window()) return false;
        QWidget *focus = QApplication::focusWidget();
        return focus ? w == focus : w == w->window();
    }
    void handOver() { release(_field); }
    void release(QWidget *to) {
        qApp->removeEventFilter(this);
        std::vector<std::unique_ptr<QKeyEvent>> held;
        held.swap(_held);
        if (to)
            for (auto &k : held) QCoreApplication::sendEvent(to, k.get());
        deleteLater();
        _field = nullptr;
    }

    QPointer<QWidget> _field;
    std::vector<std::unique_ptr<QKeyEvent>> _held;
    bool _handing = false;
};

} // namespace

void holdKeysFor(QWidget *field) {
    if (!field || field->hasFocus() || !qApp) return;
    for (KeyHold *h : KeyHold::holds())
        if (h->parent() == field) return; // held already
    KeyHold::holds() << new KeyHold(field);
}

int heldKeyCount() {
    int n = 0;
    for (KeyHold *h : KeyHold::holds()) n += h->held();
    return n;
}

} // namespace vel::kit
