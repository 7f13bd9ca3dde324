/*
 * Plays the media areas of a book's pages: sounds through one AudioPlayer, and videos through one
 * VideoPlayer per area key of the form page_name. A file comes from the fetch dependency, is
 * copied in a worker to a name with a playable extension, and is checked for a truncated file or
 * an HTML body before any player sees it. Each play returns a MediaPlayOutcome through a PlayWait.
 * Player signals, time limits or stops complete that wait, and the first completion decides. The
 * observable maps videoControllers, controlsControllers, loadingMedia and activeMedia carry the
 * state the view draws. An autoplay queue runs a page's sections one after another, and a sequence
 * number makes steps from an older run ignored.
 */
#include "modules/shelf/presentation/controllers/book_media_controller.h"

#include "core/storage/app_prefs.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/data/services/file_verifier.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"
#include "platform/workers/worker.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <chrono>

namespace lumaret {

namespace {

using namespace std::chrono_literals;

// A downloaded media file under 1024 bytes is treated as truncated. The autoplay delay is waited
// before a published video is told to play. The release delay is waited after a video ends before
// it is released, so a replay within it keeps the player.
constexpr qint64 kSmallestMediaFile = 1024;
constexpr auto kAutoplayStartDelay = 300ms;
constexpr auto kReleaseAfterEnd = 500ms;

// Ignores a failure of work whose outcome nobody waits for (releasing players, the audio
// context, pausing): a player that cannot be reached has nothing left to undo.
QCoro::Task<> quietly(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// Turns a play into a Task<> for fireAndForget. It does not catch, so exceptions still reach
// fireAndForget.
QCoro::Task<> discardOutcome(QCoro::Task<MediaPlayOutcome> task) {
    co_await std::move(task);
}

// The decoder's answer to an initialisation, told through `answer`.
QCoro::Task<> answerOf(QCoro::Task<> initializing, std::shared_ptr<PlayWait> answer) {
    // Paired with refuseAfter on the same wait: whichever completes it first decides, and the
    // other's complete call changes nothing.
    try {
        co_await std::move(initializing);
        answer->complete(MediaPlayOutcome::finished);
    } catch (...) {
        answer->complete(MediaPlayOutcome::failed);
    }
}

// No answer within the limit counts as a refusal; a later answer finds the wait already done.
QCoro::Task<> refuseAfter(std::chrono::milliseconds limit, std::shared_ptr<PlayWait> answer) {
    // Always completes the wait as failed after the limit, which only matters when no answer came
    // first.
    auto sleep = Clock::current().sleep(limit);
    co_await std::move(sleep);
    answer->complete(MediaPlayOutcome::failed);
}

QCoro::Task<> releasePlayer(std::shared_ptr<VideoPlayer> player,
                            std::shared_ptr<VideoControlsController> controls) {
    // The controls are disposed first. Pause and dispose each have their own catch, so a pause
    // that throws still lets dispose run.
    if (controls)
        controls->dispose();
    if (!player)
        co_return;
    try {
        auto pause = player->pause();
        co_await std::move(pause);
    } catch (...) {
    }
    try {
        auto dispose = player->dispose();
        co_await std::move(dispose);
    } catch (...) {
    }
}

enum class CopyResult { ready, missing, failed };

// The playable copy is made once and then reused; a video copy whose length differs from its
// download (a download that was renewed, or a copy cut short) is made again.
CopyResult ensureCopy(const QString& downloaded, const QString& copy, bool renewWhenLengthDiffers) {
    // Returns missing when the download is not a file. Example with renewal on: a 900-byte copy of
    // a 1200-byte download is removed and made again. With renewal off (sounds), any existing copy
    // is reused whatever its length. The remove is needed because QFile::copy does not overwrite
    // an existing file.
    const QFileInfo source(downloaded);
    if (!source.isFile())
        return CopyResult::missing;
    const QFileInfo target(copy);
    if (target.exists() && (!renewWhenLengthDiffers || target.size() == source.size()))
        return CopyResult::ready;
    QFile::remove(copy);
    return QFile::copy(downloaded, copy) ? CopyResult::ready : CopyResult::failed;
}

// A copy cut short or an error page saved in place of the media. Which containers and codecs
// play is the decoder's to say: it refuses the rest when it is asked to load them.
bool isTruncatedOrErrorPage(const QString& path) {
    // A file that cannot be opened, or is under 1024 bytes, counts as truncated. Otherwise the
    // first 20 bytes go to FileVerifier, and only when at least 5 were read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    if (file.size() < kSmallestMediaFile)
        return true;
    const QByteArray head = file.read(20);
    return head.size() >= 5 && FileVerifier::looksLikeHtml(head);
}

// The second path is skipped when empty or equal to the first, so a single file is not removed
// twice.
void removeFiles(const QString& a, const QString& b) {
    QFile::remove(a);
    if (!b.isEmpty() && b != a)
        QFile::remove(b);
}

// Fills only the dependencies left empty. Without a registered BookDownloadService, fetch always
// answers nullopt, so every play fails at its download. The plugin factory is built only when a
// player maker is missing. The autoplay preference defaults to true when AppPrefs is not
// registered or holds no value. Storing the preference does nothing without AppPrefs.
BookMediaController::Dependencies withDefaults(BookMediaController::Dependencies deps) {
    if (!deps.fetch) {
        if (auto* service = Registry::instance().tryFind<BookDownloadService>())
            deps.fetch = service->fileSource();
        else
            deps.fetch = [](QString, QString) -> QCoro::Task<std::optional<QString>> {
                co_return std::nullopt;
            };
    }
    if (!deps.basePath)
        deps.basePath = [] { return BookDownloadService::basePath(); };
    if (!deps.players.audio || !deps.players.video) {
        const MediaPlayerFactory plugins = MediaPlayerFactory::plugins();
        if (!deps.players.audio)
            deps.players.audio = plugins.audio;
        if (!deps.players.video)
            deps.players.video = plugins.video;
    }
    if (!deps.videoAutoplayPreference) {
        const AppPrefs* prefs = Registry::instance().tryFind<AppPrefs>();
        deps.videoAutoplayPreference = prefs ? prefs->isVideoAutoplayEnabled().value_or(true) : true;
    }
    if (!deps.storeVideoAutoplay) {
        deps.storeVideoAutoplay = [](bool enabled) -> QCoro::Task<> {
            if (AppPrefs* prefs = Registry::instance().tryFind<AppPrefs>()) {
                auto store = prefs->setIsVideoAutoplayEnabled(enabled);
                co_await std::move(store);
            }
        };
    }
    return deps;
}

} // namespace

BookMediaController::BookMediaController() : BookMediaController(Dependencies{}) {}

// One audio player serves the controller's whole life. durationKnown only completes _audioHeard,
// recording that the player spoke. completed and failed also complete _audioWait, and
// std::exchange clears it so a second signal finds no wait.
BookMediaController::BookMediaController(Dependencies dependencies)
    : videoAutoplayEnabled(true), _deps(withDefaults(std::move(dependencies))) {
    _audioPlayer = _deps.players.audio();
    videoAutoplayEnabled.set(_deps.videoAutoplayPreference.value_or(true));
    const auto heard = [this] {
        if (_audioHeard)
            _audioHeard->complete(MediaPlayOutcome::finished);
    };
    connect(_audioPlayer.get(), &AudioPlayer::durationKnown, this, heard);
    connect(_audioPlayer.get(), &AudioPlayer::completed, this, [this, heard] {
        heard();
        if (auto wait = std::exchange(_audioWait, nullptr))
            wait->complete(MediaPlayOutcome::finished);
    });
    connect(_audioPlayer.get(), &AudioPlayer::failed, this, [this, heard](const QString&) {
        heard();
        if (auto wait = std::exchange(_audioWait, nullptr))
            wait->complete(MediaPlayOutcome::failed);
    });
}

// Covers a controller deleted without onClose; _closed keeps the close from running twice.
BookMediaController::~BookMediaController() {
    if (!_closed)
        onClose();
}

// Autoplay steps queued before this find _autoplaySubscribed false and never start.
void BookMediaController::onInit() {
    fireAndForget(quietly(_audioPlayer->setAudioContext()), QStringLiteral("media audio context"));
    _autoplaySubscribed = true;
}

// _autoplaySubscribed is cleared before stopAll, so autoplay steps already queued do not start
// after the close.
void BookMediaController::onClose() {
    if (_closed)
        return;
    _closed = true;
    _autoplaySubscribed = false;
    stopAll();
    fireAndForget(quietly(_audioPlayer->dispose()), QStringLiteral("media audio dispose"));
}

// ---- names and rules ---------------------------------------------------------------------------

QString BookMediaController::mediaKey(int page, const QString& name) {
    // Page 3 with "intro.mp4" gives "3_intro.mp4". stopPage finds a page's keys by the "3_"
    // prefix, which does not match keys of page 13.
    return QString::number(page) + QLatin1Char('_') + name;
}

QString BookMediaController::downloadedFileName(const QString& name) {
    // "a.mp3" gives "tcontents.a.mp3.fdata".
    return QStringLiteral("tcontents.") + name + QStringLiteral(".fdata");
}

QString BookMediaController::playableCopyPath(const QString& downloadedPath, const QString& extension) {
    // "/x/tcontents.a.mp3.fdata" with ".mp3" gives "/x/tcontents.a.mp3.mp3". A name without
    // ".fdata" keeps its whole name and has the extension appended.
    const QFileInfo info(downloadedPath);
    QString fileName = info.fileName();
    if (fileName.endsWith(QLatin1String(".fdata")))
        fileName.chop(6);
    fileName += extension;
    const QString folder = downloadedPath.left(downloadedPath.size() - info.fileName().size());
    return folder + fileName;
}

QString BookMediaController::soundExtension(const QString& name) {
    // Case does not matter; every name not ending in .mp4 or .wav, such as "clip.MP4" versus
    // "x.ogg", becomes .mp4 or .mp3 respectively.
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".mp4")))
        return QStringLiteral(".mp4");
    if (lower.endsWith(QLatin1String(".wav")))
        return QStringLiteral(".wav");
    return QStringLiteral(".mp3");
}

