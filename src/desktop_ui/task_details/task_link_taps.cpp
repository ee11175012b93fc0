/*
 * Acts on a tapped link and supplies the function that looks up titles for links in checklist
 * items. A tap is trimmed and classified once by LinkTapRules, and the decision leads to a board,
 * project, card or task inside the application, to an outside program, or to a notice that nothing
 * was found. The openers consult one shared set of replaceable targets before using the normal
 * route, except for tasks, which go straight to openTaskByUid. Since lookups are awaited, the
 * tapped widget is held by guarded pointer and may be gone when they return.
 */
#include "desktop_ui/task_details/task_link_taps.h"

#include "core/config/app_config.h"
#include "core/helpers/internal_link_helper.h"
#include "core/helpers/link_policy.h"
#include "core/locator/service_locator.h"
#include "core/utils/logger/logger.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "domain/cubit/checklist_editor/checklist_link_resolver.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/card_details/card_details_window.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/custom_snack_bar.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace vel::task_details {

namespace {

// The single set of replacements, created on first use. A target left empty means that the normal
// route is taken.
LinkTapTargets &ltTargets() {
    static LinkTapTargets targets;
    return targets;
}

void ltOpenBoard(const QString &boardUid, const QString &cardUid) {
    if (ltTargets().openBoard) return ltTargets().openBoard(boardUid, cardUid);
    // Without a replacement the request becomes an event for the home shell; when there is no
    // current scope or it has no deepLinks, nothing happens.
    if (AppScope *scope = AppScope::current(); scope && scope->deepLinks)
        scope->deepLinks->add(OpenBoardEvent{boardUid, cardUid});
}

void ltOpenProject(const QString &projectUid) {
    if (ltTargets().openProject) return ltTargets().openProject(projectUid);
    if (AppScope *scope = AppScope::current(); scope && scope->deepLinks)
        scope->deepLinks->add(OpenProjectEvent{projectUid, {}});
}

// The link as written, parsed strictly and allowed by the policy once more; else nothing opens.
// A phone number that no program on this computer takes says the call failed.
void ltOpenOutside(QWidget *context, const QString &link) {
    const QUrl url(LinkPolicy::openableForm(link), QUrl::StrictMode);
    // Any one failed check refuses the link. The log gets the scheme alone, so the rest of the
    // link, which may hold private data, stays out of it.
    if (!url.isValid() || !LinkPolicy::isOpenable(link) || url.scheme().isEmpty()) {
        logger().warning(QStringLiteral("link_tap refused scheme=") + LinkPolicy::schemeOf(link));
        return;
    }
    // Placed after the checks, so a replacement receives only links that passed them.
    if (ltTargets().openExternal) {
        ltTargets().openExternal(url);
        return;
    }
    if (QDesktopServices::openUrl(url)) return;
    // For other schemes a failed launch ends silently; the scheme is compared without regard to
    // case, so "TEL" counts too.
    if (url.scheme().compare(QLatin1String("tel"), Qt::CaseInsensitive) == 0) {
        logger().error(QStringLiteral("Phone not correct for launch"));
        if (context) kit::CustomSnackBar::showSnackBar(context, kit::loc(QStringLiteral("call_failed")));
    }
}

void ltNotFound(QWidget *context) {
    if (context) kit::CustomOverlaySnackbar::showError(context, kit::loc(QStringLiteral("td_not_found")));
}

// A board or project link: at most one resolves at a time (a second tap meanwhile is swallowed).
// A board or project that is not there, or that fails to open, says so; otherwise the popups over
// the application's pages close first and the home shell opens it.
QCoro::Task<> ltOpenBoardOrProject(QPointer<QWidget> context, InternalLinkTarget target) {
    // Shared by all calls of this coroutine, so a board link being resolved also blocks a project
    // link.
    static bool busy = false;
    if (busy || !context) co_return;
    busy = true;
    // Clears the flag on each way out, including early returns and exceptions. It is created only
    // after the flag is set: a swallowed tap returned above and therefore cannot clear the flag of
    // the tap still running.
    struct Release {
        ~Release() { busy = false; }
    } release;
    // Prepared before the try block because both the failed lookup and the exception handler show
    // it.
    const QString unavailable = kit::loc(target.isBoard ? QStringLiteral("board_not_found")
                                                        : QStringLiteral("project_not_found"));
    try {
        auto &l = locator();
        // Starts as true so that an unregistered service skips the lookup and the link still goes
        // on to be opened.
        bool found = true;
        if (target.isBoard && l.isRegistered<BoardsService>()) {
            auto read = l.get<BoardsService>()->getBoardByUID(target.uid);
            found = (co_await std::move(read)).has_value();
        } else if (!target.isBoard && l.isRegistered<ProjectsService>()) {
            auto read = l.get<ProjectsService>()->getProject(target.uid);
            found = (co_await std::move(read)).has_value();
        }
        if (!context) co_return;
        if (!found) {
            kit::CustomOverlaySnackbar::showError(context, unavailable);
            co_return;
        }
        if (kit::Navigator *root = kit::Navigator::rootOf(context)) {
            auto dismiss = dismissPopupRoutesForNavigation(root);
            const bool clear = co_await std::move(dismiss);
            // If the popups did not all give way, the link is dropped without a message and the
            // current page stays.
            if (!clear || !context) co_return;
        }
        if (target.isBoard) ltOpenBoard(target.uid, {});
        else ltOpenProject(target.uid);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("link_tap open failed: ") + QString::fromUtf8(e.what()));
        if (context) kit::CustomOverlaySnackbar::showError(context, unavailable);
    }
}

