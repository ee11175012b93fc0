/*
 * Builds the lesson lists of two video courses from fixed titles and configured links, and turns a
 * video page address into an embed address and a player page. Links are found by position alone:
 * two intros, then 17 entries of one course, then 10 of the other, so list order and link order
 * must change together. The configuration sits in one process-wide slot, filled on first use or by
 * setCurrent(). The page builder calls the address builder; the navigation check stands apart and
 * shares no state with them.
 */
#include "domain/cubit/training/video_courses.h"

#include "domain/cubit/training/training_text.h"

#include <QUrl>
#include <QUrlQuery>
#include <optional>

namespace vel {

namespace {

// An empty slot means that the environment has not been read yet and nothing was set by hand.
std::optional<TrainingConfig> &trainingConfigSlot() {
    static std::optional<TrainingConfig> slot;
    return slot;
}

// Empty parts are dropped before trimming, so "a,,b" gives two entries but "a, ,b" gives three
// with an empty one in the middle. For the course links a blank entry therefore holds the place of
// a missing video. An unset variable gives an empty list.
QStringList envList(const char *name) {
    QStringList out;
    for (const QString &p : qEnvironmentVariable(name).split(QLatin1Char(','), Qt::SkipEmptyParts)) out << p.trimmed();
    return out;
}

const TrainingText kLessonWord{"Lesson", "Lección", "Lição", "Урок"};

QString lessonTitle(int n) { return kLessonWord.pick() + QLatin1Char(' ') + QString::number(n) + QLatin1Char('.'); }

// value() answers an index past the end with an empty string, so a short list leaves lessons
// without an address instead of failing.
QString link(int index) { return TrainingConfig::current().courseVideoLinks.value(index); }

} // namespace

TrainingConfig TrainingConfig::fromEnvironment() {
    TrainingConfig c;
    c.mediaOrigin = qEnvironmentVariable("VELORA_MEDIA_ORIGIN");
    c.videoHostOrigin = qEnvironmentVariable("VELORA_VIDEO_HOST_ORIGIN");
    c.videoHostDomains = envList("VELORA_VIDEO_HOST_DOMAINS");
    c.courseVideoLinks = envList("VELORA_COURSE_VIDEO_LINKS");
    c.telegramBot = qEnvironmentVariable("VELORA_TELEGRAM_START_BOT");
    c.maxBot = qEnvironmentVariable("VELORA_MAX_START_BOT");
    return c;
}

const TrainingConfig &TrainingConfig::current() {
    auto &slot = trainingConfigSlot();
    // The environment is read once; later changes to it go unnoticed. The returned reference
    // points into the slot, so it shows new values after setCurrent().
    if (!slot) slot = fromEnvironment();
    return *slot;
}

void TrainingConfig::setCurrent(const TrainingConfig &config) { trainingConfigSlot() = config; }

QString courseIntroVideo(VideoCourseKind kind) { return link(kind == VideoCourseKind::remoteBusiness ? 0 : 1); }

QList<CourseVideo> getCourseVideos(VideoCourseKind kind) {
    QList<CourseVideo> out;
    if (kind == VideoCourseKind::upgrade) {
        // Skips the 2 intro links and the 17 entries of the other course: lesson 1 takes index 19
        // and lesson 10 takes index 28.
        for (int i = 1; i <= 10; ++i)
            out.push_back({lessonTitle(i), link(2 + 17 + i - 1),
                           QStringLiteral("assets/images/upgrade_course/lesson_%1.jpg").arg(i)});
        return out;
    }
    const TrainingText balance{"Bonus: Balance 2024", "Bonus: balance 2024", "Bônus: balanço 2024",
                               "Бонус: баланс 2024"};
    const TrainingText delegation{"Bonus: Delegation rules", "Bonus: reglas de delegación",
                                  "Bônus: regras de delegação", "Бонус: правила делегирования"};
    const TrainingText conclusion{"Conclusion", "Conclusión", "Conclusão", "Заключение"};
    const QString dir = QStringLiteral("assets/images/remote_business/");
    int lesson = 1;
    // Appends the next numbered lesson. The counter runs on across the bonus entries, which take
    // no number, and the image number is padded to two digits, as in lesson_01.png. The link stays
    // empty until the whole list is in place.
    auto numbered = [&] {
        out.push_back({lessonTitle(lesson), QString(),
                       dir + QStringLiteral("lesson_%1.png").arg(lesson, 2, 10, QLatin1Char('0'))});
        ++lesson;
    };
    // The order below gives 7 + 1 + 3 + 1 + 4 + 1 = 17 entries, the count that the other course's
    // link offset relies on.
    for (int i = 0; i < 7; ++i) numbered();
    out.push_back({balance.pick(), QString(), dir + QStringLiteral("bonus_balance_2024.png")});
    for (int i = 0; i < 3; ++i) numbered();
    out.push_back({delegation.pick(), QString(), dir + QStringLiteral("bonus_delegation_rules.png")});
    for (int i = 0; i < 4; ++i) numbered();
    out.push_back({conclusion.pick(), QString(), dir + QStringLiteral("conclusion.png")});
    // Links go by place in the finished list, bonuses included: the first bonus at position 7
    // takes link 9, and lesson 8 after it takes link 10.
    for (int i = 0; i < out.size(); ++i) out[i].videoUrl = link(2 + i);
    return out;
}

QString VideoCourseState::toString() const {
    return QStringLiteral("%1(courseVideos: %2)")
            .arg(kind == VideoCourseKind::upgrade ? QStringLiteral("UpgradeCourseState")
                                                  : QStringLiteral("CourseState"))
            .arg(courseVideos.size());
}

namespace VideoEmbed {

// Rewrites the address only when its path has a known form; an address of another form keeps its
// host and path and just gets the autoplay item.
QString buildVideoEmbedUrl(const QString &videoAddress, const QString &hostRoot) {
    QUrl url(videoAddress);
    const QUrl root(hostRoot);
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!url.path().contains(QLatin1String("/play/embed/"))) {
        const int priv = int(segments.indexOf(QStringLiteral("private")));
        const int video = int(segments.indexOf(QStringLiteral("video")));
        // Tested before "video" because a path such as /video/private/abc/ holds both words, and
        // the other branch would take "private" for the id. Here it becomes
        // /play/embed/private/abc/. The size check refuses a path that ends at the word.
        if (priv >= 0 && priv + 1 < segments.size()) {
            const QString p = QUrlQuery(url).queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded);
            QUrl embed = root;
            embed.setPath(QStringLiteral("/play/embed/private/") + segments[priv + 1] + QLatin1Char('/'));
            QUrlQuery q;
            // Asks for presence, not for a value, so an empty "p" is carried over while an absent
            // one is not invented.
            if (QUrlQuery(url).hasQueryItem(QStringLiteral("p"))) q.addQueryItem(QStringLiteral("p"), p);
            embed.setQuery(q);
            url = embed;
        } else if (video >= 0 && video + 1 < segments.size()) {
            QUrl embed = root;
            embed.setPath(QStringLiteral("/play/embed/") + segments[video + 1] + QLatin1Char('/'));
            url = embed;
        }
    }
    QUrlQuery q(url);
    // addQueryItem() appends without replacing, so an existing "autoplay=0" would otherwise stay
    // beside the new value.
    q.removeAllQueryItems(QStringLiteral("autoplay"));
    q.addQueryItem(QStringLiteral("autoplay"), QStringLiteral("1"));
    url.setQuery(q);
    return url.toString(QUrl::FullyEncoded);
}