bool BookMediaController::isAudioMedia(const MediaSection& section) {
    // Example: an AUTOPLAY area of 0.1 by 0.1 is audio, while 0.1 by 0.2 is a video. An .mp3 or
    // .wav name, or a SOUND or VOICE mode, is audio whatever its size.
    const QString lower = section.name.toLower();
    if (lower.endsWith(QLatin1String(".mp3")) || lower.endsWith(QLatin1String(".wav")))
        return true;
    if (section.mode == QLatin1String("SOUND") || section.mode == QLatin1String("VOICE"))
        return true;
    return section.mode == QLatin1String("AUTOPLAY") && section.width < 0.15 && section.height < 0.15;
}

// ---- the maps -----------------------------------------------------------------------------------

bool BookMediaController::isLoading(const QString& key) const {
    // A key absent from the map is not loading.
    return loadingMedia.value().value(key, false);
}

void BookMediaController::setLoading(const QString& key, bool loading) {
    // An unchanged value is not written, so observers get no update for it.
    if (loadingMedia.value().contains(key) && loadingMedia.value().value(key) == loading)
        return;
    loadingMedia.update([&](QMap<QString, bool>& map) { map.insert(key, loading); });
}

void BookMediaController::releaseLater(std::shared_ptr<VideoPlayer> player,
                                       std::shared_ptr<VideoControlsController> controls) {
    // The play the player belonged to is over: its wait ends now, not when the player is gone.
    if (player) {
        if (auto wait = _videoWaits.take(player.get()))
            wait->complete(MediaPlayOutcome::stopped);
        // Disconnecting removes watchPlayer's handler, so nothing from the old player completes a
        // wait or schedules a release any more.
        player->disconnect(this);
    }
    // Released on a later turn, after it has left the maps (the application object outlives
    // the controller, so the release happens also when the controller is deleted right after).
    QTimer::singleShot(
        0, QCoreApplication::instance(), [player = std::move(player), controls = std::move(controls)] {
            fireAndForget(releasePlayer(player, controls), QStringLiteral("media video release"));
        });
}

