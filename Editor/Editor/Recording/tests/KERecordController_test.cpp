#include "Recording/KERecordController.h"

#include "KERecordingTestSupport.h"
#include "QuerylinkTestSupport.h"
#include "local_http_server.h"
#include "private_home.h"

#include "Imagoralink/OVImagoraClient.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using State = KERecordControllerState;

struct FakeDelegate final : KERecordControllerDelegate {
    std::vector<std::string> calls;
    std::vector<std::uint64_t> posts;
    std::optional<KERecordSourceConfig> prepared;
    EndCompletion pendingEnd;

    void recordControllerShouldBeginShowingReviewView(KERecordController&, KERecordReviewView&) override {
        calls.push_back("beginReview");
    }
    void recordControllerShouldEndShowingReviewView(KERecordController&, KERecordReviewView&) override {
        calls.push_back("endReview");
    }
    void recordControllerShouldPrepareForRecording(KERecordController&,
                                                   KERecordSourceConfig config) override {
        calls.push_back("prepare");
        prepared = config;
    }
    void recordControllerShouldBeginRecording(KERecordController&) override { calls.push_back("begin"); }
    void recordControllerShouldEndRecording(KERecordController&, EndCompletion completion) override {
        calls.push_back("end");
        pendingEnd = std::move(completion);
    }
    void recordControllerDidFailRecording(KERecordController&) override { calls.push_back("fail"); }
    void recordControllerShouldEndRecordingMode(KERecordController&) override { calls.push_back("endMode"); }
    void recordControllerDidPostVideoToImagora(KERecordController&, std::uint64_t postID) override {
        calls.push_back("posted");
        posts.push_back(postID);
    }
    std::string recordControllerDefaultNameForVideoFile(KERecordController&) override { return name; }
    std::string name = "Demo.mov";
};

struct Fixture {
    QWidget window;
    FakeDelegate delegate;
    std::vector<KEError> alerts;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::vector<KERecordSavedNotification> notifications;
    std::optional<std::filesystem::path> saveAnswer;
    std::vector<std::string> proposedNames;
    std::unique_ptr<KERecordController> controller;

    // `adjust` may put the program's own services in place of the stand-ins.
    explicit Fixture(const std::function<void(KERecordController::Services&)>& adjust = {}) {
        window.resize(1000, 800);
        KERecordController::Services services;
        services.showAlert = [this](const KEError& error, QWidget*) { alerts.push_back(error); };
        services.chooseSaveFile = [this](const std::string& name, QWidget*) {
            proposedNames.push_back(name);
            return saveAnswer;
        };
        services.deliverNotification = [this](const KERecordSavedNotification& n) {
            notifications.push_back(n);
        };
        services.track = [this](const std::string& event, const nlohmann::json& properties) {
            events.emplace_back(event, properties);
        };
        if (adjust) {
            adjust(services);
        }
        controller = std::make_unique<KERecordController>(testDevice(), services);
        controller->setDelegate(&delegate);
    }

    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const auto& [name, properties] : events) {
            names.push_back(name);
        }
        return names;
    }

    // Settings, then the record button with `source`: the countdown runs.
    void toCountdown(std::int64_t source = 0) {
        controller->didEnterFullScreenWithWindow(&window);
        auto* settings =
            dynamic_cast<KERecordSettingsView*>(controller->childWindowIfPresent()->contentView());
        ASSERT_NE(settings, nullptr);
        settings->selectSource(source);
        settings->recordButtonClicked();
    }

    // Through the recording to the review of a real movie in the temporary folder.
    std::filesystem::path toReview() {
        toCountdown(1);
        controller->stopOrCancelRequested(); // the countdown ends at once
        controller->stopOrCancelRequested(); // the recording ends
        const std::filesystem::path movie = KERecordController::temporaryVideoURL();
        EXPECT_TRUE(writeTestMovie(movie, 30));
        delegate.pendingEnd(std::nullopt, movie);
        QCoreApplication::processEvents();
        return movie;
    }
};

