// Attachments of a task or a card on a real database file and real files: the size limit, files
// that fail on their own, the file names, the copies of files whose rows were not stored, and
// photos stored without their metadata.
#include "../add_task/add_task_fixture.h"

#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/model_support.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "domain/stream/event_buses.h"
#include "support/gate.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

using namespace vel;
using namespace vel::test;

namespace {

// Real rows, except for the file names it is told to refuse.
class Rows final : public TaskAttachmentRows {
public:
    explicit Rows(SqfliteService &db) : real(db) {}
    // Waits at the task's gate first, then refuses or stores, so a test can look at the state
    // between preparation and storing. The arguments are taken by value because the coroutine may
    // be suspended long after the caller's own strings are gone.
    QCoro::Task<> addTaskFile(QString taskUid, MessageElement file, QString madeFor) override {
        if (holds.contains(taskUid)) {
            // Copies of a gate share one state: the test opens its own copy and the coroutine
            // waiting on this one goes on.
            Gate gate = holds.value(taskUid);
            co_await gate;
        }
        // The exception leaves through the awaited task, so the upload sees it as it would see a
        // real failure to store the row.
        if (refuse.contains(file.fileName.value_or(QString()))) throw std::runtime_error("disk full");
        auto store = real.addTaskFile(taskUid, file, madeFor);
        co_await std::move(store);
    }
    DatabaseTaskAttachmentRows real;
    QStringList refuse;
    QMap<QString, Gate> holds; // the rows of these tasks wait until their gate opens
};

// A test puts files into "picked", sends them through the bloc and then compares three things: the
// reported outcome, the rows in the database and the copies under "files". Each accepted file gets
// its own folder there, named by its file uid, so the number of folders is the number of copies.
class UploadTest : public AddTaskFixture {
protected:
    void SetUp() override {
        AddTaskFixture::SetUp();
        file.insert({{"T1", "", "Report"}});
        root = file.env.path(QStringLiteral("files"));
        QDir().mkpath(root);
        source = file.env.path(QStringLiteral("picked"));
        QDir().mkpath(source);
        rows = std::make_unique<Rows>(file.db);
        cardProperties = std::make_unique<CardPropertiesServiceImpl>(file.db);
        // The bloc works with the rows and services built just above, so they must exist before it
        // and outlive it.
        upload = std::make_unique<UploadBloc>(
                UploadBlocServices{sync, *properties, *rows, user, root, cardProperties.get()});
    }
    // The bloc is closed before the base fixture takes the database down, so no upload is still
    // writing to it.
    void TearDown() override {
        vel::test::waitFor(upload->close());
        AddTaskFixture::TearDown();
    }
    // Writes one byte and lets resize() do the rest, so files of 50 MB cost hardly any time. The
    // content is not a valid image, whatever the name says. The file is closed when the function
    // returns.
    QString picked(const QString &name, qint64 size) {
        const QString path = QDir(source).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.resize(size);
        return path;
    }
    UploadOutcome send(QStringList paths) {
        TaskElement task;
        task.uid = QStringLiteral("T1");
        auto reply = std::make_shared<UploadReply>();
        upload->add(SendTaskImageEvent{task, paths, reply});
        // The reply comes once the files are prepared, which is before their rows are stored. The
        // wait for the pending messages below covers the second part; without it the row counts
        // would be read too early.
        auto outcome = vel::test::waitFor(reply->wait());
        EXPECT_TRUE(waitUntil([&] { return upload->state().pendingMessages.isEmpty(); }));
        settle();
        return outcome;
    }
    qint64 storedFiles() { return file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_files WHERE taskUid = 'T1'")); }
    int folders() { return int(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

    // The card "C1" on the board "B1".
    CardElement seedCard() {
        sqlite::Connection &d = file.db.database();
        Board b;
        b.uid = QStringLiteral("B1");
        b.name = QStringLiteral("Launch");
        b.creatorEmail = user.readUserLogin().value_or(QString());
        const DbRow board = b.toMap();
        d.execute(sql::insertSql(Board::tableName, board), sql::rowParams(board));
        Card c;
        c.uid = QStringLiteral("C1");
        c.board = QStringLiteral("B1");
        c.name = QStringLiteral("Release notes");
        c.creatorEmail = b.creatorEmail;
        c.createdDate = c.dateMove = rowmodel::wallClock(2026, 12, 1, 9, 0);
        // The same far-off pair of dates that stands for "no dates" on a task.
        c.termBegin = rowmodel::wallClock(1900, 1, 1);
        c.termEnd = rowmodel::wallClock(9000, 1, 1, 23, 59, 59);
        const DbRow card = c.toMap();
        d.execute(sql::insertSql(Card::tableName, card), sql::rowParams(card));
        return *vel::test::waitFor(cardProperties->getCardByUid(QStringLiteral("C1")));
    }
    // Works like send(), with the same two waits, but through the card event.
    UploadOutcome sendToCard(const CardElement &card, QStringList paths) {
        auto reply = std::make_shared<UploadReply>();
        upload->add(SendCardImageEvent{card, paths, reply});
        auto outcome = vel::test::waitFor(reply->wait());
        EXPECT_TRUE(waitUntil([&] { return upload->state().pendingMessages.isEmpty(); }));
        settle();
        return outcome;
    }
    qint64 cardFiles() { return file.scalar(QStringLiteral("SELECT COUNT(*) FROM Card_files WHERE cardUid = 'C1'")); }

    QString root, source;
    std::unique_ptr<Rows> rows;
    std::unique_ptr<CardPropertiesServiceImpl> cardProperties;
    // Declared after the rows and the card service, so it is destroyed before them.
    std::unique_ptr<UploadBloc> upload;
};

} // namespace

TEST_F(UploadTest, TheLimitIsExactly52428800Bytes) {
    const auto outcome =
            send({picked(QStringLiteral("exact.bin"), 52'428'800), picked(QStringLiteral("over.bin"), 52'428'801)});
    EXPECT_TRUE(outcome.hasOversizedFiles);
    EXPECT_EQ(outcome.oversizedNames, QStringList{QStringLiteral("over.bin")});
    EXPECT_EQ(storedFiles(), 1);
    EXPECT_EQ(folders(), 1) << "no copy is made of a file over the limit";
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT fileSize FROM Task_files")), 52'428'800);
}

TEST_F(UploadTest, AFailingFileDoesNotStopTheOthersAndIsNamed) {
    // The four files cover two kinds of failure: missing.txt fails while being prepared, b.txt
    // only when its row is stored. That leaves a.txt and c.txt, hence 2 rows and 2 folders.
    rows->refuse << QStringLiteral("b.txt");
    const auto outcome =
            send({picked(QStringLiteral("a.txt"), 10), QDir(source).filePath(QStringLiteral("missing.txt")),
                  picked(QStringLiteral("b.txt"), 10), picked(QStringLiteral("c.txt"), 10)});
    EXPECT_TRUE(outcome.hasPreparationErrors);
    // The report covers the preparation; the file whose rows failed is named by the state.
    EXPECT_EQ(outcome.failedNames, (QStringList{QStringLiteral("missing.txt")}));
    EXPECT_EQ(storedFiles(), 2);
    EXPECT_EQ(folders(), 2) << "the copy whose rows failed is deleted";
    ASSERT_TRUE(upload->state().errorMessage);
    EXPECT_TRUE(upload->state().errorMessage->contains(QStringLiteral("b.txt")));
    EXPECT_EQ(file.db.database().scalar(QStringLiteral("SELECT GROUP_CONCAT(fileName) FROM Task_files")).textOr(),
              QStringLiteral("a.txt,c.txt"));
    // One failed file does not cancel the sync for those that were stored, and the request is for
    // a full one.
    EXPECT_FALSE(sync.requests.empty());
    EXPECT_TRUE(sync.requests.back().isFullSync);
}

TEST(AttachmentFileName, OnePlainComponentOnly) {
    // Both slashes count as separators, whichever system the path came from, and only the last
    // part is kept. A last part that is empty or ".." gives an empty name, because the name is
    // appended to the file's own folder and ".." would lead out of it.
    const std::vector<std::pair<QString, QString>> cases{
            {"/home/me/report.pdf", "report.pdf"},
            {"C:\\Users\\me\\plan.docx", "plan.docx"},
            {"/home/me/..", ""},
            {"/home/me/", ""},
            {"..", ""},
            {"a\\..\\b.txt", "b.txt"},
    };
    for (const auto &[path, name] : cases) EXPECT_EQ(attachmentFileName(path), name) << path.toStdString();
}

TEST_F(UploadTest, SignedOutUploadsNothing) {
    user.login.reset();
    const auto outcome = send({picked(QStringLiteral("a.txt"), 10)});
    // Equal to a default outcome: being signed out is reported neither as an oversized nor as a
    // failed file. It is caught before anything is copied.
    EXPECT_EQ(outcome, UploadOutcome{});
    EXPECT_EQ(storedFiles(), 0);
    EXPECT_EQ(folders(), 0);
}

// A JPEG whose APP1 segment carries EXIF text (a camera name and a place).
QByteArray jpegWithExif() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(0x26C6DA));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // The length is given explicitly because the identifier ends in two zero bytes, at which a
    // plain C string would be cut off.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray("SECRET-CAMERA-AND-PLACE");
    QByteArray app1("\xFF\xE1", 2);
    // The length field of a JPEG segment counts its own two bytes but not the marker. The payload
    // has 6 + 23 = 29 bytes, so the field holds 31, written high byte first as 00 1F.
    const int length = int(payload.size()) + 2;
    app1 += char((length >> 8) & 0xFF);
    app1 += char(length & 0xFF);
    app1 += payload;
    // The first two bytes are the start-of-image marker, which must stay in front; the new segment
    // goes directly after it.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

TEST_F(UploadTest, ACardsFilesBecomeItsFileRowsAndReachItsWindowThroughTheBus) {
    const CardElement card = seedCard();
    QStringList announced;
    std::optional<qint64> countFiles;
    // The listener writes into local variables by reference, so it is cancelled at the end of the
    // test, before they go out of scope.
    auto sub = UploadEventBus::instance().listen([&](const std::shared_ptr<const UploadBus> &e) {
        if (const auto *p = dynamic_cast<const CardImagesProcessingBusEvent *>(e.get()))
            announced << "processing:" + p->cardUid;
        if (const auto *u = dynamic_cast<const CardImagesUploadedBusEvent *>(e.get())) {
            announced << "uploaded:" + u->cardUid;
            // The event may come without a card. When it has one, its file count must already
            // include the new file, so a window can show it without reading again.
            if (u->card) countFiles = u->card->countFiles;
        }
        if (const auto *r = dynamic_cast<const UploadFilesRejectedBusEvent *>(e.get()))
            announced << QStringLiteral("rejected:%1:%2").arg(r->ownerUid).arg(r->isCard);
    });
    // One file exactly at the limit and one a byte above it, so a single upload produces both the
    // rejection and the stored file.
    const auto outcome = sendToCard(
            card, {picked(QStringLiteral("plan.pdf"), 52'428'800), picked(QStringLiteral("big.zip"), 52'428'801)});
    settle();
    EXPECT_TRUE(outcome.hasOversizedFiles);
    EXPECT_FALSE(outcome.hasPreparationErrors);
    EXPECT_EQ(cardFiles(), 1);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Files f JOIN Card_files c ON c.fileUid = f.uid")), 1)
            << "both rows of the accepted file";
    EXPECT_EQ(file.db.database().scalar(QStringLiteral("SELECT fileName FROM Card_files")).textOr(),
              QStringLiteral("plan.pdf"));
    EXPECT_EQ(storedFiles(), 0) << "nothing is attached to a task";
    // The order is part of the check: processing is announced first, the rejection next, and
    // "uploaded" last. The 1 after the uid is the isCard flag.
    EXPECT_EQ(announced, (QStringList{"processing:C1", "rejected:C1:1", "uploaded:C1"}));
    EXPECT_EQ(countFiles, 1);
    ASSERT_FALSE(sync.requests.empty());
    EXPECT_TRUE(sync.requests.back().isFullSync);
    sub.cancel();
}

TEST_F(UploadTest, APhotoIsStoredWithoutItsMetadataForATaskAndACard) {
    const QByteArray bytes = jpegWithExif();
    // Makes sure the text really is in the source file; otherwise the later check that it is
    // missing would prove nothing.
    ASSERT_TRUE(bytes.contains("SECRET-CAMERA"));
    const QString path = QDir(source).filePath(QStringLiteral("photo.jpg"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the buffered bytes, so the upload reads the whole photo.
    f.close();
    const CardElement card = seedCard();
    EXPECT_EQ(send({path}), UploadOutcome{});
    EXPECT_EQ(sendToCard(card, {path}), UploadOutcome{});
    EXPECT_EQ(storedFiles(), 1);
    EXPECT_EQ(cardFiles(), 1);
    int copies = 0;
    // The same photo was sent to a task and to a card, and each owner gets a separate copy in its
    // own folder, hence two.
    for (const QString &folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile copy(QDir(root).filePath(folder + QStringLiteral("/photo.jpg")));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << folder.toStdString();
        const QByteArray stored = copy.readAll();
        EXPECT_FALSE(stored.contains("SECRET-CAMERA"));
        // The copy must still decode, so the metadata may not be removed by damaging the picture.
        EXPECT_FALSE(QImage::fromData(stored).isNull());
        ++copies;
    }
    EXPECT_EQ(copies, 2);
}

TEST_F(UploadTest, ACardWithoutTheCardServiceOrAPhotoThatDoesNotDecodeStoresNothing) {
    const CardElement card = seedCard();
    // The same kind of filler content is accepted under a .txt name. Under an image name the file
    // has to be decoded to be stored without metadata, and that fails here.
    const auto outcome = sendToCard(card, {picked(QStringLiteral("broken.png"), 100)});
    EXPECT_TRUE(outcome.hasPreparationErrors);
    EXPECT_EQ(cardFiles(), 0);
    EXPECT_EQ(folders(), 0) << "the folder of a photo that could not be written goes";
    vel::test::waitFor(upload->close());
    // The card service is left out of the bundle. A card upload then does nothing and reports a
    // default outcome, so a caller cannot tell it from success by the reply alone.
    upload = std::make_unique<UploadBloc>(UploadBlocServices{sync, *properties, *rows, user, root});
    EXPECT_EQ(sendToCard(card, {picked(QStringLiteral("a.txt"), 10)}), UploadOutcome{});
    EXPECT_EQ(cardFiles(), 0);
}

TEST_F(UploadTest, AnAttachedFilesCopyIsOwnerOnlyWhateverItsSourcesMode) {
    const QString shared = picked(QStringLiteral("shared.txt"), 10);
    // The source is readable by group and others, so a copy that simply took over its mode would
    // fail the check below.
    ASSERT_TRUE(QFile::setPermissions(
            shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)); // 0644
    send({shared});
    ASSERT_EQ(storedFiles(), 1);
    const QString fileUid =
            file.db.database().scalar(QStringLiteral("SELECT fileUid FROM Task_files WHERE taskUid = 'T1'")).textOr();
    const QFileInfo copy(QDir(root).filePath(fileUid + QStringLiteral("/shared.txt")));
    ASSERT_TRUE(copy.exists());
    // The mask looks only at the group and other bits for reading and writing; the owner's own
    // rights are left open.
    EXPECT_EQ(copy.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

// Five files are prepared three, then two, at a time; each keeps the preparation time plus its
// place among the picked files, the rejected second one included.
TEST_F(UploadTest, FilesArePreparedThreeAtATimeAndDatedByTheirPlace) {
    // The places are a 0, gone 1, c 2, d 3 and e 4. The trace and the dates below use these
    // numbers.
    const auto outcome = send({picked(QStringLiteral("a.txt"), 10), QDir(source).filePath(QStringLiteral("gone.txt")),
                               picked(QStringLiteral("c.txt"), 10), picked(QStringLiteral("d.txt"), 10),
                               picked(QStringLiteral("e.txt"), 10)});
    EXPECT_EQ(outcome.failedNames, QStringList{QStringLiteral("gone.txt")});
    const QStringList trace = upload->preparationTrace();
    // A start and an end for each of the five files, so the missing one is traced to its end as
    // well.
    ASSERT_EQ(trace.size(), 10) << trace.join(QStringLiteral(", ")).toStdString();
    // The first three start before either copied file of the group ends (the missing second one
    // fails at once).
    EXPECT_LT(trace.indexOf(QStringLiteral("start 2")), trace.indexOf(QStringLiteral("end 0")));
    EXPECT_LT(trace.indexOf(QStringLiteral("start 2")), trace.indexOf(QStringLiteral("end 2")));
    // The second group may begin only after all three ends of the first, the failed file's
    // included.
    const qsizetype fourth = trace.indexOf(QStringLiteral("start 3"));
    for (const char *end : {"end 0", "end 1", "end 2"})
        EXPECT_LT(trace.indexOf(QString::fromLatin1(end)), fourth) << end << " before the next group";
    // Nothing lies between the two starts, so the fifth file does not wait for the fourth to end.
    EXPECT_EQ(trace.indexOf(QStringLiteral("start 4")), fourth + 1);
    QMap<QString, QDateTime> created;
    for (const auto &row : file.db.database().query(QStringLiteral("SELECT fileName, createdDate FROM Task_files")))
        created.insert(row.value(QStringLiteral("fileName")).textOr(),
                       QDateTime::fromString(row.value(QStringLiteral("createdDate")).textOr(),
                                             QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    ASSERT_EQ(created.size(), 4);
    const QDateTime first = created.value(QStringLiteral("a.txt"));
    // The c file has place 2 and is dated two seconds after a. The second that belongs to the
    // missing file stays unused, so the dates keep the picked order without being renumbered.
    EXPECT_EQ(first.secsTo(created.value(QStringLiteral("c.txt"))), 2);
    EXPECT_EQ(first.secsTo(created.value(QStringLiteral("d.txt"))), 3);
    EXPECT_EQ(first.secsTo(created.value(QStringLiteral("e.txt"))), 4);
}

// The sender hears how the preparation went before any row is stored; the prepared files stay
// pending until their rows are there.
TEST_F(UploadTest, TheReportComesOnceTheFilesArePreparedBeforeTheirRowsAreStored) {
    // The test does not use send(), because that waits for the pending messages to go, which
    // cannot happen while this gate is closed.
    Gate rowsHeld;
    rows->holds.insert(QStringLiteral("T1"), rowsHeld);
    TaskElement task;
    task.uid = QStringLiteral("T1");
    auto reply = std::make_shared<UploadReply>();
    upload->add(SendTaskImageEvent{
            task, {picked(QStringLiteral("a.txt"), 10), picked(QStringLiteral("big.bin"), 52'428'801)}, reply});
    // Returning at all while the gate is shut shows that the reply does not depend on the rows.
    const UploadOutcome outcome = vel::test::waitFor(reply->wait());
    EXPECT_TRUE(outcome.hasOversizedFiles);
    EXPECT_EQ(storedFiles(), 0);
    const QList<MessageElement> pending = upload->pendingMessages(QStringLiteral("T1"));
    ASSERT_EQ(pending.size(), 1) << "the rejected placeholder has gone, the prepared file waits";
    EXPECT_EQ(pending.front().fileName, QStringLiteral("a.txt"));
    // The file uid is already assigned during preparation, so the pending message can point at its
    // copy before the row exists.
    EXPECT_TRUE(pending.front().fileUid.has_value());
    rowsHeld.open();
    EXPECT_TRUE(waitUntil([&] { return upload->state().pendingMessages.isEmpty(); }));
    settle();
    EXPECT_EQ(storedFiles(), 1);
}

// When the owner in progress has nothing pending any more, the owner added last of those still
// pending takes its place, whatever the order of their uids.
TEST_F(UploadTest, TheOwnerInProgressFallsBackToTheOneAddedLast) {
    file.insert({{"Z9", "", "Added first"}, {"A1", "", "Added second"}, {"M5", "", "Added third"}});
    QMap<QString, Gate> gates;
    for (const QString &owner : {QStringLiteral("Z9"), QStringLiteral("A1"), QStringLiteral("M5")}) {
        gates.insert(owner, Gate());
        // Each owner gets its own gate, so the uploads can be finished in any order the test
        // chooses.
        rows->holds.insert(owner, gates.value(owner));
    }
    for (const QString &owner : {QStringLiteral("Z9"), QStringLiteral("A1"), QStringLiteral("M5")}) {
        TaskElement task;
        task.uid = owner;
        auto reply = std::make_shared<UploadReply>();
        upload->add(SendTaskImageEvent{task, {picked(owner + QStringLiteral(".txt"), 10)}, reply});
        // Waiting for each reply before the next event fixes the order of adding as Z9, A1, M5.
        vel::test::waitFor(reply->wait());
    }
    // Makes sure that the upload of M5 has reached its gate and is really held there before the
    // state is checked.
    ASSERT_TRUE(waitUntil([&] { return rows->holds.value(QStringLiteral("M5")).waiting() == 1; }));
    EXPECT_EQ(upload->state().inProgressOwnerUid, QStringLiteral("M5"));
    gates[QStringLiteral("M5")].open();
    ASSERT_TRUE(waitUntil([&] { return !upload->state().pendingMessages.contains(QStringLiteral("M5")); }));
    // Z9 and A1 are left. Taking the last key of a map sorted by uid would pick Z9, so A1 shows
    // that the order of adding is remembered separately.
    EXPECT_EQ(upload->state().inProgressOwnerUid, QStringLiteral("A1")) << "added after Z9, though sorted before it";
    gates[QStringLiteral("A1")].open();
    ASSERT_TRUE(waitUntil([&] { return !upload->state().pendingMessages.contains(QStringLiteral("A1")); }));
    EXPECT_EQ(upload->state().inProgressOwnerUid, QStringLiteral("Z9"));
    gates[QStringLiteral("Z9")].open();
    ASSERT_TRUE(waitUntil([&] { return upload->state().pendingMessages.isEmpty(); }));
    // With nobody pending the owner is absent, not an empty uid.
    EXPECT_EQ(upload->state().inProgressOwnerUid, std::nullopt);
    settle();
}