void BookMediaController::removeKey(const QString& key, bool release) {
    // The entries are read before removal. Each map is updated only when it holds the key, so maps
    // without it notify nobody.
    std::shared_ptr<VideoPlayer> player = videoControllers.value().value(key);
    std::shared_ptr<VideoControlsController> controls = controlsControllers.value().value(key);
    if (videoControllers.value().contains(key))
        videoControllers.update([&](auto& map) { map.remove(key); });
    if (controlsControllers.value().contains(key))
        controlsControllers.update([&](auto& map) { map.remove(key); });
    if (loadingMedia.value().contains(key))
        loadingMedia.update([&](auto& map) { map.remove(key); });
    if (release && (player || controls))
        releaseLater(std::move(player), std::move(controls));
}

// ---- files ------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> BookMediaController::fetchMedia(QString bookId, QString name) {
    // A rejected code or name gives nullopt, and the play fails as if the download had failed.
    const QString fileName = downloadedFileName(name);
    // A name from the service becomes a path only as one safe segment.
    if (!BookCacheLocation::isBookCode(bookId) || !BookCacheLocation::isSafeComponent(fileName))
        co_return std::nullopt;
    auto fetch = _deps.fetch(bookId, fileName);
    std::optional<QString> path = co_await std::move(fetch);
    co_return path;
}

void BookMediaController::dropRefusedCopy(const QString& copy, const QString& downloaded) {
    QFile::remove(copy);
    // What passed every check and still does not play may be an error body the server sent in
    // place of the media: it is downloaded again, once an opening, so a file that truly cannot
    // play is not fetched on every tap.
    if (downloaded.isEmpty() || downloaded == copy || _downloadsRenewed.contains(downloaded))
        return;
    // _downloadsRenewed belongs to this controller, so a new opening may renew the same download
    // once more.
    _downloadsRenewed.insert(downloaded);
    QFile::remove(downloaded);
}