TEST(KERecordController, RecordModeLastsAsLongAsAController) {
    EXPECT_FALSE(KERecordController::isInRecordMode());
    {
        Fixture fixture;
        EXPECT_TRUE(KERecordController::isInRecordMode());
        EXPECT_EQ(fixture.controller->state(), State::None);
        EXPECT_EQ(fixture.controller->sourceConfig().source, 0);
        fixture.controller.reset();
        EXPECT_FALSE(KERecordController::isInRecordMode());
    }
}

TEST(KERecordController, TemporaryMoviesAreNewFilesInTheTemporaryFolder) {
    const std::filesystem::path a = KERecordController::temporaryVideoURL();
    const std::filesystem::path b = KERecordController::temporaryVideoURL();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.extension(), ".mov");
    EXPECT_EQ(a.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_FALSE(std::filesystem::exists(a));
}

TEST(KERecordController, SettingsShowTheDevicesSourcesAndDoneEndsRecordMode) {
    Fixture fixture;
    fixture.controller->didEnterFullScreenWithWindow(&fixture.window);
    EXPECT_EQ(fixture.controller->state(), State::Settings);
    KERecordWindow* window = fixture.controller->childWindowIfPresent();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->canBecomeKeyWindow());
    EXPECT_EQ(window->size(), QSize(324, 114));
    // Centred, 40 points above the bottom of the window.
    EXPECT_EQ(window->pos(), QPoint(338, 800 - 114 - 40));
    auto* settings = dynamic_cast<KERecordSettingsView*>(window->contentView());
    ASSERT_NE(settings, nullptr);
    settings->cancelButtonClicked();
    EXPECT_EQ(fixture.controller->state(), State::Finished);
    EXPECT_EQ(fixture.controller->childWindowIfPresent(), nullptr);
    EXPECT_EQ(fixture.delegate.calls, std::vector<std::string>{"endMode"});
}

TEST(KERecordController, RecordStartsTheCountdownAndPreparesTheChosenSource) {
    Fixture fixture;
    fixture.toCountdown(2);
    EXPECT_EQ(fixture.controller->state(), State::Countdown);
    EXPECT_EQ(fixture.controller->sourceConfig().source, 2);
    ASSERT_TRUE(fixture.delegate.prepared);
    EXPECT_EQ(fixture.delegate.prepared->source, 2);
    KERecordWindow* window = fixture.controller->childWindowIfPresent();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->canBecomeKeyWindow());
    // Grown upwards from the settings' bottom-left corner.
    EXPECT_EQ(window->geometry(), QRect(338, 800 - 40 - 280, 324, 280));
    ASSERT_NE(dynamic_cast<KERecordCountdownView*>(window->contentView()), nullptr);
}

TEST(KERecordController, CountdownEndStartsTheRecording) {
    Fixture fixture;
    fixture.toCountdown();
    auto* countdown =
        dynamic_cast<KERecordCountdownView*>(fixture.controller->childWindowIfPresent()->contentView());
    ASSERT_NE(countdown, nullptr);
    countdown->completeCountdown();
    EXPECT_EQ(fixture.controller->state(), State::Recording);
    EXPECT_EQ(fixture.controller->childWindowIfPresent(), nullptr);
    EXPECT_EQ(fixture.delegate.calls, (std::vector<std::string>{"prepare", "begin"}));
}

TEST(KERecordController, StopInEachState) {
    struct Row {
        int stopsBefore; // stops after the countdown began
        State expected;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {1, State::Recording, {"prepare", "begin"}},
        {2, State::Processing, {"prepare", "begin", "end"}},
        // Stop while the movie is finished is ignored.
        {3, State::Processing, {"prepare", "begin", "end"}},
    };
    for (const Row& row : rows) {
        Fixture fixture;
        fixture.toCountdown();
        for (int i = 0; i < row.stopsBefore; ++i) {
            fixture.controller->stopOrCancelRequested();
        }
        EXPECT_EQ(fixture.controller->state(), row.expected) << row.stopsBefore;
        EXPECT_EQ(fixture.delegate.calls, row.calls) << row.stopsBefore;
    }
}

