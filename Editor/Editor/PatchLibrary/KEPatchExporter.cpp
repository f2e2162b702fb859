#include "PatchLibrary/KEPatchExporter.h"

#include "PatchLibrary/KESharedPatchLibrary.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"
#include "Docstore/KDocument.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <utility>

namespace dispatch = kelvo::dispatch;

namespace {

std::atomic<std::size_t> runningExportCount{0};

KEError exporterError(std::int64_t code, std::string message) {
    return KEError{KEPatchExporterErrorDomain, code, std::move(message), {}};
}

// Asks with a completion and waits for its answer, at most `limit`; an answer after that is dropped.
template <class T>
KEResult<T> awaitAnswer(const std::function<void(KEEngineCompletion<T>)>& ask, std::chrono::milliseconds limit) {
    struct Answer {
        std::promise<KEResult<T>> promise;
        std::once_flag once;
    };
    const auto answer = std::make_shared<Answer>();
    std::future<KEResult<T>> future = answer->promise.get_future();
    ask([answer](KEResult<T> result) {
        std::call_once(answer->once, [&] { answer->promise.set_value(std::move(result)); });
    });
    if (future.wait_for(limit) != std::future_status::ready) {
        return exporterError(-1, "The engine did not answer in time.");
    }
    return future.get();
}

} // namespace

struct KEPatchExporter::Job {
    KEIdentifierList identifiers;
    PatchExported patchExported;
    Completion completion;
    // Read when the job starts.
    std::vector<ExportStep> steps;
    KEPatchExportOptions options;
    bool strip = true;
    ErrorAction errorAction = ErrorAction::stop;
    std::chrono::milliseconds timeout{};
    // Made on the first serialization; released at the end of the job.
    KEEngineBridgeRef engine;
    KEPatchModelRef engineRoot;
    // The package folder of the composition's resources, removed at the end of the job.
    std::filesystem::path stagedResources;

    void report(const KEPatchModelRef& source, std::shared_ptr<KDocument> document, std::optional<KEError> error) {
        if (patchExported) {
            dispatch::mainQueue().async([callback = patchExported, source, document = std::move(document),
                                         error = std::move(error)] { callback(source, document, error); });
        }
    }
    void finish(std::optional<KEError> error) {
        if (completion) {
            dispatch::mainQueue().async([callback = completion, error = std::move(error)] { callback(error); });
        }
    }
};

std::shared_ptr<KEPatchExporter> KEPatchExporter::create(KEEngineBridgeRef documentEngine,
                                                         std::filesystem::path cacheDirectory, KEPatchModelRef root,
                                                         KEPatchModelRef currentPatch) {
    return std::make_shared<KEPatchExporter>(Passkey{}, std::move(documentEngine), std::move(cacheDirectory),
                                             std::move(root), std::move(currentPatch));
}

KEPatchExporter::KEPatchExporter(Passkey, KEEngineBridgeRef documentEngine, std::filesystem::path cacheDirectory,
                                 KEPatchModelRef root, KEPatchModelRef currentPatch)
    : documentEngine_(std::move(documentEngine)), cacheDirectory_(std::move(cacheDirectory)), root_(std::move(root)),
      currentPatch_(std::move(currentPatch)),
      exportQueue_(std::make_unique<dispatch::SerialQueue>("com.lattix.patch-export")) {}

KEPatchExporter::~KEPatchExporter() = default;

void KEPatchExporter::registerExportStep(ExportStep step) {
    if (!step) {
        return;
    }
    const std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
}

KEPatchModelRef KEPatchExporter::currentPatch() const {
    const std::lock_guard lock(mutex_);
    return currentPatch_;
}

void KEPatchExporter::setOptions(const KEPatchExportOptions& options) {
    const std::lock_guard lock(mutex_);
    options_ = options;
}

void KEPatchExporter::setStripCurrentValuesFromOutsidePatch(bool strip) {
    const std::lock_guard lock(mutex_);
    stripCurrentValuesFromOutsidePatch_ = strip;
}