QCoro::Task<std::optional<QString>> BookMediaController::prepareMediaFile(QString key, MediaSection section,
                                                                          QString bookId) {
    // The sound's own extension decides the copy's name: .mp4 and .wav are kept, and everything
    // else is copied as .mp3.
    Q_UNUSED(key);
    QPointer<BookMediaController> self(this);
    const QString extension = soundExtension(section.name);
    if (extension == QLatin1String(".mp3")) {
        // A book archive may have brought the sound along in its "folder" subfolder.
        const QString alternativeName = QStringLiteral("tcontents.") + section.name + QStringLiteral(".mp4");
        // The archive's file under basePath/bookId/folder is returned as it is, with no copy and
        // no size renewal; an empty base path falls through to the download.
        if (BookCacheLocation::isBookCode(bookId) && BookCacheLocation::isSafeComponent(alternativeName)) {
            auto base = _deps.basePath();
            const QString basePath = co_await std::move(base);
            if (!self)
                co_return std::nullopt;
            const QString alternative =
                basePath + QLatin1Char('/') + bookId + QStringLiteral("/folder/") + alternativeName;
            if (!basePath.isEmpty() && QFileInfo(alternative).isFile())
                co_return alternative;
        }
    }
    auto fetch = fetchMedia(bookId, section.name);
    const std::optional<QString> downloaded = co_await std::move(fetch);
    if (!self || !downloaded)
        co_return std::nullopt;
    const QString copy = playableCopyPath(*downloaded, extension);
    const QString source = *downloaded;
    // The copy runs in a worker. A sound copy is never renewed for its length, so an existing copy
    // is reused as is.
    auto copying = runInWorker([source, copy] { return ensureCopy(source, copy, false); });
    const CopyResult made = co_await std::move(copying);
    if (made != CopyResult::ready)
        co_return std::nullopt;
    co_return copy;
}

// ---- sound ------------------------------------------------------------------------------------

void BookMediaController::stopAudio() {
    // Completing both waits with stopped makes an earlier playAudio return stopped. The pause flag
    // is cleared so resumeAllMedia does not restart a stopped sound.
    if (auto heard = std::exchange(_audioHeard, nullptr))
        heard->complete(MediaPlayOutcome::stopped);
    if (auto wait = std::exchange(_audioWait, nullptr))
        wait->complete(MediaPlayOutcome::stopped);
    _audioPausedByWindow = false;
    fireAndForget(quietly(_audioPlayer->stop()), QStringLiteral("media audio stop"));
}

// The earlier sound is stopped first. The area is marked in activeMedia before the fetch, so a
// different area started on the same page in the meantime is caught after the await and this play
// returns stopped.
QCoro::Task<MediaPlayOutcome> BookMediaController::playAudio(int page, MediaSection section, QString bookId) {
    QPointer<BookMediaController> self(this);
    stopAudio();
    const QString key = mediaKey(page, section.name);
    activeMedia.update([&](auto& map) { map.insert(page, section.name); });
    setLoading(key, true);
    std::optional<QString> file;
    try {
        auto prepare = prepareMediaFile(key, section, bookId);
        file = co_await std::move(prepare);
    } catch (...) {
        file.reset();
    }
    if (!self)
        co_return MediaPlayOutcome::stopped;
    if (!file) {
        setLoading(key, false);
        co_return MediaPlayOutcome::failed;
    }
    if (activeMedia.value().value(page) != section.name) {
        // Another area of the page was started meanwhile.
        setLoading(key, false);
        co_return MediaPlayOutcome::stopped;
    }
    const QFileInfo info(*file);
    // A file this short fails without being removed.
    if (info.size() < kSmallestMediaFile) {
        setLoading(key, false);
        co_return MediaPlayOutcome::failed;
    }
    if (isTruncatedOrErrorPage(*file)) {
        // An error page in place of the sound: the copy and its download go, the next tap
        // fetches anew.
        if (info.fileName().startsWith(QLatin1String("tcontents.")) &&
            !file->contains(QLatin1String("/folder/"))) {
            // fetchMedia is asked again only to learn the download's path, so the copy and its
            // download are removed together.
            auto fetch = fetchMedia(bookId, section.name);
            const std::optional<QString> downloaded = co_await std::move(fetch);
            removeFiles(*file, downloaded.value_or(QString()));
            if (!self)
                co_return MediaPlayOutcome::failed;
        }
        setLoading(key, false);
        co_return MediaPlayOutcome::failed;
    }
    // Three waits: wait is the end of the sound, heard is any word from the player, and started is
    // the answer to the play call.
    auto wait = PlayWait::make();
    _audioWait = wait;
    // A player that never says a word about the sound (no length, no end, no error) is a
    // refusal, as a video decoder that never answers: the spinner must not turn for ever, nor
    // the autoplay queue wait behind it. The limit also covers a play call left unanswered.
    auto heard = PlayWait::make();
    _audioHeard = heard;
    auto started = PlayWait::make();
    fireAndForget(answerOf(_audioPlayer->play(*file), started), QStringLiteral("media audio play"));
    fireAndForget(giveUpUnheardSound(heard, started, wait), QStringLiteral("media audio answer limit"));
    // Loading stays on until the play call answers or the time limit refuses it.
    const bool playing = co_await started->awaiter() == MediaPlayOutcome::finished;
    if (!self)
        co_return MediaPlayOutcome::stopped;
    if (!playing) {
        // The shared field is cleared only if it still holds this play's wait, and not a later
        // play's.
        if (_audioWait == wait)
            _audioWait.reset();
        wait->complete(MediaPlayOutcome::failed);
    }
    // The spinner stops once the play call has answered, before the sound ends.
    setLoading(key, false);
    const MediaPlayOutcome outcome = co_await wait->awaiter();
    if (self && outcome == MediaPlayOutcome::failed) {
        // The area shows its idle look again, as after a video that failed.
        if (activeMedia.value().value(page) == section.name)
            activeMedia.update([page](auto& map) { map.remove(page); });
        // A sound an archive brought along has no download to renew.
        if (!file->contains(QLatin1String("/folder/")))
            dropRefusedCopy(*file, info.path() + QLatin1Char('/') + downloadedFileName(section.name));
    }
    co_return outcome;
}

