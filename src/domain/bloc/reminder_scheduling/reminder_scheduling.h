#pragma once

// When the reminder planner runs: the home shell starts it once it shows a signed-in account
// and stops it when it goes away (sign-out, account deletion). Both look the planner up in the
// service locator, do not wait for it, and log a failure instead of passing it on.

namespace vel::reminder_scheduling {

// Listens to sync runs, removes stale notifications and schedules the reminders and the daily
// notifications of the signed-in account. Again after a stop (a second start replaces the
// first one's listening).
void start();
// Stops listening to sync runs; scheduled notifications stay (sign-out cancels the account's
// reminders itself).
void stop();

} // namespace vel::reminder_scheduling