void KEPatchExporter::setErrorAction(ErrorAction action) {
    const std::lock_guard lock(mutex_);
    errorAction_ = action;
}

void KEPatchExporter::setAnswerTimeout(std::chrono::milliseconds timeout) {
    const std::lock_guard lock(mutex_);
    answerTimeout_ = timeout;
}

std::size_t KEPatchExporter::runningExports() {
    return runningExportCount.load();
}

void KEPatchExporter::exportPatches(KEIdentifierList identifiers, PatchExported patchExported,
                                    Completion completion) {
    auto job = std::make_shared<Job>();
    job->identifiers = std::move(identifiers);
    job->patchExported = std::move(patchExported);
    job->completion = std::move(completion);
    if (job->identifiers.empty()) {
        job->finish(std::nullopt);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        job->steps = steps_;
        job->options = options_;
        job->strip = stripCurrentValuesFromOutsidePatch_;
        job->errorAction = errorAction_;
        job->timeout = answerTimeout_;
    }
    // The job holds the exporter; its last reference goes back to the main queue, never dropped on the
    // exporter's own queue.
    ++runningExportCount;
    exportQueue_->async([self = shared_from_this(), job]() mutable {
        self->run(*job);
        job->engine.reset();
        if (!job->stagedResources.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(job->stagedResources, ignored);
        }
        job.reset();
        dispatch::mainQueue().async([self = std::move(self)]() mutable {
            self.reset();
            --runningExportCount;
        });
    });
}

void KEPatchExporter::run(Job& job) {
    const KEPatchModelRef current = currentPatch();
    KEPatchList sources;
    for (const std::uint64_t identifier : job.identifiers) {
        for (const KEPatchModelRef& subpatch : current->subpatches()) {
            if (subpatch->identifier() == identifier) {
                sources.push_back(subpatch);
                break;
            }
        }
    }
    if (sources.empty()) {
        job.finish(exporterError(0, "Failed to find any patches for export"));
        return;
    }
    const bool stop = job.errorAction == ErrorAction::stop;
    for (const KEPatchModelRef& source : sources) {
        const auto fail = [&](KEError error) {
            job.report(source, nullptr, error);
            if (stop) {
                job.finish(std::move(error));
            }
        };
        KEResult<KEPatchModelRef> prepared =
            KEPreparePatchForExport(source, KESharedPatchLibrary::defaultPrototypeForPatch(*source), job.options);
        if (!prepared) {
            fail(prepared.error());
            if (stop) {
                return;
            }
            continue;
        }
        KEPatchModelRef model = std::move(prepared).value();
        bool stepFailed = false;
        for (const ExportStep& step : job.steps) {
            KEResult<KEPatchModelRef> stepped = step(model);
            if (!stepped || !stepped.value()) {
                fail(stepped ? exporterError(0, "") : stepped.error());
                if (stop) {
                    return;
                }
                stepFailed = true;
                continue;
            }
            model = std::move(stepped).value();
        }
        if (stepFailed) {
            continue;
        }
        KEResult<KESerializedMembers> members = serialize(job, source, model);
        if (!members) {
            fail(members.error());
            if (stop) {
                return;
            }
            continue;
        }
        KDocumentSaveArguments arguments;
        arguments.serialized = std::move(members).value();
        arguments.fileType = KDocumentTypeZipComposition;
        arguments.preferredFilename = KESharedPatchLibrary::defaultPrototypeForPatch(*source) + ".lattix";
        arguments.cacheDirectoryURL = cacheDirectory_;
        std::shared_ptr<KDocument> document = KDocument::makeWithSerialized(std::move(arguments));
        if (!document) {
            fail(exporterError(-1, "The patch could not be made into a document."));
            if (stop) {
                return;
            }
            continue;
        }
        job.report(source, std::move(document), std::nullopt);
    }
    job.finish(std::nullopt);
}

