#pragma once

// The discussion inside the task window: the preview and the comment entry pinned at the foot of
// the editor column (the preview scrolls within at most 40 % of the column's height), and the side panel (header, thread, input) that opens beside the editor. One
// input holder serves the entry and the panel, so what is typed in one is the text of the other.

#include "screens/discussion/discussion_env.h"

#include <QBoxLayout>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class QBoxLayout;
class QScrollArea;
class QWidget;

namespace vel {
class ChatInputTarget;
class ScreenWakeLock;
class TaskInputCubit;
class TaskPropertiesBloc;
class VoiceRecorder;
} // namespace vel

namespace vel::discussion {

class ChatInputWidget;
class ChatSheet;
class TaskDiscussionPreview;
class ThreadOwner;

class TaskDiscussion : public QObject {
    Q_OBJECT
public:
    // The footer is made under footerParent (the window when none), the widget it is shown in.
    TaskDiscussion(TaskPropertiesBloc &holder, QWidget *window, QWidget *footerParent = nullptr);
    ~TaskDiscussion() override;

    QWidget *footer() const { return _footer; }
    TaskDiscussionPreview *preview() const { return _preview; }
    QScrollArea *previewScroll() const { return _previewScroll; }
    ChatInputWidget *entry() const { return _entry; }
    ChatSheet *panel() const;
    TaskInputCubit &input() const { return *_input; }
    void open(bool focusInput);
    void close();
    bool isOpen() const { return !_panel.isNull(); }
    // Where the panel goes (beside the editor).
    void setPanelLayout(QBoxLayout *row, int index) {
        _row = row;
        _rowIndex = index;
    }
    // The panel takes the place of what the window shows (told with true when it opens, false
    // when it closes); it then fills the whole width of its layout.
    void replaceContent(QBoxLayout *layout, std::function<void(bool)> shown) {
        _row = layout;
        _rowIndex = layout ? layout->count() : -1;
        _shown = std::move(shown);
    }

private:
    TaskPropertiesBloc &_holder;
    QPointer<QWidget> _window;
    std::unique_ptr<ChatAttachmentPresentation> _presentation = std::make_unique<ChatAttachmentPresentation>();
    quint64 _token = 0;
    std::unique_ptr<ChatInputTarget> _target;
    std::unique_ptr<VoiceRecorder> _recorder;
    std::unique_ptr<ScreenWakeLock> _wakeLock;
    std::unique_ptr<TaskInputCubit> _input;
    std::unique_ptr<ThreadOwner> _owner;
    QWidget *_footer = nullptr;
    TaskDiscussionPreview *_preview = nullptr;
    QScrollArea *_previewScroll = nullptr;
    ChatInputWidget *_entry = nullptr;
    QPointer<ChatSheet> _panel;
    QBoxLayout *_row = nullptr;
    int _rowIndex = -1;
    std::function<void(bool)> _shown;
    QSet<QString> _known; // the discussion entries seen, so that a new one opens the panel
};

// Puts the discussion into a task window: the preview and entry at the foot of the editor
// column (a layout whose widget is the whole column, below the scrolling task fields), the panel
// into the row right after the editor.
TaskDiscussion *attachTaskDiscussion(TaskPropertiesBloc &holder, QBoxLayout *editorColumn, QBoxLayout *row,
                                     QWidget *window);

} // namespace vel::discussion
