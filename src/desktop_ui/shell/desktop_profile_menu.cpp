/*
 * Draws the sidebar's profile button, opens its popup menu and runs the synchronisation started
 * from there. showMenu pushes a popup route whose builder lays out the rows; a click on settings,
 * statistics or log out closes the route with that action as its result, and the action signal
 * follows from the route's completion. The sync row leaves the menu open and hands over to
 * requestSync, whose coroutine may outlive both menu and button. For that reason the request flag
 * is a shared bool and the widgets are held through QPointer.
 */
#include "desktop_ui/shell/desktop_profile_menu.h"

#include "core/async/async.h"
#include "data/services/sync_service/sync_service.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/shell/shell_icons.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QTimer>
#include <QVariantAnimation>

namespace vel::shell {

namespace {

// One row of the menu: an 18-pixel icon, a 12-pixel gap and the label; the icon may spin.
class ProfileMenuRow : public QAbstractButton {
public:
    ProfileMenuRow(QString icon, QString label, QWidget *parent) : QAbstractButton(parent), _icon(std::move(icon)) {
        setText(label);
        setAccessibleName(label);
        // A menu's item: the layer of the menu reads as a menu.
        kit::a11y::setRole(this, QAccessible::MenuItem);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // 224 wide, or as wide as the label needs in the language and the text size in force.
    QSize sizeHint() const override {
        // 38 is where the label starts (8 + 18 + 12), 8 the right inset that paintEvent keeps, and
        // 2 is spare room. A label 200 pixels wide asks for 248; a short one gets 224, which with
        // the menu's two 8-pixel margins makes the 240 that placement uses as its minimum.
        const int label = 38 + QFontMetrics(kit::kitFont(15, 500)).horizontalAdvance(text()) + 8 + 2;
        return QSize(std::max(224, label), _note.isEmpty() ? 36 : 52);
    }
    // A second line in the error colour under the label (the row's state); empty: none.
    void setNote(const QString &note) {
        if (note == _note) return;
        _note = note;
        setAccessibleDescription(note);
        // The vertical size policy is Fixed, so the layout takes the row's height from sizeHint;
        // it has to be told by updateGeometry that the answer changed between 36 and 52.
        setMinimumHeight(note.isEmpty() ? 36 : 52);
        updateGeometry();
        update();
    }
    QString note() const { return _note; }
    void setSpinning(bool spinning) {
        if (spinning == _spinning) return;
        _spinning = spinning;
        // Under reduced motion the row still counts as spinning, but no animation is made and the
        // icon stays upright.
        if (spinning && !kit::reducedMotion()) {
            _spin = new QVariantAnimation(this);
            _spin->setStartValue(0.0);
            _spin->setEndValue(360.0);
            _spin->setDuration(1000);
            _spin->setLoopCount(-1);
            connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                _angle = v.toDouble();
                update();
            });
            // The animation loops until stopped and then deletes itself, which is why _spin is a
            // QPointer and needs no reset by hand.
            _spin->start(QAbstractAnimation::DeleteWhenStopped);
        } else if (!spinning && _spin) {
            _spin->stop();
            // The icon goes back upright; otherwise it would stay at the angle where the animation
            // stopped.
            _angle = 0;
        }
        update();
    }
    bool spinning() const { return _spinning; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if ((underMouse() || hasFocus()) && isEnabled()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            p.fillPath(path, kit::withOpacity(kit::textColor(), 0.08));
        }
        const QColor iconTint = kit::role(AppColorRole::iconGrey500, kit::hintColor());
        // With a note the label line is 26 high and starts at 4, so the icon's top is 4 + (26 -
        // 18) / 2 = 8. Without one the line fills the row and the icon's top is (36 - 18) / 2 = 9.
        const double lineTop = _note.isEmpty() ? 0 : 4;
        const double lineHeight = _note.isEmpty() ? height() : 26;
        const QRectF iconRect(8, lineTop + (lineHeight - 18) / 2.0, 18, 18);
        // The origin moves to the icon's centre so that the rotation turns it in place, hence the
        // rectangle from -9 to 9. The restore keeps the label and the note from turning too.
        p.save();
        p.translate(iconRect.center());
        p.rotate(_angle);
        paintShellIcon(p, QRectF(-9, -9, 18, 18), _icon, QSize(18, 18), iconTint);
        p.restore();
        p.setFont(kit::kitFont(15, 500));
        p.setPen(isEnabled() ? kit::textColor() : kit::withOpacity(kit::textColor(), 0.5));
        p.drawText(QRectF(38, lineTop, width() - 46, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (!_note.isEmpty()) {
            p.setFont(kit::kitFont(12, 400));
            p.setPen(kit::role(AppColorRole::textPrimaryRed500, QColor(0xE5, 0x39, 0x35)));
            // The note starts 4 pixels inside the label's line to sit close under it: in a
            // 52-pixel row it runs from 26 to 48. A text too long for the width is elided, as the
            // row does not widen for it.
            const QRectF noteRect(38, lineTop + lineHeight - 4, width() - 46, height() - lineTop - lineHeight);
            p.drawText(noteRect, Qt::AlignTop | Qt::AlignLeft,
                       p.fontMetrics().elidedText(_note, Qt::ElideRight, int(noteRect.width())));
        }
    }
    void keyPressEvent(QKeyEvent *e) override {
        // QAbstractButton clicks on Space by itself; Return and Enter need this branch.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
            QWidget *next = e->key() == Qt::Key_Down ? nextInFocusChain() : previousInFocusChain();
            // The focus chain is a ring through the whole window, so the walk skips whatever is
            // not an enabled button inside this menu. Down on the last row thus comes round to the
            // first enabled one, and a disabled row is passed over. If there is no other candidate
            // the walk ends at this row, which keeps the focus.
            while (next && next != this &&
                   !(qobject_cast<QAbstractButton *>(next) && next->isEnabled() && parentWidget()->isAncestorOf(next)))
                next = e->key() == Qt::Key_Down ? next->nextInFocusChain() : next->previousInFocusChain();
            if (next) next->setFocus(Qt::TabFocusReason);
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }

private:
    QString _icon;
    QString _note;
    bool _spinning = false;
    // Degrees, written by the animation and read by paintEvent.
    double _angle = 0;
    QPointer<QVariantAnimation> _spin;
};

} // namespace

DesktopProfileMenuButton::DesktopProfileMenuButton(QWidget *parent)
    : DesktopSidebarItem(kit::loc(QStringLiteral("shell_profile_settings")), QStringLiteral("profile"), parent) {
    setObjectName(QStringLiteral("SidebarProfile"));
    setCompact(true);
    connect(this, &QAbstractButton::clicked, this, [this] { showMenu(); });
}

// The service may go before the button (its listener then finds no button and does nothing).
DesktopProfileMenuButton::~DesktopProfileMenuButton() = default;

void DesktopProfileMenuButton::setSyncService(SyncService *sync) {
    // The old service loses its listener before _sync is replaced; otherwise it would go on
    // switching the mark of a button that now follows another service. An id of 0 means that no
    // listener is registered.
    if (_sync && _failingListener) _sync->keepsFailingNotifier().removeListener(_failingListener);
    _failingListener = 0;
    _sync = sync;
    if (!sync) {
        setSyncFailing(false);
        return;
    }
    QPointer<DesktopProfileMenuButton> self(this);
    _failingListener = sync->keepsFailingNotifier().addListener([self](bool failing) {
        if (self) self->setSyncFailing(failing);
    });
    // The value already held is taken over at once, so a service that was failing before it was
    // set here shows the mark without waiting for a change.
    setSyncFailing(sync->keepsFailingNotifier().value());
}

void DesktopProfileMenuButton::setSyncFailing(bool failing) {
    if (failing == _syncFailing) return;
    _syncFailing = failing;
    // The tooltip keeps the label on its first line and adds the failure on a second; the
    // accessible description carries the failure alone, since the name already says the label.
    setToolTip(failing ? kit::loc(QStringLiteral("shell_profile_settings")) + QStringLiteral("\n") +
                               kit::loc(QStringLiteral("shell_sync_keeps_failing"))
                       : kit::loc(QStringLiteral("shell_profile_settings")));
    setAccessibleDescription(failing ? kit::loc(QStringLiteral("shell_sync_keeps_failing")) : QString());
    update();
}

void DesktopProfileMenuButton::paintEvent(QPaintEvent *e) {
    DesktopSidebarItem::paintEvent(e);
    if (!_syncFailing) return;
    // A red mark at the top right corner, ringed with the sidebar's colour.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In the 36-pixel button the centre is (25, 11). The radius of 5 and half of the 2-pixel ring
    // reach 6 pixels out, so the mark covers x 19 to 31 and y 5 to 17, over the icon's corner. It
    // has to be painted after the base item.
    const QPointF c(width() - 11.0, 11.0);
    p.setPen(QPen(kit::role(AppColorRole::navigationBackground, kit::surfaceColor()), 2));
    p.setBrush(kit::role(AppColorRole::textPrimaryRed500, QColor(0xE5, 0x39, 0x35)));
    p.drawEllipse(c, 5, 5);
}

void DesktopProfileMenuButton::setActionAvailable(DesktopProfileAction action, bool available, const QString &why) {
    // The earlier entry goes first, so an action has at most one entry and a repeated call
    // replaces the reason. An open menu works on a copy of this list; a change shows at the next
    // opening.
    std::erase_if(_unavailable, [action](const auto &u) { return u.first == action; });
    if (!available) _unavailable.emplace_back(action, why);
}

void DesktopProfileMenuButton::setInteractive(bool enabled) {
    _interactive = enabled;
    refresh();
}

void DesktopProfileMenuButton::refresh() {
    // Two conditions meet here, so closing the menu does not enable a button that was made
    // non-interactive meanwhile.
    setEnabled(_interactive && !_menuOpen);
    setSelected(_menuOpen);
}

// Null while no menu exists: _route is a QPointer and empties itself when the route is destroyed.
QWidget *DesktopProfileMenuButton::menu() const { return _route ? _route->content() : nullptr; }

// The menu's bottom edge is kept 8 pixels above the item. For a 1000 x 800 layer, a corner at (14,
// 744) and content 180 high, bottom is 800 - 744 + 8 = 64, so the result is (14, 556) with size
// 240 x 180, ending at 736. The menu stays 8 pixels from the layer's edges where there is room,
// and content higher than the space above the item is cut to that space.
QRect DesktopProfileMenuButton::placement(QSize overlay, QPoint corner, int contentHeight, int contentWidth) {
    const int W = overlay.width(), H = overlay.height();
    const int width = std::clamp(std::max(240, contentWidth), 0, std::max(0, W - 16));
    const int bottom = std::clamp(H - corner.y() + 8, 8, std::max(8, H - 8));
    const int left = std::clamp(corner.x(), 8, std::max(8, W - width - 8));
    const int maxHeight = std::max(0, H - bottom - 8);
    const int height = std::min(contentHeight, maxHeight);
    return QRect(left, H - bottom - height, width, height);
}

void DesktopProfileMenuButton::showMenu() {
    if (!_interactive || _menuOpen) return;
    kit::Navigator *nav = kit::Navigator::rootOf(this);
    kit::OverlayHost *host = kit::OverlayHost::of(this);
    if (!nav || !host) return;
    // Both positions are taken in the window's coordinates, and their difference is the button's
    // corner in the overlay layer, the system in which placement works.
    const QPoint corner = mapTo(window(), QPoint(0, 0)) - host->layer()->mapTo(window(), QPoint(0, 0));
    QPointer<DesktopProfileMenuButton> self(this);
    auto requested = _syncRequested;
    SyncService *sync = _sync;
    const auto unavailable = _unavailable;
    // Shared because the builder stores the id and the route's completion reads it to remove the
    // listener; 0 means none.
    auto listener = std::make_shared<int>(0); // the sync indicator's listener while the menu is open
    auto content = [self, requested, sync, unavailable, listener](QWidget *parent) -> QWidget * {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("ProfileMenu"));
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(0);
        auto addRow = [&](const char *icon, const char *key, const char *name) {
            auto *row = new ProfileMenuRow(QString::fromLatin1(icon), kit::loc(QString::fromLatin1(key)), list);
            row->setObjectName(QString::fromLatin1(name));
            column->addWidget(row);
            return row;
        };
        auto *settings = addRow("gear", "shell_profile_settings", "ProfileMenu_settings");
        auto *statistics = addRow("chart", "shell_profile_statistics", "ProfileMenu_statistics");
        auto *syncRow = addRow("sync", "shell_profile_sync", "ProfileMenu_sync");
        auto *divider = new QFrame(list);
        divider->setFixedHeight(1);
        divider->setStyleSheet(
                QStringLiteral("background: %1; margin: 4px 0;")
                        .arg(kit::role(AppColorRole::subtleDivider, kit::hintColor()).name(QColor::HexArgb)));
        column->addSpacing(4);
        column->addWidget(divider);
        column->addSpacing(4);
        auto *logout = addRow("logout", "shell_profile_logout", "ProfileMenu_logout");
        for (const auto &[a, why] : unavailable) {
            // Whatever is neither settings nor statistics falls to the log out row, so a new
            // DesktopProfileAction needs a branch of its own here.
            QWidget *row = a == DesktopProfileAction::settings ? static_cast<QWidget *>(settings)
                    : a == DesktopProfileAction::statistics    ? static_cast<QWidget *>(statistics)
                                                               : static_cast<QWidget *>(logout);
            row->setEnabled(false);
            row->setToolTip(why);
        }
        // A click only closes the route with the action's number as result; the signal is emitted
        // in the completion below, after the menu's state has been reset.
        auto close = [list](DesktopProfileAction a) { kit::closeRoute(list, QVariant(int(a))); };
        QObject::connect(settings, &QAbstractButton::clicked, list, [close] { close(DesktopProfileAction::settings); });
        QObject::connect(statistics, &QAbstractButton::clicked, list,
                         [close] { close(DesktopProfileAction::statistics); });
        QObject::connect(logout, &QAbstractButton::clicked, list, [close] { close(DesktopProfileAction::logout); });
        // The row spins while a run asked from here or elsewhere is under way; it is disabled
        // only while our own request runs.
        QPointer<ProfileMenuRow> rowPtr(syncRow);
        // Works the row's whole look out afresh from the shared flag and the service, so it can be
        // called at any moment and in any order. The QPointer covers a call that comes when the
        // row is already gone.
        auto look = [rowPtr, requested, sync] {
            if (!rowPtr) return;
            const bool running = sync && sync->isSyncingNotifier().value();
            rowPtr->setSpinning(*requested || running);
            rowPtr->setEnabled(!*requested);
            const bool failing = sync && sync->keepsFailingNotifier().value();
            rowPtr->setNote(failing ? kit::loc(QStringLiteral("shell_sync_keeps_failing")) : QString());
        };
        // A menu reopened during a run shows it straight away, since the flag belongs to the
        // button and not to the menu.
        look();
        if (sync) *listener = sync->isSyncingNotifier().addListener([look](bool) { look(); });
        // requestSync raises the flag first, so the look that follows already finds the row
        // spinning and disabled.
        QObject::connect(syncRow, &QAbstractButton::clicked, list, [self, syncRow, look] {
            if (self) self->requestSync(syncRow);
            look();
        });
        auto *surface = new kit::DesktopMenuSurface(list, parent);
        surface->setFloating(true);
        // The focus is set on the next turn of the event loop, after this builder has returned.
        // With list as context the call is dropped if the menu is destroyed before that.
        QTimer::singleShot(0, list, [list] {
            for (auto *row : list->findChildren<ProfileMenuRow *>())
                if (row->isEnabled()) {
                    row->setFocus(Qt::TabFocusReason);
                    break;
                }
        });
        return surface;
    };
    auto layout = [corner](QSize layer, QWidget *content) {
        const QMargins m = kit::DesktopMenuSurface::shadowMargins();
        const QSize hint = content->sizeHint();
        // The surface's hint includes its shadow margins. They are taken off the height so that
        // placement positions the visible body, and added back to let the shadow fall outside it.
        QRect r = placement(layer, corner, hint.height() - m.top() - m.bottom(), hint.width());
        return r.marginsAdded(m);
    };
    auto *route = new kit::PopupRoute(content, layout, QStringLiteral("/profile_menu"));
    route->barrierColor = Qt::transparent;
    _route = route;
    _menuOpen = true;
    refresh();
    const Completer<QVariant> done = nav->push(route);
    done.then([self, sync, listener](const QVariant &result) {
        // The listener goes when the menu closes.
        if (sync && *listener) sync->isSyncingNotifier().removeListener(*listener);
        *listener = 0;
        // This check comes after the listener's removal, which has to happen even when the button
        // no longer exists.
        if (!self) return;
        self->_menuOpen = false;
        self->refresh();
        // An invalid result means that the menu was closed without a choice, and nothing is
        // reported. The state is reset before the signal, so a slot finds the button usable again.
        if (result.isValid()) Q_EMIT self->action(DesktopProfileAction(result.toInt()));
    });
}

void DesktopProfileMenuButton::requestSync(QWidget *row) {
    // One request at a time: the flag stays up until the coroutine ends, even if the menu is
    // closed and opened again meanwhile. The row must be a ProfileMenuRow, because the coroutine
    // casts it back to that type.
    if (*_syncRequested || !_sync) return;
    *_syncRequested = true;
    auto requested = _syncRequested;
    QPointer<QWidget> rowPtr(row);
    SyncRequest request;
    request.isFullSync = true;
    // The run's result is told when it ends: done, skipped because the server cannot be
    // reached (the service says so by its event), or failed with its reason.
    auto run = [](SyncService *sync, SyncRequest request, std::shared_ptr<bool> flag, QPointer<QWidget> rowPtr,
                  QPointer<QWidget> context) -> QCoro::Task<> {
        // The last connection event decides: a loss followed by a reconnection during the run
        // leaves this false.
        auto offline = std::make_shared<bool>(false);
        state::Subscription watch = sync->listenSyncEvents([offline](const SyncEvents &e) {
            if (const auto *c = std::get_if<InternetConnectionChangedEvent>(&e)) *offline = !c->isConnected;
        });
        std::optional<QString> failure;
        bool gone = false;
        try {
            auto job = sync->sync(request);
            co_await std::move(job);
        } catch (const async::Abandoned &) {
            // The service went with the session: the run neither failed nor was done.
            gone = true;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            // The reason has no text, but the optional is set, so the run is still reported as
            // failed.
            failure = QString();
        }
        if (!gone) {
            // The service's events come on the loop after the run: let them arrive.
            auto settle = async::yieldToLoop();
            co_await std::move(settle);
        }
        watch.cancel();
        *flag = false;
        // The row is gone if the menu was closed during the run. After an abandoned run the sync
        // pointer is not read, as the test of gone comes first.
        if (rowPtr) {
            auto *r = static_cast<ProfileMenuRow *>(rowPtr.data());
            r->setEnabled(true);
            // A run started elsewhere that is still under way keeps the row turning.
            r->setSpinning(!gone && sync->isSyncingNotifier().value());
        }
        // An abandoned run gives no message, and without the button there is no widget to show one
        // from.
        if (gone || !context) co_return;
        if (failure || *offline) {
            kit::SnackbarErrorOptions o;
            // Being offline takes precedence over the exception's text: a run that threw while the
            // connection was down shows the offline message.
            o.subtitle = *offline ? kit::loc(QStringLiteral("shell_sync_offline")) : failure.value_or(QString());
            kit::CustomOverlaySnackbar::showError(context, kit::loc(QStringLiteral("shell_sync_failed")), o);
        } else {
            kit::CustomOverlaySnackbar::showSuccess(context, kit::loc(QStringLiteral("shell_sync_done")));
        }
    };
    // run captures nothing and gets its data as parameters by value, because the coroutine's frame
    // keeps those. Captures would belong to the local lambda, which is gone once requestSync
    // returns with the run still suspended.
    auto job = run(_sync, request, requested, rowPtr, QPointer<QWidget>(this));
    async::detach(std::move(job), QStringLiteral("Profile menu sync"));
}

} // namespace vel::shell