TEST(KERecordController, StopBeforeSettingsOrAfterTheEndDoesNothing) {
    Fixture fixture;
    fixture.controller->stopOrCancelRequested();
    EXPECT_EQ(fixture.controller->state(), State::None);
    fixture.controller->didEnterFullScreenWithWindow(&fixture.window);
    fixture.controller->stopOrCancelRequested();
    fixture.controller->stopOrCancelRequested();
    EXPECT_EQ(fixture.controller->state(), State::Finished);
    EXPECT_EQ(fixture.delegate.calls, std::vector<std::string>{"endMode"});
    fixture.controller->setState(State::Finished); // the same state again
    EXPECT_EQ(fixture.delegate.calls, std::vector<std::string>{"endMode"});
}

TEST(KERecordController, AFinishedMovieIsReviewed) {
    Fixture fixture;
    const std::filesystem::path movie = fixture.toReview();
    EXPECT_EQ(fixture.controller->state(), State::Review);
    ASSERT_NE(fixture.controller->recordReviewView(), nullptr);
    EXPECT_EQ(fixture.controller->recordReviewView()->videoURL(), movie);
    EXPECT_EQ(fixture.delegate.calls.back(), "beginReview");
    ASSERT_EQ(fixture.events.size(), 1u);
    EXPECT_EQ(fixture.events[0].first, "RecordingRecordSucceeded");
    EXPECT_EQ(fixture.events[0].second, (nlohmann::json{{"source", "deviceAndScreen"}}));
}

TEST(KERecordController, DiscardRemovesTheMovieAndReturnsToTheSettings) {
    Fixture fixture;
    const std::filesystem::path movie = fixture.toReview();
    fixture.controller->recordReviewView()->cancelButtonClicked();
    EXPECT_EQ(fixture.controller->state(), State::Settings);
    EXPECT_FALSE(std::filesystem::exists(movie));
    EXPECT_EQ(fixture.delegate.calls.back(), "endReview");
    EXPECT_NE(fixture.controller->childWindowIfPresent(), nullptr);
}

TEST(KERecordController, AFailedRecordingShowsTheErrorAndReturnsToTheSettings) {
    struct Row {
        std::optional<KEError> error;
        std::string shown;
    };
    const Row rows[] = {
        {std::nullopt, "An unknown recording error occurred. Please report this to the Lattix team"},
        {KEError{"x", 3, "The disk is full", {}}, "The disk is full"},
    };
    for (const Row& row : rows) {
        Fixture fixture;
        fixture.toCountdown();
        fixture.controller->stopOrCancelRequested();
        fixture.controller->stopOrCancelRequested();
        fixture.delegate.pendingEnd(row.error, {});
        QCoreApplication::processEvents();
        ASSERT_EQ(fixture.alerts.size(), 1u);
        EXPECT_EQ(fixture.alerts[0].message, row.shown);
        EXPECT_EQ(fixture.controller->state(), State::Settings);
        EXPECT_EQ(fixture.delegate.calls.back(), "fail");
        EXPECT_EQ(fixture.controller->recordReviewView(), nullptr);
        EXPECT_EQ(fixture.eventNames(), std::vector<std::string>{"RecordingRecordFailed"});
        EXPECT_EQ(fixture.events[0].second, (nlohmann::json{{"source", "deviceScreenOnly"}}));
    }
}

TEST(KERecordController, ACompletionAfterTheControllerWentIsDropped) {
    Fixture fixture;
    fixture.toCountdown();
    fixture.controller->stopOrCancelRequested();
    fixture.controller->stopOrCancelRequested();
    auto completion = std::move(fixture.delegate.pendingEnd);
    fixture.controller.reset();
    completion(std::nullopt, "/tmp/none.mov");
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture.alerts.empty());
    EXPECT_TRUE(fixture.events.empty());
}

