// The desktop's open-file dialog: a window of its own that answers the awaiting feature without
// a nested event loop, with the chosen file, or nothing when cancelled or gone.

#include "app/holders/qt_file_dialogs.h"
#include "core/async/async.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;

namespace {

QFileDialog *openDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) return d;
    return nullptr;
}

struct Asked {
    std::optional<QStringList> answer;
};

QCoro::Task<> ask(std::shared_ptr<Asked> into, OpenFileRequest request) {
    QtFileDialogs dialogs;
    auto pick = dialogs.openFiles(std::move(request));
    into->answer = co_await std::move(pick);
}

TEST(QtFileDialogsTest, ChosenFileIsAnsweredCancelAnswersNothingAndTheLoopIsNeverNested) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("receipt.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("milk");
    f.close();

    auto first = std::make_shared<Asked>();
    auto firstJob = ask(first, OpenFileRequest{QStringLiteral("Attach"), {}, false});
    async::detach(std::move(firstJob), QStringLiteral("test"));
    QFileDialog *d = nullptr;
    // The caller got control back at once: the dialog is open and nothing is answered yet.
    ASSERT_TRUE(waitUntil([&] { return (d = openDialog()) != nullptr; }));
    EXPECT_FALSE(first->answer);
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Attach"));
    d->setDirectory(dir.path());
    d->selectFile(path);
    static_cast<QDialog *>(d)->accept(); // its own accept checks the chosen file
    ASSERT_TRUE(waitUntil([&] { return first->answer.has_value(); }));
    EXPECT_EQ(*first->answer, QStringList{path});

    auto second = std::make_shared<Asked>();
    auto secondJob = ask(second, OpenFileRequest{QStringLiteral("Attach"), {}, true});
    async::detach(std::move(secondJob), QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] { return (d = openDialog()) != nullptr; }));
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
    static_cast<QDialog *>(d)->reject();
    ASSERT_TRUE(waitUntil([&] { return second->answer.has_value(); }));
    EXPECT_TRUE(second->answer->isEmpty());

    // A dialog that goes (its window closed under it) answers nothing and leaves no waiter.
    auto third = std::make_shared<Asked>();
    auto thirdJob = ask(third, OpenFileRequest{QStringLiteral("Attach"), {}, false});
    async::detach(std::move(thirdJob), QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] { return (d = openDialog()) != nullptr; }));
    delete d;
    ASSERT_TRUE(waitUntil([&] { return third->answer.has_value(); }));
    EXPECT_TRUE(third->answer->isEmpty());
}

} // namespace
