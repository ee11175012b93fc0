#pragma once

// The video courses of the training tab ("Remote business" and "Upgrade"): their lesson lists,
// and the embed helper of the outside video host (embed addresses, the embed page, which
// navigations a player page may follow). Addresses are configuration (TrainingConfig).

#include "state/cubit.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vel {

// Addresses of the training content, read from the environment:
// VELORA_MEDIA_ORIGIN         the maker's media storage (lesson videos, the gift book)
// VELORA_VIDEO_HOST_ORIGIN    the outside video host's root address (base of the embed page)
// VELORA_VIDEO_HOST_DOMAINS   its domains, comma-separated (main domain, media-list domain)
// VELORA_COURSE_VIDEO_LINKS   the course video pages, comma-separated, in course order: the two
//                             intro videos (remote business, upgrade), then 17 + 10 lessons
// VELORA_TELEGRAM_START_BOT, VELORA_MAX_START_BOT   the course chat bots
struct TrainingConfig {
    QString mediaOrigin;
    QString videoHostOrigin;
    QStringList videoHostDomains;
    QStringList courseVideoLinks;
    QString telegramBot;
    QString maxBot;
    static TrainingConfig fromEnvironment();
    static const TrainingConfig &current();
    static void setCurrent(const TrainingConfig &config);
};

struct CourseVideo {
    QString title;
    QString videoUrl; // also the lesson's identity in its grid; empty when not configured
    QString previewAsset;
    bool operator==(const CourseVideo &) const = default;
};

enum class VideoCourseKind { remoteBusiness, upgrade };
// The lesson list in the current interface language, a new list at every call.
QList<CourseVideo> getCourseVideos(VideoCourseKind kind);
// The intro video page of a course (empty when not configured).
QString courseIntroVideo(VideoCourseKind kind);

struct VideoCourseState {
    VideoCourseKind kind = VideoCourseKind::remoteBusiness;
    QList<CourseVideo> courseVideos;
    bool operator==(const VideoCourseState &) const = default;
    QString toString() const;
};

// One state for its whole life: the lesson list built once, in the language in force.
class VideoCourseCubit : public state::Cubit<VideoCourseState> {
public:
    explicit VideoCourseCubit(VideoCourseKind kind) : state::Cubit<VideoCourseState>({kind, getCourseVideos(kind)}) {}
};

namespace VideoEmbed {
// "/play/embed/…" is kept; ".../private/<id>" becomes "/play/embed/private/<id>/" with its "p";
// ".../video/<id>" becomes "/play/embed/<id>/"; then "autoplay" is set to "1".
QString buildVideoEmbedUrl(const QString &videoAddress, const QString &hostRoot);
// The player page around that embed address. It accepts messages only from the player frame at
// the host's origin and posts only to that origin.
QString buildVideoEmbedPage(const QString &videoAddress, const QString &hostRoot);
// Empty, "about:blank" and https addresses on the host's domains (or their sub-domains).
bool isAllowedVideoNavigation(const QString &address, const QStringList &domains);
} // namespace VideoEmbed

} // namespace vel