TEST(KERecordController, SaveCopiesOverAnExistingFileAndNotifies) {
    Fixture fixture;
    QTemporaryDir folder;
    const std::filesystem::path target = folder.filePath(QStringLiteral("Demo.mov")).toStdString();
    std::ofstream(target) << "old";
    fixture.saveAnswer = target;
    const std::filesystem::path movie = fixture.toReview();
    KERecordReviewView* review = fixture.controller->recordReviewView();
    review->saveButtonClicked();
    EXPECT_EQ(fixture.proposedNames, std::vector<std::string>{"Demo.mov"});
    EXPECT_EQ(std::filesystem::file_size(target), std::filesystem::file_size(movie));
    ASSERT_EQ(fixture.notifications.size(), 1u);
    EXPECT_EQ(fixture.notifications[0].title, "Saved");
    EXPECT_EQ(fixture.notifications[0].subtitle, "Demo.mov");
    EXPECT_EQ(fixture.notifications[0].informative,
              "Video has been saved to " + target.parent_path().filename().string() + ".");
    EXPECT_EQ(fixture.notifications[0].url, "file://" + target.string());
    EXPECT_EQ(fixture.controller->state(), State::Review); // until the main queue runs
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.controller->state(), State::Settings);
    EXPECT_FALSE(std::filesystem::exists(movie));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(fixture.eventNames(),
              (std::vector<std::string>{"RecordingRecordSucceeded", "RecordingSaveToFileSucceeded"}));
}

TEST(KERecordController, CancelledOrFailedSaveKeepsTheReview) {
    Fixture fixture;
    const std::filesystem::path movie = fixture.toReview();
    fixture.controller->recordReviewView()->saveButtonClicked();
    fixture.saveAnswer = "/nonexistent-folder/Demo.mov";
    fixture.controller->recordReviewView()->saveButtonClicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.controller->state(), State::Review);
    EXPECT_TRUE(fixture.notifications.empty());
    EXPECT_EQ(fixture.alerts.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(movie));
    EXPECT_EQ(fixture.eventNames(),
              (std::vector<std::string>{"RecordingRecordSucceeded", "RecordingSaveToFileCancelled",
                                        "RecordingSaveToFileFailed"}));
    fixture.controller.reset();
    EXPECT_FALSE(std::filesystem::exists(movie));
}

// A folder that cannot take the movie (one that is full: here a file-size limit, with SIGXFSZ ignored as the
// program ignores it) is told in words; no part of the movie is left there, a file it was to replace stays
// as it was, and the review keeps the recording to save elsewhere.
TEST(KERecordController, ASaveIntoAFullFolderIsToldAndKeepsTheRecording) {
    Fixture fixture;
    QTemporaryDir folder;
    const std::filesystem::path target = folder.filePath(QStringLiteral("Demo.mov")).toStdString();
    std::ofstream(target) << "old";
    const std::filesystem::path movie = fixture.toReview();
    const std::uintmax_t size = std::filesystem::file_size(movie);
    ASSERT_GT(size, 2u);
    fixture.saveAnswer = target;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    small.rlim_cur = static_cast<rlim_t>(size / 2);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    fixture.controller->recordReviewView()->saveButtonClicked();
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    QCoreApplication::processEvents();

    ASSERT_EQ(fixture.alerts.size(), 1u);
    EXPECT_NE(fixture.alerts[0].message.find("Could not save \"" + target.string() + "\""), std::string::npos)
        << fixture.alerts[0].message;
    EXPECT_NE((fixture.alerts[0].message + fixture.alerts[0].recoverySuggestion).find("File too large"),
              std::string::npos)
        << fixture.alerts[0].message << " / " << fixture.alerts[0].recoverySuggestion;
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Demo.mov"});
    EXPECT_EQ(fixture.controller->state(), State::Review);
    EXPECT_TRUE(std::filesystem::exists(movie));

    // Elsewhere it saves.
    const std::filesystem::path elsewhere = folder.filePath(QStringLiteral("Other.mov")).toStdString();
    fixture.saveAnswer = elsewhere;
    fixture.controller->recordReviewView()->saveButtonClicked();
    EXPECT_EQ(std::filesystem::file_size(elsewhere), size);
}

