#pragma once

// The shared frame of the training section: its view texts in four languages, the page
// background, the lesson layout (the step beside or under the course contents), the contents
// panel, the action row of a step (Back, the step counter, the main button), a step page (a
// scrolling lesson body over its action row), and the small controls the steps share.

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vel::training {

// A view text of the training section by key, in the current interface language.
QString tr4(const char *key);
// "Step 3 of 9" in the current language.
QString stepCounterText(int index, int count);
// The artwork of the section ("assets/training/<name>.svg"), its resource loaded once.
QString art(const QString &name);
QColor trainingBackground();
// The style of a training page's scroll area: see-through page and body, scroll bars left to the
// house style, and plain labels in the look's text colour.
QString trainingScrollSheet();

// Where the lesson and the contents go for an available width and height.
struct LessonGeometry {
    bool wide = false;
    double contentWidth = 0;
    double topBoxHeight = 0;
};
LessonGeometry lessonGeometry(double width, double height);

// The course contents: one row per step title; done rows show a check, reachable ones can be
// picked, later ones are greyed.
class TrainingContents : public QWidget {
    Q_OBJECT
public:
    TrainingContents(QStringList titles, int current, int reached, std::function<void(int)> onSelect,
                     QWidget *parent = nullptr);
    QList<QAbstractButton *> rows() const { return _rows; }
    // As tall as its rows; in a shorter box (above the lesson in a narrow window) they scroll.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    QList<QAbstractButton *> _rows;
    QWidget *_list = nullptr;
};

// A step view and the contents panel, placed by lessonGeometry inside 8 px side margins and a
// 16 px bottom margin.
class TrainingLessonLayout : public QWidget {
    Q_OBJECT
public:
    TrainingLessonLayout(QWidget *step, QWidget *contents, QWidget *parent = nullptr);
    QWidget *step() const { return _step; }
    QWidget *contents() const { return _contents; }
    LessonGeometry geometryNow() const { return _geometry; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *_step;
    QWidget *_contents;
    LessonGeometry _geometry;
};

// What a step's action row needs from its course: where it stands and how to go back.
struct LessonPresentation {
    int index = 0;
    int count = 0;
    std::function<void()> back; // absent on the first step
    double contentWidth = 760;
};

// A step: a scrolling body limited to the content width, and its action row under it.
class TrainingStepPage : public QWidget {
    Q_OBJECT
public:
    TrainingStepPage(LessonPresentation presentation, QWidget *parent = nullptr);
    QVBoxLayout *body() const { return _body; }
    // The action row: navigation (Back, counter) around the main button, or the main button
    // alone (and the secondary control under it). No action disables the main button.
    QPushButton *setAction(const QString &label, std::function<void()> action, bool navigation = true,
                           QWidget *secondary = nullptr);
    QPushButton *mainButton() const { return _main; }
    QAbstractButton *backButton() const { return _backButton; }
    QLabel *counter() const { return _counter; }
    const LessonPresentation &presentation() const { return _p; }
    // The title of a lesson (24 px semibold) and a text paragraph, added to the body.
    QLabel *addTitle(const QString &text);
    QLabel *addText(const QString &text, bool muted = false);

private:
    LessonPresentation _p;
    QVBoxLayout *_body = nullptr;
    QWidget *_actions = nullptr;
    QPushButton *_main = nullptr;
    QAbstractButton *_backButton = nullptr;
    QLabel *_counter = nullptr;
};

// A filled accent button (6 px corners, at least 44 high, at most 320 wide).
QPushButton *primaryButton(const QString &label, std::function<void()> action, QWidget *parent);
// An outlined accent button (at least 40 high); without an action it is disabled.
QPushButton *outlineButton(const QString &label, std::function<void()> action, QWidget *parent);
// A small bordered chip that runs onTap.
QPushButton *templateChip(const QString &text, std::function<void()> onTap, QWidget *parent);
// A row of chips that wraps to the width.
QWidget *chipFlow(const QStringList &texts, std::function<void(const QString &)> onTap, QWidget *parent);
// The editable list of typed lines under a divider label.
QWidget *draftItemsList(const QStringList &items, const QString &emptyLabel, const QString &filledLabel,
                        std::function<void(int, const QString &)> onChange, std::function<void(int)> onRemove,
                        bool editable, QWidget *parent);
// The text field of a question: one line that grows to three as the text wraps (then scrolls).
// Enter hands the text over (Shift+Enter starts a new line), and so does leaving the field for
// anything but a button, which acts on its own.
class TrainingInputField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TrainingInputField(QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
    void setText(const QString &text) { setPlainText(text); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
};

// A question's input with its submit button (shown while the text is not blank; `icon` names its
// picture in the section's artwork): submit gets the text, and the field is emptied.
QWidget *submitInput(const QString &hint, std::function<void(const QString &)> submit, QWidget *parent,
                     bool enabled = true, const QString &icon = QStringLiteral("check"));

// A button does not grow with the layout inside it: keeps `row` at least as tall as its wrapping
// `text` at the text's own width, plus `around` (the row's padding), and never below `least`.
void followWrappedHeight(QWidget *row, QLabel *text, int least, int around);

// A layout that places its items left to right and wraps them (with the given gaps).
class FlowLayout;
QLayout *makeFlowLayout(QWidget *parent, int hSpacing, int vSpacing);

} // namespace vel::training