// After the limit, heard is completed as failed. complete answers true only if this call completed
// it. If the player had already spoken, nothing happens. If stopAudio had completed heard with
// stopped, only the pending play call is given up. Only when this play is still the current one
// are the fields cleared and the player stopped; ended fails in either case, while the controller
// lives.
QCoro::Task<> BookMediaController::giveUpUnheardSound(std::shared_ptr<PlayWait> heard,
                                                      std::shared_ptr<PlayWait> started,
                                                      std::shared_ptr<PlayWait> ended) {
    QPointer<BookMediaController> self(this);
    auto sleep = Clock::current().sleep(kInitializeLimit);
    co_await std::move(sleep);
    const bool unheard = heard->complete(MediaPlayOutcome::failed);
    if (heard->outcome() == MediaPlayOutcome::finished)
        co_return; // the player answered in time
    // Unheard, or stopped meanwhile: a play call still unanswered is not waited for any longer.
    started->complete(MediaPlayOutcome::failed);
    if (!unheard || !self)
        co_return;
    if (_audioWait == ended) {
        _audioHeard.reset();
        _audioWait.reset();
        fireAndForget(quietly(_audioPlayer->stop()), QStringLiteral("media audio stop"));
    }
    ended->complete(MediaPlayOutcome::failed);
}

// ---- video ------------------------------------------------------------------------------------