// The modal window of kind `Dialog` that opens next is answered by `answer` (which closes it); one that
// is still open after three seconds is rejected, so that no test waits for a user.
template <typename Dialog> void answerNextDialog(std::function<void(Dialog&)> answer) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer), tries = 0]() mutable {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            poll->stop();
            answer(*dialog);
        } else if (++tries > 300) {
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                other->reject();
            }
            poll->deleteLater();
            poll->stop();
        }
    });
    poll->start();
}

TEST(KERecordController, AFailedRecordingsAlertSaysItsMessageInItsBody) {
    struct Row {
        KEError error;
        QString text;
        QString informative;
    };
    const Row rows[] = {
        {{"x", 3, "The disk is full", "Free some space and record again."},
         QStringLiteral("The disk is full"),
         QStringLiteral("Free some space and record again.")},
        {{"x", 14, "The recording holds no picture.", {}},
         QStringLiteral("The recording holds no picture."),
         {}},
    };
    for (const Row& row : rows) {
        Fixture fixture([](KERecordController::Services& services) {
            services.showAlert = KERecordController::defaultServices().showAlert;
        });
        fixture.window.show();
        fixture.toCountdown();
        fixture.controller->stopOrCancelRequested();
        fixture.controller->stopOrCancelRequested();
        QString title, text, informative;
        answerNextDialog<QMessageBox>([&](QMessageBox& alert) {
            title = alert.windowTitle();
            text = alert.text();
            informative = alert.informativeText();
            alert.accept();
        });
        fixture.delegate.pendingEnd(row.error, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.controller->state() == State::Settings; }));
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(informative, row.informative);
        EXPECT_FALSE(title.contains(row.text)) << title.toStdString();
        EXPECT_EQ(fixture.controller->state(), State::Settings);
    }
}

// The user's folders in a home of the test's own; the folder a movie was last saved to is forgotten before
// and after.
struct UserFolders {
    UserFolders() { KERecordController::forgetSaveFolder(); }
    ~UserFolders() { KERecordController::forgetSaveFolder(); }
    const std::filesystem::path& home() const { return user.home(); }

    kelvo::testing::ScopedUserHome user;
};

TEST(KERecordController, TheSaveDialogStartsInTheLastFolderElseVideosNeverTheWorkingFolder) {
    const UserFolders user;
    ASSERT_NE(std::filesystem::current_path(), user.home());
    Fixture fixture([](KERecordController::Services& services) {
        services.chooseSaveFile = KERecordController::defaultServices().chooseSaveFile;
    });
    fixture.window.show();
    fixture.toReview();
    KERecordReviewView* review = fixture.controller->recordReviewView();
    ASSERT_NE(review, nullptr);
    // Each Save... is answered in the real dialog: the folder it shows and the name it proposes are noted,
    // then it saves to `target`, or is cancelled without one.
    const auto saveTo = [&](const std::optional<std::filesystem::path>& target) {
        std::pair<std::filesystem::path, QString> shown;
        answerNextDialog<QFileDialog>([&](QFileDialog& dialog) {
            shown = {dialog.directory().absolutePath().toStdString(), dialog.selectedFiles().value(0)};
            if (target) {
                // Typed into the name field, then Save.
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(QString::fromStdString(target->string()));
                QTest::keyClick(name, Qt::Key_Return);
            } else {
                dialog.reject();
            }
        });
        review->saveButtonClicked();
        return shown;
    };

    // No videos folder: the home folder; with one, the videos folder.
    EXPECT_EQ(saveTo(std::nullopt),
              std::make_pair(user.home(), QString::fromStdString((user.home() / "Demo.mov").string())));
    std::filesystem::create_directories(user.home() / "Videos");
    EXPECT_EQ(saveTo(std::nullopt).first, user.home() / "Videos");

    // A movie saved elsewhere makes that folder the next dialog's.
    const std::filesystem::path clips = user.home() / "Clips";
    std::filesystem::create_directories(clips);
    EXPECT_EQ(saveTo(clips / "Take.mov").first, user.home() / "Videos");
    EXPECT_TRUE(std::filesystem::exists(clips / "Take.mov"));
    QCoreApplication::processEvents(); // back to the settings
    fixture.controller->stopOrCancelRequested();
    fixture.controller.reset();
    Fixture next([](KERecordController::Services& services) {
        services.chooseSaveFile = KERecordController::defaultServices().chooseSaveFile;
    });
    next.window.show();
    next.toReview();
    review = next.controller->recordReviewView();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(saveTo(std::nullopt).first, clips);
    // A folder that has gone since is passed over.
    std::filesystem::remove_all(clips);
    EXPECT_EQ(saveTo(std::nullopt).first, user.home() / "Videos");
}