KEResult<void> KEPatchExporter::stageResources(Job& job, KESerializedMembers& members) const {
    for (auto& [member, value] : members) {
        auto* file = std::get_if<std::string>(&value);
        const std::filesystem::path name = std::filesystem::path(member).lexically_normal();
        if (!file || cacheDirectory_.empty() || !member.starts_with("resources/") || name.empty() ||
            *name.begin() == "..") {
            continue;
        }
        if (job.stagedResources.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "lattix-export-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) {
                return KEPosixError(errno, "Could not make a folder for the patch's resources");
            }
            job.stagedResources = pattern;
        }
        const std::filesystem::path source = std::filesystem::path(*file).is_absolute()
                                                 ? std::filesystem::path(*file)
                                                 : cacheDirectory_ / *file;
        const std::filesystem::path staged = job.stagedResources / name;
        std::error_code error;
        std::filesystem::create_directories(staged.parent_path(), error);
        std::filesystem::create_hard_link(source, staged, error);
        if (error) {
            std::filesystem::copy_file(source, staged, std::filesystem::copy_options::overwrite_existing, error);
        }
        if (error) {
            return exporterError(-1, "The patch's resource " + name.filename().string() + " could not be read.");
        }
        *file = staged.string();
    }
    return {};
}

KEResult<KESerializedMembers> KEPatchExporter::serialize(Job& job, const KEPatchModelRef& source,
                                                         const KEPatchModelRef& prepared) {
    if (!job.engine) {
        if (!documentEngine_) {
            return exporterError(-1, "The composition has no engine to export from.");
        }
        KEResult<KESerializedMembers> composition = awaitAnswer<KESerializedMembers>(
            [this](KEEngineCompletion<KESerializedMembers> done) {
                documentEngine_->requestSerializedRepresentationWithCompletion(std::move(done));
            },
            job.timeout);
        if (!composition) {
            return composition.error();
        }
        // The document's engine names its resources' files inside the cache folder; an engine reads a
        // resource only from a file that the resource's member path names, so they are linked (or copied)
        // into a private package folder for the private engine.
        if (KEResult<void> staged = stageResources(job, composition.value()); !staged) {
            return staged.error();
        }
        KEEngineBridgeRef engine = KEEngineBridge::create();
        if (!engine) {
            return exporterError(-1, "Could not create an engine to export the patch.");
        }
        if (!cacheDirectory_.empty()) {
            engine->setResourceCachePath(cacheDirectory_.string());
        }
        KEResult<KELoadedComposition> loaded = awaitAnswer<KELoadedComposition>(
            [&](KEEngineCompletion<KELoadedComposition> done) {
                engine->loadFromSerializedRepresentation(composition.value(), KDocumentTypeComposition,
                                                         std::move(done));
            },
            job.timeout);
        if (!loaded) {
            return loaded.error();
        }
        job.engine = std::move(engine);
        const std::lock_guard lock(mutex_);
        job.engineRoot = root_;
    }
    if (!source->isEqualToPatch(*prepared)) {
        // The private engine takes the prepared patch in its place in the whole tree.
        KEPatchModelRef root = job.engineRoot->modelWithUpdate(prepared);
        KEResult<void> updated = awaitAnswer<void>(
            [&](KEEngineCompletion<void> done) { job.engine->updatePatch(*root, false, std::move(done)); },
            job.timeout);
        if (!updated) {
            return updated.error();
        }
        job.engineRoot = std::move(root);
        const std::lock_guard lock(mutex_);
        root_ = job.engineRoot;
        currentPatch_ = currentPatch_->modelWithUpdate(prepared);
    }
    KEResult<KESerializedMembers> members = awaitAnswer<KESerializedMembers>(
        [&](KEEngineCompletion<KESerializedMembers> done) {
            job.engine->requestSerializedPatchForLibrary(prepared->identifier(), job.strip, std::move(done));
        },
        job.timeout);
    if (members && members.value().empty()) {
        return exporterError(-1, "Unknown serialization error");
    }
    return members;
}
