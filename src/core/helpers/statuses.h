#pragma once

#include <QString>

namespace vel {

// A task's status: a small integer stored in the task row and sent to the server unchanged.
// Code 2 is not used; a task never carries it.
namespace TaskStatus {
inline constexpr int notBegin = 0;
inline constexpr int completed = 1;
inline constexpr int note = 3;
inline constexpr int inWork = 4;
inline constexpr int readyToApprove = 5;
inline constexpr int paused = 6;
inline constexpr int canceled = 7;
inline constexpr int rejected = 8;
inline constexpr int refine = 9;
} // namespace TaskStatus

// The status rules that task services and task lists share. Stateless.
class Statuses {
public:
    // "notBegin", "completed", ...; any other code gives "unknown(<code>)".
    static QString nameOf(int code);

    // Finished from the performer's side: completed, ready for approval, cancelled, rejected.
    // The task queries use the same closed set (1, 5, 7, 8).
    static bool isHiddenForPerformer(int code);
    // A second name for isHiddenForPerformer.
    static bool isTerminal(int code) { return isHiddenForPerformer(code); }
    // Finished from the customer's side: completed or cancelled.
    static bool isCustomerCompleted(int code);
    // Waiting for the customer's verdict, or rejected.
    static bool isReadyOrRejected(int code);

    // True for the codes a task may carry (0, 1, 3 to 9).
    static bool isKnown(int code);
};

} // namespace vel