QCoro::Task<MediaPlayOutcome> BookMediaController::playVideo(int page, MediaSection section, QString bookId,
                                                             bool isAutoplay) {
    // Returns resumed, stopped or failed at once for the early exits; otherwise it waits until the
    // published player ends, fails or is released.
    QPointer<BookMediaController> self(this);
    const QString key = mediaKey(page, section.name);

    // 1. One video at a time.
    for (const QString& other : videoControllers.value().keys()) {
        if (other != key)
            removeKey(other, true);
    }
    // 2. Resume an existing player of this area.
    if (activeMedia.value().value(page) == section.name) {
        // A video already initialised for the same active area just plays again, and the call
        // returns without waiting for its end.
        if (std::shared_ptr<VideoPlayer> existing = videoControllers.value().value(key);
            existing && existing->value().isInitialized) {
            fireAndForget(quietly(existing->play()), QStringLiteral("media video resume"));
            co_return MediaPlayOutcome::resumed;
        }
    }
    // 3.
    stopPage(page, !isAutoplay);
    setLoading(key, true);
    activeMedia.update([&](auto& map) { map.insert(page, section.name); });

    // The area shows its idle look again: neither its loading entry nor the page's active entry
    // may keep its spinner.
    auto failed = [this, key, page, name = section.name] {
        setLoading(key, false);
        if (activeMedia.value().value(page) == name)
            activeMedia.update([page](auto& map) { map.remove(page); });
        return MediaPlayOutcome::failed;
    };

    // 4. The download.
    std::optional<QString> downloaded;
    try {
        auto fetch = fetchMedia(bookId, section.name);
        downloaded = co_await std::move(fetch);
    } catch (...) {
        downloaded.reset();
    }
    if (!self)
        co_return MediaPlayOutcome::stopped;
    // Loading was cleared by stopPage, stopAll or removeKey during the fetch, which means the area
    // was abandoned.
    if (!isLoading(key))
        co_return MediaPlayOutcome::stopped; // the page was left
    if (!downloaded)
        co_return failed();

    // 5. The playable copy.
    const QString copy = playableCopyPath(*downloaded, QStringLiteral(".mp4"));
    const QString source = *downloaded;
    // A video copy is renewed when its length differs from the download.
    auto copying = runInWorker([source, copy] { return ensureCopy(source, copy, true); });
    const CopyResult made = co_await std::move(copying);
    if (!self)
        co_return MediaPlayOutcome::stopped;
    if (made != CopyResult::ready)
        co_return failed();
    // 6.
    if (!isLoading(key))
        co_return MediaPlayOutcome::stopped;
    // 7. A truncated file or an error page never reaches the decoder; with its download gone,
    // the next tap fetches it anew.
    if (isTruncatedOrErrorPage(copy)) {
        removeFiles(copy, source);
        co_return failed();
    }

    // 8. The player. A decoder that never answers is a refusal too: the spinner must not turn
    // for ever, nor the autoplay queue wait behind it.
    std::shared_ptr<VideoPlayer> player(_deps.players.video(copy).release());
    auto answer = PlayWait::make();
    fireAndForget(answerOf(player->initialize(), answer), QStringLiteral("media video initialize"));
    fireAndForget(refuseAfter(kInitializeLimit, answer), QStringLiteral("media video initialize limit"));
    const bool initialised = co_await answer->awaiter() == MediaPlayOutcome::finished;
    if (!self) {
        // releaseLater is a member, so once the controller is gone the player is released
        // directly.
        fireAndForget(releasePlayer(player, nullptr), QStringLiteral("media video release"));
        co_return MediaPlayOutcome::stopped;
    }
    if (!initialised) {
        releaseLater(player, nullptr);
        // A file the decoder refuses loses its copy, and its download once an opening.
        dropRefusedCopy(copy, source);
        co_return failed();
    }
    // 9.
    if (!isLoading(key)) {
        releaseLater(player, nullptr);
        co_return MediaPlayOutcome::stopped;
    }
    // 10.
    if (player->value().durationMs <= 0) {
        releaseLater(player, nullptr);
        dropRefusedCopy(copy, source);
        co_return failed();
    }

    // 11. Publish.
    VideoControlsController::Options options;
    // Width 0.4 over height 0.3 gives about 1.33; a height of zero gives 1.0.
    options.aspectRatio = section.height > 0 ? section.width / section.height : 1.0;
    options.colors = VideoProgressColors{QColor(0xF4, 0x43, 0x36), QColor(0xFF, 0x52, 0x52),
                                         QColor(255, 255, 255, 128), QColor(0x9E, 0x9E, 0x9E)};
    options.placeholderSpinnerColor = Qt::white;
    options.placeholderSpinnerStrokeWidth = 3;
    options.looping = false;
    // In low-end mode the controls do not initialise the player on their own.
    options.autoInitialize = !lowEndMode;
    auto controls = std::make_shared<VideoControlsController>(player.get(), options);
    auto wait = PlayWait::make();
    // Keyed by the raw player pointer. watchPlayer, releaseLater and stopAll complete and remove
    // it, so the await below ends on end, error or release.
    _videoWaits.insert(player.get(), wait);
    videoControllers.update([&](auto& map) { map.insert(key, player); });
    controlsControllers.update([&](auto& map) { map.insert(key, controls); });
    setLoading(key, false);

    // 12.
    if (isAutoplay)
        fireAndForget(playAfterDelay(key, player), QStringLiteral("media video autoplay"));
    // 13.
    watchPlayer(key, page, player);
    const MediaPlayOutcome outcome = co_await wait->awaiter();
    co_return outcome;
}

QCoro::Task<> BookMediaController::playAfterDelay(QString key, std::weak_ptr<VideoPlayer> player) {
    QPointer<BookMediaController> self(this);
    auto sleep = Clock::current().sleep(kAutoplayStartDelay);
    co_await std::move(sleep);
    // An expired player means it was released. Otherwise the player now under the key is played,
    // which may be a newer one than the one passed.
    if (!self || player.expired())
        co_return;
    if (std::shared_ptr<VideoPlayer> held = videoControllers.value().value(key)) {
        auto play = held->play();
        co_await std::move(play);
    }
}

void BookMediaController::watchPlayer(const QString& key, int page,
                                      const std::shared_ptr<VideoPlayer>& player) {
    std::weak_ptr<VideoPlayer> weak = player;
    // A weak pointer, so the connection does not keep the player alive. refresh lets the view see
    // the player's new value. An error fails the wait, and reaching the end finishes it and
    // schedules a release.
    connect(player.get(), &VideoPlayer::changed, this, [this, key, page, weak] {
        std::shared_ptr<VideoPlayer> p = weak.lock();
        if (!p)
            return;
        videoControllers.refresh();
        const VideoPlayerValue& v = p->value();
        if (v.hasError) {
            if (auto wait = _videoWaits.value(p.get()))
                wait->complete(MediaPlayOutcome::failed);
        } else if (v.isAtEnd()) {
            if (auto wait = _videoWaits.value(p.get()))
                wait->complete(MediaPlayOutcome::finished);
            // Every change reported at the end schedules a release; later ones find the key
            // already removed and stop.
            fireAndForget(releaseAtEnd(key, page, weak), QStringLiteral("media video end"));
        }
    });
}

