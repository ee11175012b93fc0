// Attachments of a task on a real database file and real files: the size limit, files that
// fail on their own, the file names and the copies of files whose rows were not stored.
#include "../add_task/add_task_fixture.h"

#include "domain/bloc/upload/upload_bloc.h"

#include <QDir>
#include <QFile>

using namespace vel;
using namespace vel::test;

namespace {

// Real rows, except for the file names it is told to refuse.
class Rows final : public TaskAttachmentRows {
public:
    explicit Rows(SqfliteService &db) : real(db) {}
    QCoro::Task<> addTaskFile(QString taskUid, MessageElement file) override {
        if (refuse.contains(file.fileName.value_or(QString()))) throw std::runtime_error("disk full");
        auto store = real.addTaskFile(taskUid, file);
        co_await std::move(store);
    }
    DatabaseTaskAttachmentRows real;
    QStringList refuse;
};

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
        upload = std::make_unique<UploadBloc>(UploadBlocServices{sync, *properties, *rows, user, root});
    }
    void TearDown() override {
        vel::test::waitFor(upload->close());
        AddTaskFixture::TearDown();
    }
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
        auto outcome = vel::test::waitFor(reply->wait());
        EXPECT_TRUE(waitUntil([&] { return upload->state().pendingMessages.isEmpty(); }));
        settle();
        return outcome;
    }
    qint64 storedFiles() { return file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_files WHERE taskUid = 'T1'")); }
    int folders() { return int(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

    QString root, source;
    std::unique_ptr<Rows> rows;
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
    rows->refuse << QStringLiteral("b.txt");
    const auto outcome =
            send({picked(QStringLiteral("a.txt"), 10), QDir(source).filePath(QStringLiteral("missing.txt")),
                  picked(QStringLiteral("b.txt"), 10), picked(QStringLiteral("c.txt"), 10)});
    EXPECT_TRUE(outcome.hasPreparationErrors);
    EXPECT_EQ(outcome.failedNames, (QStringList{QStringLiteral("missing.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(storedFiles(), 2);
    EXPECT_EQ(folders(), 2) << "the copy whose rows failed is deleted";
    ASSERT_TRUE(upload->state().errorMessage);
    EXPECT_TRUE(upload->state().errorMessage->contains(QStringLiteral("b.txt")));
    EXPECT_EQ(file.db.database().scalar(QStringLiteral("SELECT GROUP_CONCAT(fileName) FROM Task_files")).textOr(),
              QStringLiteral("a.txt,c.txt"));
    EXPECT_FALSE(sync.requests.empty());
    EXPECT_TRUE(sync.requests.back().isFullSync);
}

TEST(AttachmentFileName, OnePlainComponentOnly) {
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
    EXPECT_EQ(outcome, UploadOutcome{});
    EXPECT_EQ(storedFiles(), 0);
    EXPECT_EQ(folders(), 0);
}
