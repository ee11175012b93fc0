/*
 * Connects the sheet and the banner, which know nothing of services, to the state holders and the
 * stored user. A tap on the banner, or the end of typing, opens a sheet whose sender runs a
 * FeedbackCubit and turns its settled state into the sheet's yes or no. A success then goes to the
 * banner's holder. Coroutines that nobody awaits are detached under a name, and guarded pointers
 * cover a holder that goes away first.
 */
#include "screens/feedback/feedback_flow.h"

#include "screens/widgets/kit/typing_watch.h"

#include "core/async/async.h"
#include "core/helpers/user_info.h"
#include "core/utils/logger/logger.h"
#include "data/services/feedback_service/feedback_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/cubit/feedback/feedback_banner_cubit.h"
#include "domain/cubit/feedback/feedback_cubit.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "screens/widgets/kit/state_binding.h"

#include <QCoreApplication>

namespace vel::feedback {

FeedbackSender cubitSender(FeedbackService &service) {
    auto cubit = std::make_shared<FeedbackCubit>(service);
    // The lambda owns the cubit, so copies of the sender share the same one, and a retry after an
    // error runs on it again.
    return [cubit](const FeedbackMessage &m, std::function<void(bool)> done) {
        // The answer is the first settled state after this send.
        auto sub = std::make_shared<state::Subscription>();
        *sub = cubit->listen([sub, done](const FeedbackState &s) {
            if (s.status != vel::FeedbackStatus::success && s.status != vel::FeedbackStatus::error) return;
            // Cancelled before answering: a retry adds a listener of its own, and this one would
            // otherwise report that result a second time.
            sub->cancel();
            done(s.status == vel::FeedbackStatus::success);
        });
        // The send keeps its holder alive even when the sheet goes first.
        auto run = [](std::shared_ptr<FeedbackCubit> c, FeedbackMessage m) -> QCoro::Task<> {
            auto send = c->sendFeedback(m.comment, m.client, m.rating, m.registrationDate, m.email, m.name);
            co_await std::move(send);
        };
        auto job = run(cubit, m);
        async::detach(std::move(job), QStringLiteral("Feedback send"));
    };
}

// Without a user storage the result still has the date, version and build number, with an empty
// login and no name.
FeedbackUser storedFeedbackUser(const UserStorage *user) {
    FeedbackUser u;
    u.registrationDate = UserInfo::getRegistrationDate();
    u.versionName = QCoreApplication::applicationVersion();
    u.buildNumber =
            QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber").toString() : QString();
    if (!user) return u;
    u.email = user->readUserLogin().value_or(QString());
    // Reading the record may throw. That costs only the name: the failure is logged and the
    // feedback can still be sent. An empty name counts as none, so the sheet puts in its
    // substitute.
    try {
        if (const auto record = user->readUserData(); record && !record->name.isEmpty()) u.name = record->name;
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[FeedbackBottomSheet] stored user unreadable: ") +
                         QString::fromUtf8(e.what()));
    }
    return u;
}

FeedbackBottomSheet *openFeedbackSheet(QWidget *context, FeedbackService &service, FeedbackBannerCubit &banner,
                                       const UserStorage *user) {
    // The sheet may outlive the banner's holder, so the raw pointer is used only after this guard
    // has been checked. The user storage has no such guard and must stay valid while the sheet can
    // send.
    QPointer<QObject> alive(&banner);
    FeedbackBannerCubit *holder = &banner;
    return showFeedbackSheet(
            context, cubitSender(service), [user] { return storedFeedbackUser(user); },
            [alive, holder] {
                if (!alive) return;
                auto sent = holder->feedbackSent();
                async::detach(std::move(sent), QStringLiteral("Feedback sent"));
            });
}

// Context and banner are taken by value so that they last through the wait. The service and the
// user storage are not owned here and must outlive it.
QCoro::Task<QPointer<FeedbackBottomSheet>> openFeedbackSheetWhenTypingStops(QPointer<QWidget> context,
                                                                             FeedbackService &service,
                                                                             std::shared_ptr<FeedbackBannerCubit> banner,
                                                                             const UserStorage *user) {
    auto quiet = kit::waitUntilTypingStops();
    co_await std::move(quiet);
    // The page may have closed during the wait, so the context is checked only now.
    if (!context || !banner) co_return QPointer<FeedbackBottomSheet>();
    co_return QPointer<FeedbackBottomSheet>(openFeedbackSheet(context, service, *banner, user));
}

void bindFeedbackBanner(HelpUsBecomeBetterBanner *view, FeedbackBannerCubit &banner, FeedbackService &service,
                        const UserStorage *user) {
    kit::rebuildOnState<FeedbackBannerState>(
            banner, view, [view](const FeedbackBannerState &s) { view->setCanShowFeedback(s.canShowFeedback); });
    QPointer<QObject> alive(&banner);
    FeedbackBannerCubit *holder = &banner;
    QObject::connect(view, &HelpUsBecomeBetterBanner::hideRequested, view, [alive, holder] {
        if (!alive) return;
        auto hide = holder->hideFeedback();
        async::detach(std::move(hide), QStringLiteral("Feedback hide"));
    });
    // The service is captured by reference and used at each tap, so it must live as long as the
    // view's connection.
    QObject::connect(view, &HelpUsBecomeBetterBanner::openRequested, view, [view, alive, holder, &service, user] {
        if (alive) openFeedbackSheet(view, service, *holder, user);
    });
}

} // namespace vel::feedback
