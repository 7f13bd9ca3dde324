#pragma once

#include "modules/shelf/data/models/media_section.h"
#include "modules/shelf/data/services/book_manifest_service.h"
#include "modules/shelf/presentation/managers/autoplay_task.h"
#include "platform/media/media_player_factory.h"
#include "platform/media/play_wait.h"
#include "platform/media/video_controls_controller.h"
#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lumaret {

// Plays the sound, voice and video areas of the open book's pages: one audio player for every
// sound, at most one video player (with its controls) at a time, playable copies of the media
// files beside their downloads, and the autoplay queue of a page. The page overlays read its
// observable maps, keyed by the media key (page index, "_", area name).
//
// Every play has a wait of its own (PlayWait): only that play's end, error or stop completes
// it, so a stopped sound never ends a later one's wait and a stopped autoplay step never starts
// the next one.
class BookMediaController : public QObject, public Controller {
    Q_OBJECT
public:
    // The longest wait for the decoder's answer to a video's initialisation (the plug-in gives
    // up a little sooner on its own), and for the sound player's first word on a sound (its
    // length, its end or an error).
    static constexpr std::chrono::milliseconds kInitializeLimit{15'000};

    // What the controller reads of the open book, in the reader's terms. The reading page fills
    // it from its BookReaderController; every member may be empty (nothing is read then).
    struct ReaderSource {
        std::function<int()> readingPage;
        std::function<QList<MediaSection>(int page)> pageMedia;
        // "f10" of the book record, or empty when missing.
        std::function<QString()> bookCode;
    };

    // Where the controller's files and players come from. Empty members take the product's:
    // the registered BookDownloadService's queue and cache folder, and the plug-in players.
    struct Dependencies {
        BookFileFetch fetch;
        std::function<QCoro::Task<QString>()> basePath;
        MediaPlayerFactory players;
        // The stored switch; nullopt reads AppPrefs (missing counts as on).
        std::optional<bool> videoAutoplayPreference;
        // Stores the switch; empty writes AppPrefs when it is registered.
        std::function<QCoro::Task<>(bool)> storeVideoAutoplay;
    };

    BookMediaController();
    explicit BookMediaController(Dependencies dependencies);
    ~BookMediaController() override;

    void onInit() override;
    void onClose() override;

    // The fields the overlays and the reading page read.
    AudioPlayer& audioPlayer() { return *_audioPlayer; }
    Rx<QMap<QString, std::shared_ptr<VideoPlayer>>> videoControllers;
    Rx<QMap<QString, std::shared_ptr<VideoControlsController>>> controlsControllers;
    Rx<QMap<QString, bool>> loadingMedia;
    Rx<QMap<int, QString>> activeMedia;
    bool lowEndMode = false;
    Rx<bool> videoAutoplayEnabled;
    Rx<std::optional<int>> autoplayFinishedPage;

    static QString mediaKey(int page, const QString& name);
    // The media file of an area as the download queue names it: "tcontents." + name + ".fdata".
    static QString downloadedFileName(const QString& name);
    // The playable copy of a downloaded file: only the file name's ".fdata" suffix becomes the
    // extension (".mp4", ".wav" or ".mp3"), never a part of the folder path.
    static QString playableCopyPath(const QString& downloadedPath, const QString& extension);
    // ".mp4" or ".wav" when the area's name ends so (any case), else ".mp3".
    static QString soundExtension(const QString& name);
    static bool isAudioMedia(const MediaSection& section);

    // The playable sound file of an area, or nullopt.
    QCoro::Task<std::optional<QString>> prepareMediaFile(QString key, MediaSection section, QString bookId);
    // Completes when the sound has ended, failed or was stopped.
    QCoro::Task<MediaPlayOutcome> playAudio(int page, MediaSection section, QString bookId);
    // Completes when the video has played to its end; at once when it fails, is withdrawn or an
    // existing player was resumed; with `stopped` when it is released before its end.
    QCoro::Task<MediaPlayOutcome> playVideo(int page, MediaSection section, QString bookId,
                                            bool isAutoplay = false);
    void stopPage(int page, bool removeQueued);
    void stopAll();
    // Queues a page's autoplay areas (already in play order) and starts the queue.
    void startAutoplaySequence(int page, QList<MediaSection> sections, QString bookId);

    // The reading page's media hooks.
    void setReaderSource(ReaderSource source) { _reader = std::move(source); }
    void stopAllMedia() { stopAll(); }
    // The window went to the background or became inactive: pauses what plays and remembers it.
    void pauseAllMedia();
    // Back in the foreground: plays again only what was playing at the pause.
    void resumeAllMedia();
    void playCurrentPageVideos();
    void playVideoOnPage(int page);
    // The reading view's switch: stores the new value; on, the current page's videos play; off,
    // all media stops.
    QCoro::Task<> setVideoAutoplay(bool enabled);

    // The tasks waiting in the autoplay queue (for the reading view and tests).
    const QList<AutoplayTask>& autoplayQueue() const { return _autoplayQueue; }
    std::optional<int> autoplayPage() const { return _autoplayPage; }

private:
    void playNextInQueue();
    QCoro::Task<> runAutoplayTask(int sequence, int page, MediaSection section);
    void stopAudio();
    // Ends the play whose wait is `ended` as failed when the player has said nothing about it
    // (`heard` not completed) within kInitializeLimit.
    QCoro::Task<> giveUpUnheardSound(std::shared_ptr<PlayWait> heard, std::shared_ptr<PlayWait> started,
                                     std::shared_ptr<PlayWait> ended);
    void releaseLater(std::shared_ptr<VideoPlayer> player, std::shared_ptr<VideoControlsController> controls);
    void removeKey(const QString& key, bool release);
    bool isLoading(const QString& key) const;
    void setLoading(const QString& key, bool loading);
    void watchPlayer(const QString& key, int page, const std::shared_ptr<VideoPlayer>& player);
    QCoro::Task<> playAfterDelay(QString key, std::weak_ptr<VideoPlayer> player);
    QCoro::Task<> releaseAtEnd(QString key, int page, std::weak_ptr<VideoPlayer> player);
    QCoro::Task<std::optional<QString>> fetchMedia(QString bookId, QString name);
    // The player refused `copy`: it goes, and its download goes with it the first time this
    // opening (the next tap then downloads it again).
    void dropRefusedCopy(const QString& copy, const QString& downloaded);

    Dependencies _deps;
    std::unique_ptr<AudioPlayer> _audioPlayer;
    ReaderSource _reader;
    // The queue hands each task to the queue player on a later turn of the event loop, while
    // the queue player is subscribed.
    bool _autoplaySubscribed = false;
    QList<AutoplayTask> _autoplayQueue;
    QString _autoplayBookId;
    std::optional<int> _autoplayPage;
    // Each startAutoplaySequence starts a new sequence; a step of an older one never advances
    // the queue.
    int _autoplaySequence = 0;
    std::shared_ptr<PlayWait> _audioWait;
    // Completed by the player's first word on the sound playing now.
    std::shared_ptr<PlayWait> _audioHeard;
    QHash<VideoPlayer*, std::shared_ptr<PlayWait>> _videoWaits;
    // What was playing when the window went inactive.
    bool _audioPausedByWindow = false;
    QList<std::weak_ptr<VideoPlayer>> _videosPausedByWindow;
    // Downloads deleted after their player refused them, once each per opening.
    QSet<QString> _downloadsRenewed;
    bool _closed = false;
};

} // namespace lumaret
