#pragma once

// The feedback invitation as a page uses it: the banner bound to its state holder, the sheet's
// sends through a state holder of its own and the feedback service, and the sheet opened with
// "feedback sent" as its success action.

#include "screens/feedback/feedback_bottom_sheet.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>

namespace vel {
class FeedbackService;
class FeedbackBannerCubit;
class UserStorage;
} // namespace vel

namespace vel::feedback {

class HelpUsBecomeBetterBanner;

// Each sheet gets a sender of its own: one FeedbackCubit that lives as long as the sender.
FeedbackSender cubitSender(FeedbackService &service);

// Who sends: the registration date of the organisation record, the stored login, the stored
// user's name, the application's version and build number.
FeedbackUser storedFeedbackUser(const UserStorage *user);

// Opens the sheet over `context`; a success records that feedback was sent.
FeedbackBottomSheet *openFeedbackSheet(QWidget *context, FeedbackService &service, FeedbackBannerCubit &banner,
                                       const UserStorage *user);

// The invitation the program opens by itself (the created-task milestone): it waits until nobody
// has typed for a moment, so it never opens under the quick add's keys, then opens the sheet
// over `context` while that is still there. Completes with the sheet, or none.
QCoro::Task<QPointer<FeedbackBottomSheet>> openFeedbackSheetWhenTypingStops(QPointer<QWidget> context,
                                                                             FeedbackService &service,
                                                                             std::shared_ptr<FeedbackBannerCubit> banner,
                                                                             const UserStorage *user);

// Shows the banner while the holder allows it; its close icon hides it for good, a tap opens the
// sheet.
void bindFeedbackBanner(HelpUsBecomeBetterBanner *view, FeedbackBannerCubit &banner, FeedbackService &service,
                        const UserStorage *user);

} // namespace vel::feedback
