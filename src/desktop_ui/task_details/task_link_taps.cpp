#include "desktop_ui/task_details/task_link_taps.h"

#include "core/config/app_config.h"
#include "core/helpers/internal_link_helper.h"
#include "core/helpers/link_policy.h"
#include "core/locator/service_locator.h"
#include "core/utils/logger/logger.h"
#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "domain/cubit/checklist_editor/checklist_link_resolver.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace vel::task_details {

namespace {

LinkTapTargets &ltTargets() {
    static LinkTapTargets targets;
    return targets;
}

void ltOpenBoard(const QString &boardUid, const QString &cardUid) {
    if (ltTargets().openBoard) return ltTargets().openBoard(boardUid, cardUid);
    if (AppScope *scope = AppScope::current(); scope && scope->deepLinks)
        scope->deepLinks->add(OpenBoardEvent{boardUid, cardUid});
}

void ltOpenProject(const QString &projectUid) {
    if (ltTargets().openProject) return ltTargets().openProject(projectUid);
    if (AppScope *scope = AppScope::current(); scope && scope->deepLinks)
        scope->deepLinks->add(OpenProjectEvent{projectUid, {}});
}

// The link as written, parsed strictly and allowed by the policy once more; else nothing opens.
void ltOpenOutside(const QString &link) {
    const QUrl url(LinkPolicy::openableForm(link), QUrl::StrictMode);
    if (!url.isValid() || !LinkPolicy::isOpenable(link) || url.scheme().isEmpty()) {
        logger().warning(QStringLiteral("link_tap refused scheme=") + LinkPolicy::schemeOf(link));
        return;
    }
    if (ltTargets().openExternal) ltTargets().openExternal(url);
    else QDesktopServices::openUrl(url);
}

void ltNotFound(QWidget *context) {
    if (context) kit::CustomOverlaySnackbar::showError(context, kit::loc(QStringLiteral("td_not_found")));
}

QCoro::Task<> ltOpenCard(QPointer<QWidget> context, QString uid) {
    // A card uid from a link is looked up only when it is uid-shaped.
    if (!InternalLinkHelper::isUuid(uid)) {
        ltNotFound(context);
        co_return;
    }
    auto &l = locator();
    std::optional<CardElement> card;
    if (l.isRegistered<CardPropertiesService>()) {
        try {
            auto read = l.get<CardPropertiesService>()->getCardByUid(uid.toUpper());
            card = co_await std::move(read);
        } catch (const std::exception &) {
            ltNotFound(context);
            co_return;
        }
    }
    if (!context) co_return;
    if (!card || card->boardUid.isEmpty()) {
        ltNotFound(context);
        co_return;
    }
    ltOpenBoard(card->boardUid.toUpper(), card->uid.toUpper());
}

QCoro::Task<> ltOpenTask(QPointer<QWidget> context, QString uid) {
    if (!InternalLinkHelper::isUuid(uid)) {
        ltNotFound(context);
        co_return;
    }
    auto open = openTaskByUid(context, uid.toUpper());
    co_await std::move(open);
}

} // namespace

void setLinkTapTargets(LinkTapTargets targets) { ltTargets() = std::move(targets); }

QCoro::Task<> handleLinkTap(QWidget *context, QString link) {
    QPointer<QWidget> ctx(context);
    link = link.trimmed();
    if (link.isEmpty()) co_return;
    auto &l = locator();
    const bool signedIn =
            l.isRegistered<UserStorage>() && !l.get<UserStorage>()->readUserLogin().value_or(QString()).isEmpty();
    const WebLinkHosts hosts{QUrl(AppConfig::current().webApiOrigin).host(), {}, {}};
    const LinkTapDecision d = LinkTapRules::decide(link, hosts, WebDomains{}, signedIn);
    using A = LinkTapDecision::Action;
    switch (d.action) {
    case A::boardOrProject:
        if (!d.target) break;
        if (d.target->isBoard) ltOpenBoard(d.target->uid, {});
        else ltOpenProject(d.target->uid);
        break;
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
    case A::openExternal: ltOpenOutside(link); break;
    case A::nothing: break;
    }
}

ChecklistEditorCubit::ResolveFn checklistLinkResolve() {
    auto taskTitle = [](const QString &uid) -> QCoro::Task<std::optional<QString>> {
        auto &l = locator();
        if (!l.isRegistered<TasksService>() || !l.isRegistered<UserStorage>()) co_return std::nullopt;
        const QString login = l.get<UserStorage>()->readUserLogin().value_or(QString());
        auto read = l.get<TasksService>()->getTaskByUid(uid, login);
        const std::optional<TaskElement> task = co_await std::move(read);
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
    return [resolver](const QString &text) { return resolver->resolveItem(text); };
}

} // namespace vel::task_details