bool isAllowedVideoNavigation(const QString &address, const QStringList &domains) {
    if (address.isEmpty() || address == QLatin1String("about:blank")) return true;
    // Strict parsing rejects a malformed address instead of repairing it into one that might pass
    // the checks below.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) return false;
    const QString host = url.host().toLower();
    if (host.isEmpty()) return false;
    for (const QString &d : domains) {
        const QString domain = d.toLower();
        // The added dot makes the match end at a label: for "site.test", "a.site.test" passes and
        // "mysite.test" does not. Both sides are in lower case. Empty entries, which a blank item
        // in the configured list can produce, are skipped.
        if (!domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain))) return true;
    }
    return false;
}

QString buildVideoEmbedPage(const QString &videoAddress, const QString &hostRoot) {
    const QString src = buildVideoEmbedUrl(videoAddress, hostRoot);
    const QUrl root(hostRoot);
    // Built from scheme and authority only, because the page compares it with the browser's
    // message origin, which has no path or trailing slash.
    const QString origin = root.scheme() + QStringLiteral("://") + root.authority();
    // Escapes text for a single-quoted script string. Backslashes go first, or the ones added for
    // the quotes would be doubled. "<" is written as an escape so that the text cannot close the
    // script element.
    auto js = [](const QString &s) {
        QString out = s;
        out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('\''), QStringLiteral("\\'"))
                .replace(QLatin1Char('<'), QStringLiteral("\\x3c"));
        return out;
    };
    // The page drives the framed player by JSON messages. It asks for play on load, again 300 ms
    // later, when the player reports itself ready, and one second after an error. The seek bar
    // works in percent: 30 s of 120 s stands at 25, and it sends nothing until a duration above
    // zero is known. The speed button starts at 1x and steps through 1.5, 2 and 0.5 before coming
    // round again.
    QString page = QStringLiteral(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no">
<style>
html,body{margin:0;padding:0;background:#000;overflow:hidden;width:100%;height:100%}
#box{position:relative;width:100%;height:100%}
#player{position:absolute;inset:0;width:100%;height:100%;border:0}
#bar{position:absolute;left:0;right:0;bottom:0;display:flex;align-items:center;gap:8px;padding:12px;
background:linear-gradient(transparent,rgba(0,0,0,.7))}
.b{width:36px;height:36px;border:0;border-radius:8px;color:#fff;font-size:16px;background:rgba(255,255,255,.12)}
#speed{min-width:44px;width:auto;padding:0 8px;font-size:13px;font-weight:600}
#fs{font-size:18px}.t{color:#fff;font-size:12px}
#seek{flex:1;height:4px;border-radius:2px;accent-color:#E88D06}
</style></head><body><div id="box">
<iframe id="player" src="@SRC@" allow="autoplay; fullscreen; encrypted-media" allowfullscreen></iframe>
<div id="bar"><button class="b" id="play">&#9654;</button><span class="t" id="cur">00:00</span>
<input id="seek" type="range" min="0" max="100" value="0"><span class="t" id="dur">00:00</span>
<button class="b" id="speed">1x</button><button class="b" id="fs">&#x26F6;</button></div></div>
<script>
(function(){
var ORIGIN='@ORIGIN@';var frame=document.getElementById('player');
var playing=false,duration=0,steps=[0.5,1,1.5,2],step=1;
function send(type,data){var m={type:type};if(data!==undefined)m.data=data;
 if(frame.contentWindow)frame.contentWindow.postMessage(JSON.stringify(m),ORIGIN);}
function fmt(s){s=Math.max(0,Math.floor(s||0));var m=Math.floor(s/60),r=s%60;
 return (m<10?'0':'')+m+':'+(r<10?'0':'')+r;}
function show(p){playing=p;document.getElementById('play').textContent=p?'\u275A\u275A':'\u25B6';}
frame.addEventListener('load',function(){send('player:play');setTimeout(function(){send('player:play');},300);});
window.addEventListener('message',function(e){
 if(e.source!==frame.contentWindow||e.origin!==ORIGIN)return;
 if(typeof e.data!=='string'||e.data.charAt(0)!=='{')return;
 var m;try{m=JSON.parse(e.data);}catch(x){return;}
 console.log('[embed] '+e.data);var d=m.data||{};
 switch(m.type){
 case 'player:playbackSpeedChanged':var sp=(d.speed===undefined?1:d.speed);
  document.getElementById('speed').textContent=sp+'x';var i=steps.indexOf(sp);if(i>=0)step=i;break;
 case 'player:currentTime':duration=d.duration||0;document.getElementById('cur').textContent=fmt(d.currentTime||0);
  document.getElementById('dur').textContent=fmt(duration);
  if(duration>0)document.getElementById('seek').value=(d.currentTime||0)/duration*100;break;
 case 'player:ready':case 'player:durationChange':case 'player:playOptionsLoaded':
  send('player:hideControls');send('player:play');break;
 case 'player:changeState':show(d.playing===true||d.state==='play');
  console.info('velora-player-state:'+(d.playing===true));break;
 case 'player:error':setTimeout(function(){send('player:play');},1000);break;}
});
document.getElementById('play').onclick=function(){send(playing?'player:pause':'player:play');};
document.getElementById('speed').onclick=function(){step=(step+1)%steps.length;
 send('player:setPlaybackSpeed',steps[step]);this.textContent=steps[step]+'x';};
document.getElementById('seek').oninput=function(){if(duration>0)send('player:setCurrentTime',this.value/100*duration);};
document.getElementById('fs').onclick=function(){if(document.fullscreenElement)document.exitFullscreen();
 else document.getElementById('box').requestFullscreen();};
})();
</script></body></html>
)");
    // The address lands in a quoted HTML attribute, so its "&" signs and quotes must be escaped
    // for HTML, whereas the origin lands in script text and needs the other escaping.
    page.replace(QStringLiteral("@SRC@"), src.toHtmlEscaped());
    page.replace(QStringLiteral("@ORIGIN@"), js(origin));
    return page;
}

} // namespace VideoEmbed

} // namespace vel
