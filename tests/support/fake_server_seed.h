#pragma once

// A workload for the loopback server's seeded account, shaped like a long-used real account: tasks
// with sub-tasks, projects, tags, repeats and terms spread over a year around today (a twentieth
// of them today, four hundred of those open, many overdue), and optionally one task with a long description and a long
// discussion. Used by scripts/fake-server's --seed-* options and by the program benchmark.

#include "support/fake_sync_server.h"

#include <string>

namespace vel::test {

struct SeedWorkload {
    int tasks = 0;
    int messages = 0;         // messages in the discussion of the first task
    int descriptionLines = 0; // lines of the first task's description
    int cards = 0;            // cards of one board ("Bench board"), spread over its four columns
    // Two hostile files in the first task's discussion: "declared.bin", declared as 1 000 bytes
    // and served as 10 MB, and "huge.png", a picture of 9 000 x 9 000 pixels.
    bool hostileFiles = false;
    // With hostileFiles, a third one: "large.png", a picture file of about this many megabytes
    // (uncompressed noise, within the pixel limits of a shown picture), when above 0.
    int hostilePictureMb = 0;
    bool hostileMessages = false; // six hostile messages in the first task's discussion (5 MB of
                                  // mixed markup, 100 000 quote markers, brackets, stars, line
                                  // breaks, a 1 MB word), as a team member could send them
    // Colleagues with accounts of their own (Anna Petrova, Boris the director) in the account's
    // organisation, and a project of Boris's, with a long name, shared with the account and Anna,
    // holding a task Boris gave the account and one the account gave Anna.
    bool team = false;
};

// The uid of the seeded shared project and the colleagues' logins.
inline constexpr const char *kSeededSharedProjectUid = "5C1E9A40-7B2D-4E6F-8A3C-0D9B1F2E4A60";
inline constexpr const char *kSeededColleague = "anna.petrova@example.com";
inline constexpr const char *kSeededDirector = "boss@example.com";

// The name of the board that holds the seeded cards.
inline constexpr const char *kSeededBoardName = "Bench board";
// The seeded board's writer known by e-mail only, responsible for its second card.
inline constexpr const char *kSeededEmailOnlyMember = "guest.writer@example.com";

// The uid of seeded task `i`.
std::string seededTaskUid(int i);

// Writes the workload into the account of `login` (as edits of other devices would).
void seedWorkload(FakeSyncServer &server, const std::string &login, const SeedWorkload &workload);

// A change of the seeded task `i` (its name and comment), as another device would make it.
void editSeededTask(FakeSyncServer &server, const std::string &login, int i, int revision);

} // namespace vel::test
