// "Remote business" and "Upgrade": a video course page with its introduction, the course facts
// and the grid of lessons, each a mini player that opens its lesson.

#include "core/l10n/app_localizations.h"
#include "core/theme/app_color_role.h"
#include "domain/cubit/training/training_text.h"
#include "domain/cubit/training/video_courses.h"
#include "screens/training/training_frame.h"
#include "screens/training/training_players.h"
#include "screens/training/training_screens.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel::training {

namespace {

// Russian picks the noun by the last digit, with the teens as an exception, so both n % 10 and n %
// 100 are needed. 21 gives 1 and 21 and takes " урок"; 3 takes " урока"; 12 gives 2 and 12, fails
// the middle test because 12 is neither below 12 nor above 14, and takes " уроков", as 0 and 5 do.
QString lessonsText(int n) {
    const QString lang = currentLanguage();
    if (lang == QLatin1String("ru")) {
        const int m10 = n % 10, m100 = n % 100;
        const char *w = (m10 == 1 && m100 != 11)                     ? " урок"
                : (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) ? " урока"
                                                                     : " уроков";
        return QString::number(n) + QString::fromUtf8(w);
    }
    // The other languages have one singular, used for exactly 1; 0 takes the plural.
    const bool one = n == 1;
    if (lang == QLatin1String("es"))
        return QString::number(n) + (one ? QStringLiteral(" lección") : QStringLiteral(" lecciones"));
    if (lang == QLatin1String("pt"))
        return QString::number(n) + (one ? QStringLiteral(" lição") : QStringLiteral(" lições"));
    // English also serves every language without a branch above.
    return QString::number(n) + (one ? QStringLiteral(" lesson") : QStringLiteral(" lessons"));
}

// Follows the same plural rule as lessonsText(), with the whole phrase inflected. A new language
// needs a branch in both functions, or the two facts on the page will show different languages.
QString hoursText(int n) {
    const QString lang = currentLanguage();
    if (lang == QLatin1String("ru")) {
        const int m10 = n % 10, m100 = n % 100;
        const char *w = (m10 == 1 && m100 != 11)                     ? " час обучения"
                : (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) ? " часа обучения"
                                                                     : " часов обучения";
        return QString::number(n) + QString::fromUtf8(w);
    }
    const bool one = n == 1;
    if (lang == QLatin1String("es"))
        return QString::number(n) +
                (one ? QStringLiteral(" hora de formación") : QStringLiteral(" horas de formación"));
    if (lang == QLatin1String("pt"))
        return QString::number(n) +
                (one ? QStringLiteral(" hora de treinamento") : QStringLiteral(" horas de treinamento"));
    return QString::number(n) + (one ? QStringLiteral(" hour of training") : QStringLiteral(" hours of training"));
}

// One fact of the course: a tinted icon and its text. The trailing stretch takes the spare width,
// so the pair stays together at the left.
QWidget *infoElement(const QString &icon, const QString &text, QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(6);
    auto *i = new kit::SvgIcon(art(icon), QSize(16, 16), w);
    i->setTint(kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor()));
    auto *l = new QLabel(text, w);
    l->setObjectName(QStringLiteral("CourseInfo"));
    l->setFont(kit::kitFont(12, 400));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(kit::hintColor().name()));
    row->addWidget(i);
    row->addWidget(l);
    row->addStretch(1);
    return w;
}

// The heading of the lesson list: the label (14 px, grey) between two 1 px lines in the grey
// border colour that share the free width, 12 px clear of it on each side.
QWidget *sectionDivider(const QString &text, QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("CourseSectionDivider"));
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Each call makes a new line widget, because one widget can sit in the row only once.
    auto line = [w] {
        auto *l = new QWidget(w);
        l->setObjectName(QStringLiteral("CourseSectionLine"));
        l->setFixedHeight(1);
        l->setAttribute(Qt::WA_StyledBackground);
        // The colour is written with its alpha: the fallback is a 40 % hint colour, and a plain
        // name() would drop the opacity and draw it solid.
        l->setStyleSheet(QStringLiteral("background: %1;")
                                 .arg(kit::role(AppColorRole::sectionBorder, kit::withOpacity(kit::hintColor(), 0.4))
                                              .name(QColor::HexArgb)));
        return l;
    };
    auto *label = new QLabel(text, w);
    label->setObjectName(QStringLiteral("CourseSectionLabel"));
    label->setFont(kit::kitFont(14, 400));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kit::hintColor().name()));
    // Both lines have stretch 1 and the label 0, so the label keeps its own width and the lines
    // divide the rest equally.
    row->addWidget(line(), 1, Qt::AlignVCenter);
    row->addWidget(label, 0);
    row->addWidget(line(), 1, Qt::AlignVCenter);
    return w;
}