QCoro::Task<> BookMediaController::releaseAtEnd(QString key, int page, std::weak_ptr<VideoPlayer> player) {
    QPointer<BookMediaController> self(this);
    auto sleep = Clock::current().sleep(kReleaseAfterEnd);
    co_await std::move(sleep);
    std::shared_ptr<VideoPlayer> p = player.lock();
    if (!self || !p)
        co_return;
    if (videoControllers.value().value(key) != p || !p->value().isAtEnd())
        co_return; // replayed, replaced or already released
    std::shared_ptr<VideoControlsController> controls = controlsControllers.value().value(key);
    videoControllers.update([&](auto& map) { map.remove(key); });
    controlsControllers.update([&](auto& map) { map.remove(key); });
    // The area loses its active mark, so it shows its idle look after a video that played to the
    // end.
    if (activeMedia.value().contains(page))
        activeMedia.update([&](auto& map) { map.remove(page); });
    releaseLater(std::move(p), std::move(controls));
}

// ---- stopping ---------------------------------------------------------------------------------

void BookMediaController::stopPage(int page, bool removeQueued) {
    // Keys are gathered from all three maps into one set, so each is removed once, including a key
    // still loading with no player yet.
    if (removeQueued) {
        _autoplayQueue.erase(std::remove_if(_autoplayQueue.begin(), _autoplayQueue.end(),
                                            [page](const AutoplayTask& task) { return task.page == page; }),
                             _autoplayQueue.end());
    }
    const QString prefix = QString::number(page) + QLatin1Char('_');
    QSet<QString> keys;
    for (const QString& key : videoControllers.value().keys())
        keys.insert(key);
    for (const QString& key : controlsControllers.value().keys())
        keys.insert(key);
    for (const QString& key : loadingMedia.value().keys())
        keys.insert(key);
    for (const QString& key : keys) {
        if (key.startsWith(prefix))
            removeKey(key, true);
    }
    if (activeMedia.value().contains(page))
        activeMedia.update([&](auto& map) { map.remove(page); });
}