// The composer as the user leaves it: posted as it was, or cancelled.
struct AnsweringComposer final : OVImagoraComposerHost {
    void presentComposer(std::function<void(std::optional<OVImagoraComposerResult>)> done) override {
        done(cancel ? std::nullopt : std::optional<OVImagoraComposerResult>(OVImagoraComposerResult{}));
    }
    bool cancel = false;
};

// The multipart field `name` of a request body.
std::string formField(const std::string& body, const std::string& name) {
    const std::string head = "name=\"" + name + "\"\r\n\r\n";
    const std::size_t start = body.find(head);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t from = start + head.size();
    return body.substr(from, body.find("\r\n--", from) - from);
}

TEST(KERecordController, APostSendsATaggedCopyOfTheMovieAndEndsAsTheServiceAnswers) {
    using kelvo::testing::LocalHttpServer;
    struct Row {
        const char* what;
        bool cancel;
        int createStatus; // the answer to the post's creation
        const char* event;
        std::vector<std::uint64_t> posts;
        State after;
        std::size_t alerts;
        std::vector<std::string> announced;
    };
    const Row rows[] = {
        {"posted", false, 200, "RecordingPostToImagoraSucceeded", {1234}, State::Settings, 0,
         {"https://i.example/p/1234"}},
        {"refused", false, 500, "RecordingPostToImagoraFailed", {}, State::Review, 1, {}},
        {"cancelled", true, 200, "RecordingPostToImagoraCancelled", {}, State::Review, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The temporary folder is the test's own, so that what the post leaves there can be seen.
        QTemporaryDir temporary;
        const std::optional<QByteArray> previousTemporary =
            qEnvironmentVariableIsSet("TMPDIR") ? std::optional<QByteArray>(qgetenv("TMPDIR")) : std::nullopt;
        qputenv("TMPDIR", temporary.path().toUtf8());
        {
            LocalHttpServer server([&row](const LocalHttpServer::Request& request) {
                LocalHttpServer::Answer answer;
                if (request.target.find("/upload/") != std::string::npos) {
                    answer.body = R"({"file_id":"11"})";
                } else {
                    answer.status = row.createStatus;
                    answer.body = R"({"imagora_post_create":{"post":{"id":"1234","short_url":"https://i.example/p/1234"}}})";
                }
                return answer;
            });
            auto composer = std::make_shared<AnsweringComposer>();
            composer->cancel = row.cancel;
            std::shared_ptr<OVImagoraClient> client = OVImagoraClient::create(
                querylink_test::connectionTo("http://127.0.0.1:" + std::to_string(server.port()),
                                             std::make_shared<querylink_test::ScriptedLogin>()),
                "com.orvanta.lattix-loft");
            client->setComposerHost(composer);
            std::vector<QWidget*> clientWindows;
            std::vector<std::string> announced;
            Fixture fixture([&](KERecordController::Services& services) {
                services.imagoraClient = [&](QWidget* window) {
                    clientWindows.push_back(window);
                    return client;
                };
                services.announcePost = [&](const std::string& url) { announced.push_back(url); };
            });
            fixture.delegate.name = "../Demo.mov"; // only the name part is ever used
            const std::filesystem::path movie = fixture.toReview();
            KERecordReviewView* review = fixture.controller->recordReviewView();
            ASSERT_NE(review, nullptr);
            fixture.controller->recordReviewViewShouldPostToImagoraVideoURL(*review, movie);
            EXPECT_EQ(clientWindows, std::vector<QWidget*>{review->window()});
            const std::string event = row.event;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const std::vector<std::string> names = fixture.eventNames();
                    return std::find(names.begin(), names.end(), event) != names.end();
                },
                20000));
            QCoreApplication::processEvents();
            EXPECT_EQ(fixture.eventNames(), (std::vector<std::string>{"RecordingRecordSucceeded", event}));
            EXPECT_EQ(fixture.delegate.posts, row.posts);
            EXPECT_EQ(fixture.controller->state(), row.after);
            EXPECT_EQ(fixture.alerts.size(), row.alerts);
            EXPECT_EQ(announced, row.announced);
            if (!row.cancel) {
                const std::vector<LocalHttpServer::Request> requests = server.requestsReceived();
                // The upload, then the post's creation (a refused one is tried once more).
                ASSERT_GE(requests.size(), 2u);
                EXPECT_NE(requests[0].body.find("filename=\"Demo.mov\""), std::string::npos);
                const nlohmann::json params = nlohmann::json::parse(formField(requests[1].body, "query_params"));
                const nlohmann::json input = nlohmann::json::parse(params.at("input").get<std::string>());
                EXPECT_EQ(input["text_tags"], nlohmann::json({"madeinlattix"}));
            }
            // The copy is gone, its folder stays; the movie itself is the review's until it closes.
            std::vector<std::filesystem::path> folders;
            for (const auto& entry : std::filesystem::directory_iterator(temporary.path().toStdString())) {
                if (entry.is_directory()) {
                    folders.push_back(entry.path());
                }
            }
            ASSERT_EQ(folders.size(), 1u);
            EXPECT_TRUE(std::filesystem::is_empty(folders[0]));
            EXPECT_EQ(std::filesystem::exists(movie), row.after == State::Review);
        }
        if (previousTemporary) {
            qputenv("TMPDIR", *previousTemporary);
        } else {
            qunsetenv("TMPDIR");
        }
    }
}