// A card of a link opens in the card window; one that is not stored yet opens as a placeholder
// that the sync fills in. Only a failed lookup says the card is not there.
QCoro::Task<> ltOpenCard(QPointer<QWidget> context, QString uid) {
    // A card uid from a link is looked up only when it is uid-shaped.
    if (!InternalLinkHelper::isUuid(uid)) {
        ltNotFound(context);
        co_return;
    }
    // Upper case is used for the lookup and for the placeholder alike, so both name the card by
    // the same key.
    uid = uid.toUpper();
    auto &l = locator();
    // Stays empty when the service is not registered or knows no such card; both lead to the
    // placeholder. An exception takes the other path and reports the card as not found.
    std::optional<CardElement> card;
    if (l.isRegistered<CardPropertiesService>()) {
        try {
            auto read = l.get<CardPropertiesService>()->getCardByUid(uid);
            card = co_await std::move(read);
        } catch (const std::exception &) {
            ltNotFound(context);
            co_return;
        }
    }
    if (!context) co_return;
    card_details::CardWindowArgs args;
    // The placeholder carries nothing but the uid, which is what ties the window to the card when
    // its data arrives.
    if (card) args.card = *card;
    else args.card.uid = uid;
    if (ltTargets().openCard) {
        ltTargets().openCard(args.card);
        co_return;
    }
    card_details::showCardDetails(context, std::move(args));
}

QCoro::Task<> ltOpenTask(QPointer<QWidget> context, QString uid) {
    // Only the shape of the uid is judged here; finding the task is left to openTaskByUid.
    if (!InternalLinkHelper::isUuid(uid)) {
        ltNotFound(context);
        co_return;
    }
    auto open = openTaskByUid(context, uid.toUpper());
    co_await std::move(open);
}

} // namespace

// Replaces the whole set and does not merge: targets missing from the new one fall back to the
// normal route, and a default-constructed set restores them all.
void setLinkTapTargets(LinkTapTargets targets) { ltTargets() = std::move(targets); }

QCoro::Task<> handleLinkTap(QWidget *context, QString link) {
    QPointer<QWidget> ctx(context);
    // Trimming comes first, so a link of blanks counts as empty and both the rules and the outside
    // opener see the same text.
    link = link.trimmed();
    if (link.isEmpty()) co_return;
    auto &l = locator();
    // A stored but empty login counts as signed out, just like a missing storage.
    const bool signedIn =
            l.isRegistered<UserStorage>() && !l.get<UserStorage>()->readUserLogin().value_or(QString()).isEmpty();
    const LinkTapDecision d =
            LinkTapRules::decide(link, WebLinkHosts::configured(), WebDomains::configured(), signedIn);
    using A = LinkTapDecision::Action;
    switch (d.action) {
    case A::boardOrProject: {
        // The target is optional and is dereferenced below, so a decision without one does
        // nothing.
        if (!d.target) break;
        auto job = ltOpenBoardOrProject(ctx, *d.target);
        co_await std::move(job);
        break;
    }
    case A::openCard: {
        auto job = ltOpenCard(ctx, d.uid);
        co_await std::move(job);
        break;
    }
    case A::openTask: {
        auto job = ltOpenTask(ctx, d.uid);
        co_await std::move(job);
        break;
    }
    case A::notFound: ltNotFound(ctx); break;
    // The trimmed link itself is passed on, and the opener applies the link policy to it again.
    case A::openExternal: ltOpenOutside(ctx, link); break;
    case A::nothing: break;
    }
}

// Returns a function that can be kept and called later. The two title lookups capture nothing and
// fetch their services anew at each call, so services registered after this point are still found.
ChecklistEditorCubit::ResolveFn checklistLinkResolve() {
    auto taskTitle = [](const QString &uid) -> QCoro::Task<std::optional<QString>> {
        auto &l = locator();
        if (!l.isRegistered<TasksService>() || !l.isRegistered<UserStorage>()) co_return std::nullopt;
        const QString login = l.get<UserStorage>()->readUserLogin().value_or(QString());
        auto read = l.get<TasksService>()->getTaskByUid(uid, login);
        const std::optional<TaskElement> task = co_await std::move(read);
        // No task gives nullopt, which is different from a task whose name is empty.
        co_return task ? std::optional<QString>(task->name) : std::nullopt;
    };
    auto cardTitle = [](const QString &uid) -> QCoro::Task<std::optional<QString>> {
        auto &l = locator();
        if (!l.isRegistered<CardPropertiesService>()) co_return std::nullopt;
        auto read = l.get<CardPropertiesService>()->getCardByUid(uid);
        const std::optional<CardElement> card = co_await std::move(read);
        co_return card ? std::optional<QString>(card->name) : std::nullopt;
    };
    const QString host = QUrl(AppConfig::current().webApiOrigin).host();
    const QStringList hosts = host.isEmpty()
            ? QStringList{}
            : QStringList{host, QStringLiteral("www.") + host, QStringLiteral("beta.") + host};
    auto resolver = std::make_shared<ChecklistLinkResolver>(taskTitle, cardTitle, hosts);
    // The shared pointer in the capture keeps the resolver alive as long as any copy of the
    // returned function exists.
    return [resolver](const QString &text) { return resolver->resolveItem(text); };
}

} // namespace vel::task_details