void BookMediaController::stopAll() {
    _autoplayQueue.clear();
    // The maps are copied before being cleared, so observers see them empty before any release.
    // Each player is released together with its controls, and controls without a player are
    // released alone.
    const QMap<QString, std::shared_ptr<VideoPlayer>> players = videoControllers.value();
    const QMap<QString, std::shared_ptr<VideoControlsController>> controls = controlsControllers.value();
    videoControllers.update([](auto& map) { map.clear(); });
    controlsControllers.update([](auto& map) { map.clear(); });
    loadingMedia.update([](auto& map) { map.clear(); });
    activeMedia.update([](auto& map) { map.clear(); });
    stopAudio();
    _videosPausedByWindow.clear();
    QSet<VideoPlayer*> released;
    for (auto it = players.begin(); it != players.end(); ++it) {
        released.insert(it.value().get());
        releaseLater(it.value(), controls.value(it.key()));
    }
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        if (!players.contains(it.key()))
            releaseLater(nullptr, it.value());
    }
    // A play still preparing has no player in the maps yet; its wait ends with the stop too.
    for (auto it = _videoWaits.begin(); it != _videoWaits.end();) {
        if (!released.contains(it.key())) {
            it.value()->complete(MediaPlayOutcome::stopped);
            it = _videoWaits.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- autoplay ---------------------------------------------------------------------------------

void BookMediaController::startAutoplaySequence(int page, QList<MediaSection> sections, QString bookId) {
    // With autoplay off nothing changes, and no finished page is reported.
    if (!videoAutoplayEnabled.value())
        return;
    _autoplayQueue.clear();
    stopPage(page, true);
    for (const MediaSection& section : sections)
        _autoplayQueue.append(AutoplayTask{page, section});
    _autoplayBookId = std::move(bookId);
    // Bumping the number makes runAutoplayTask ignore the outcome of any step still running from
    // an earlier sequence.
    ++_autoplaySequence;
    playNextInQueue();
}

// Low-end mode skips every section that is not audio. When the queue is empty, the last page set
// by runAutoplayTask is reported once and then cleared. A start with no sections, and no step run
// before, reports nothing.
void BookMediaController::playNextInQueue() {
    while (true) {
        if (_autoplayQueue.isEmpty()) {
            if (_autoplayPage) {
                const int finished = *std::exchange(_autoplayPage, std::nullopt);
                // Told every time, also when the same page finishes again.
                autoplayFinishedPage.update([finished](std::optional<int>& value) { value = finished; });
            }
            return;
        }
        AutoplayTask task = _autoplayQueue.takeFirst();
        if (lowEndMode && !isAudioMedia(task.section))
            continue;
        const int sequence = _autoplaySequence;
        QPointer<BookMediaController> self(this);
        // Queued, so the step begins on a later turn after the caller returns. It is dropped if
        // the controller is gone or closed by then.
        QMetaObject::invokeMethod(
            this,
            [self, sequence, task] {
                if (self && self->_autoplaySubscribed)
                    fireAndForget(self->runAutoplayTask(sequence, task.page, task.section),
                                  QStringLiteral("media autoplay"));
            },
            Qt::QueuedConnection);
        return;
    }
}

// Videos take the current autoplay setting as isAutoplay. A failed step still moves on to the next
// one, while a stopped step ends the chain.
QCoro::Task<> BookMediaController::runAutoplayTask(int sequence, int page, MediaSection section) {
    QPointer<BookMediaController> self(this);
    _autoplayPage = page;
    MediaPlayOutcome outcome = MediaPlayOutcome::failed;
    try {
        if (isAudioMedia(section)) {
            auto play = playAudio(page, section, _autoplayBookId);
            outcome = co_await std::move(play);
        } else {
            auto play = playVideo(page, section, _autoplayBookId, videoAutoplayEnabled.value());
            outcome = co_await std::move(play);
        }
    } catch (...) {
        outcome = MediaPlayOutcome::failed;
    }
    if (!self || !_autoplaySubscribed)
        co_return;
    // A stopped step has no successor, and a step of an older sequence never moves the newer one.
    if (sequence != _autoplaySequence || outcome == MediaPlayOutcome::stopped)
        co_return;
    playNextInQueue();
}

// ---- reading-page hooks -----------------------------------------------------------------------

void BookMediaController::pauseAllMedia() {
    // Only what was playing is recorded, so resumeAllMedia restarts exactly those and nothing the
    // user had paused.
    _audioPausedByWindow = _audioPlayer->state() == AudioPlayer::State::playing;
    if (_audioPausedByWindow)
        fireAndForget(quietly(_audioPlayer->pause()), QStringLiteral("media audio pause"));
    _videosPausedByWindow.clear();
    for (const std::shared_ptr<VideoPlayer>& player : videoControllers.value()) {
        if (player && player->value().isPlaying) {
            _videosPausedByWindow.append(player);
            fireAndForget(quietly(player->pause()), QStringLiteral("media video pause"));
        }
    }
}

void BookMediaController::resumeAllMedia() {
    // std::exchange clears both records, so a second resume does nothing.
    if (std::exchange(_audioPausedByWindow, false))
        fireAndForget(quietly(_audioPlayer->resume()), QStringLiteral("media audio resume"));
    const QList<std::weak_ptr<VideoPlayer>> paused = std::exchange(_videosPausedByWindow, {});
    for (const std::weak_ptr<VideoPlayer>& weak : paused) {
        std::shared_ptr<VideoPlayer> player = weak.lock();
        // Only a player still on the page plays again.
        if (player && videoControllers.value().values().contains(player))
            fireAndForget(quietly(player->play()), QStringLiteral("media video resume"));
    }
}

void BookMediaController::playCurrentPageVideos() {
    // Does nothing when no reading-page hook is set.
    if (_reader.readingPage)
        playVideoOnPage(_reader.readingPage());
}

// For each video section of the page, an initialised player plays again; otherwise a new autoplay
// play starts and its outcome is discarded. A missing or empty book code is passed as "unknown".
void BookMediaController::playVideoOnPage(int page) {
    if (!videoAutoplayEnabled.value() || !_reader.pageMedia)
        return;
    QString bookCode = _reader.bookCode ? _reader.bookCode() : QString();
    if (bookCode.isEmpty())
        bookCode = QStringLiteral("unknown");
    for (const MediaSection& section : _reader.pageMedia(page)) {
        if (isAudioMedia(section))
            continue;
        const QString key = mediaKey(page, section.name);
        if (std::shared_ptr<VideoPlayer> player = videoControllers.value().value(key);
            player && player->value().isInitialized) {
            fireAndForget(quietly(player->play()), QStringLiteral("media video play"));
            continue;
        }
        fireAndForget(discardOutcome(playVideo(page, section, bookCode, true)),
                      QStringLiteral("media video autoplay"));
    }
}

// The new setting takes effect before it is stored. Turning autoplay off runs stopAll, which also
// stops a sound that is playing.
QCoro::Task<> BookMediaController::setVideoAutoplay(bool enabled) {
    videoAutoplayEnabled.set(enabled);
    if (enabled)
        playCurrentPageVideos();
    else
        stopAll();
    auto store = _deps.storeVideoAutoplay(enabled);
    co_await std::move(store);
}

} // namespace lumaret