// The course page: it keeps its lesson list for its life and lays out the grid by width.
class VideoCoursePage : public QWidget {
public:
    // Builds all widgets once, including a cell for each lesson, but does not place the cells: the
    // grid stays without items until the first resizeEvent() knows the width and so the number of
    // columns.
    VideoCoursePage(bool upgrade, QWidget *parent) : QWidget(parent) {
        setObjectName(upgrade ? QStringLiteral("DesktopUpgradeCourseScreen")
                              : QStringLiteral("DesktopBusinessInRemoteScreen"));
        // The keeper made by ownHolder() is a child of this page and holds a second reference, so
        // the lesson list outlives the _cubit member and goes with the page's children.
        _cubit = ownHolder(this,
                           std::make_shared<VideoCourseCubit>(upgrade ? VideoCourseKind::upgrade
                                                                      : VideoCourseKind::remoteBusiness));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(
                trainingScrollSheet());
        outer->addWidget(scroll);
        // Made without a parent; the scroll area takes ownership when setWidget() is called at the
        // end.
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        // The two side margins of 24 are the 48 that resizeEvent() subtracts from the width.
        // Change both together.
        column->setContentsMargins(24, 16, 24, 80);
        column->setSpacing(24);
        auto *intro = new QWidget(body);
        _introRow = new QBoxLayout(QBoxLayout::LeftToRight, intro);
        _introRow->setContentsMargins(0, 0, 0, 0);
        _introRow->setSpacing(24);
        _intro = new TrainingMiniPlayer(
                courseIntroVideo(upgrade ? VideoCourseKind::upgrade : VideoCourseKind::remoteBusiness),
                art(upgrade ? QStringLiteral("preview_upgrade") : QStringLiteral("preview_remote_business")), intro);
        auto *details = new QWidget(intro);
        auto *d = new QVBoxLayout(details);
        d->setContentsMargins(0, 0, 0, 0);
        d->setSpacing(8);
        if (upgrade) {
            for (const char *k : {"upgrade_text", "upgrade_text2"}) {
                auto *t = new QLabel(tr4(k), details);
                t->setWordWrap(true);
                d->addWidget(t);
            }
        } else {
            auto *h = new QLabel(tr4("remote_heading"), details);
            h->setWordWrap(true);
            h->setFont(kit::kitFont(18, 600));
            auto *t = new QLabel(tr4("remote_text"), details);
            t->setWordWrap(true);
            d->addWidget(h);
            d->addWidget(t);
        }
        // Counted from the same list that fills the grid below, so the number shown and the number
        // of cells agree.
        const int lessons = int(_cubit->state().courseVideos.size());
        auto *facts = new QWidget(details);
        auto *f = new QHBoxLayout(facts);
        f->setContentsMargins(0, 0, 0, 0);
        f->setSpacing(16);
        f->addWidget(infoElement(QStringLiteral("video_library"), lessonsText(lessons), facts));
        // The hours are fixed per course, not added up from the lessons.
        f->addWidget(infoElement(QStringLiteral("clock"), hoursText(upgrade ? 2 : 4), facts));
        f->addStretch(1);
        d->addWidget(facts);
        d->addStretch(1);
        // Side by side, the video gets two thirds of the free width and the text one third.
        _introRow->addWidget(_intro, 2);
        _introRow->addWidget(details, 1);
        _details = details;
        column->addWidget(intro);
        column->addWidget(sectionDivider(tr4("course_program"), body));
        _grid = new QWidget(body);
        _grid->setObjectName(QStringLiteral("CourseLessonGrid"));
        _gridLayout = new QGridLayout(_grid);
        _gridLayout->setContentsMargins(0, 0, 0, 0);
        _gridLayout->setHorizontalSpacing(16);
        _gridLayout->setVerticalSpacing(24);
        for (const CourseVideo &v : _cubit->state().courseVideos) {
            auto *cell = new QWidget(_grid);
            cell->setObjectName(QStringLiteral("CourseLesson"));
            auto *c = new QVBoxLayout(cell);
            c->setContentsMargins(0, 0, 0, 0);
            c->setSpacing(8);
            // Our own preview artwork stands for every lesson's picture.
            c->addWidget(new TrainingMiniPlayer(
                    v.videoUrl,
                    art(upgrade ? QStringLiteral("preview_upgrade") : QStringLiteral("preview_remote_business")),
                    cell));
            auto *title = new QLabel(v.title, cell);
            title->setFont(kit::kitFont(14, 500));
            c->addWidget(title);
            // Remembered in lesson order; resizeEvent() derives each cell's row and column from
            // its index here.
            _cells << cell;
        }
        column->addWidget(_grid);
        column->addStretch(1);
        scroll->setWidget(body);
    }

protected:
    // Adapts the page to its width. The introduction goes side by side from a page width of 928
    // (928 - 48 = 880) and is stacked below that. The grid is laid out again only when its number
    // of columns changes.
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        const int w = width() - 48;
        _introRow->setDirection(w >= 880 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        const int columns = lessonGridColumns(w);
        // Most steps of a window drag end here. _columns starts at -1, which lessonGridColumns()
        // cannot return, so the first resize does place the cells.
        if (columns == _columns) return;
        _columns = columns;
        // removeWidget() only takes the cell out of the layout; the cell remains a child of _grid
        // and can be added again at its new position.
        for (QWidget *c : _cells) _gridLayout->removeWidget(c);
        // Fills row by row: with 3 columns, the cell of index 4 goes to row 1, column 1.
        for (int i = 0; i < _cells.size(); ++i) _gridLayout->addWidget(_cells[i], i / columns, i % columns);
        // Goes over all three possible columns, not just those in use. After a change from 3 to 2,
        // the third would otherwise keep its stretch and hold a third of the width empty.
        for (int c = 0; c < 3; ++c) _gridLayout->setColumnStretch(c, c < columns ? 1 : 0);
    }

private:
    std::shared_ptr<VideoCourseCubit> _cubit;
    QBoxLayout *_introRow;
    TrainingMiniPlayer *_intro;
    QWidget *_details;
    QWidget *_grid;
    QGridLayout *_gridLayout;
    QList<QWidget *> _cells;
    int _columns = -1;
};

} // namespace

// A width of 650 gives 2 and 1500 gives 3 (5 before the clamp). The lower bound also covers zero
// and negative widths from a very narrow page, so the caller can divide by the result. Raising the
// upper bound means widening the column stretch loop in resizeEvent() too.
int lessonGridColumns(int width) { return std::clamp(width / 300, 1, 3); }

QWidget *makeVideoCourseScreen(bool upgrade, QWidget *parent) { return new VideoCoursePage(upgrade, parent); }

} // namespace vel::training