TEST(KERecordController, WithoutAServiceAPostIsRefusedAndTheReviewStays) {
    Fixture fixture([](KERecordController::Services& services) {
        services.imagoraClient = [](QWidget*) { return std::shared_ptr<OVImagoraClient>(); };
    });
    const std::filesystem::path movie = fixture.toReview();
    fixture.controller->recordReviewViewShouldPostToImagoraVideoURL(*fixture.controller->recordReviewView(), movie);
    ASSERT_EQ(fixture.alerts.size(), 1u);
    EXPECT_EQ(fixture.alerts[0].message, "No upload service is configured");
    EXPECT_EQ(fixture.controller->state(), State::Review);
    EXPECT_EQ(fixture.eventNames(), std::vector<std::string>{"RecordingRecordSucceeded"});
}

TEST(KERecordController, TheDefaultServicesPostThroughWhatIsInstalledLater) {
    // The program makes the recording's services at launch, before the sharing part installs its client.
    const KERecordController::Services services = KERecordController::defaultServices();
    EXPECT_EQ(services.imagoraClient(nullptr), nullptr);
    const std::shared_ptr<OVImagoraClient> client = OVImagoraClient::create(
        querylink_test::connectionTo("http://127.0.0.1:9", std::make_shared<querylink_test::ScriptedLogin>()),
        "com.orvanta.lattix-loft");
    QWidget window;
    std::vector<QWidget*> asked;
    std::vector<std::string> announced;
    KERecordController::installImagora(
        [&](QWidget* parent) {
            asked.push_back(parent);
            return client;
        },
        [&](const std::string& url) { announced.push_back(url); });
    EXPECT_EQ(services.imagoraClient(&window), client);
    services.announcePost("https://i.example/p/1");
    EXPECT_EQ(asked, std::vector<QWidget*>{&window});
    EXPECT_EQ(announced, std::vector<std::string>{"https://i.example/p/1"});
    KERecordController::installImagora({}, {});
    EXPECT_EQ(services.imagoraClient(&window), nullptr);
}

} // namespace
