#include "Viewforge/video_decoder.h"

#include "Viewforge/video_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

namespace kelvo::viewforge {

namespace {

// The video module beside the library this code is in (in the build tree as where it is installed),
// loaded the first time it is needed; null, said once, when it cannot be.
const KRVideoModule* videoModule() {
    static const KRVideoModule* const module = [] {
        std::filesystem::path path = KELVO_VIDEO_MODULE_NAME;
        Dl_info self{};
        if (dladdr(reinterpret_cast<const void*>(&videoModule), &self) != 0 && self.dli_fname != nullptr) {
            path = std::filesystem::path(self.dli_fname).parent_path() / path;
        }
        KRVideoModuleLoad load = KRLoadVideoModule(path.string());
        if (load.module == nullptr) {
            std::fprintf(stderr, "Videos will not be shown: %s\n", load.error.c_str());
        }
        return load.module;
    }();
    return module;
}

// Keeps the picture the module decodes in the decoder's image.
std::uint8_t* canvasPixels(void* owner, int width, int height) {
    KRImage& image = *static_cast<KRImage*>(owner);
    if (image.width() != width || image.height() != height) {
        image = KRImage(width, height);
    }
    return image.empty() ? nullptr : image.data();
}

} // namespace

KRVideoModuleLoad KRLoadVideoModule(const std::string& path) {
    // Kept loaded for the life of the process: decoders may stay open until its very end.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        return {nullptr, error != nullptr ? error : "cannot load " + path};
    }
    using Entry = const KRVideoModule* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kKRVideoModuleEntryName));
    const KRVideoModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr || module->version != kKRVideoModuleVersion) {
        dlclose(handle);
        return {nullptr,
                path + (module == nullptr ? ": not a video module" : ": a video module of another version")};
    }
    return {module, {}};
}

struct KRVideoDecoder::Impl {
    ~Impl() {
        if (video != nullptr) {
            module->close(video);
        }
    }

    const KRVideoModule* module = nullptr;
    std::vector<std::uint8_t> bytes; // read by `video` until it closes
    KRVideo* video = nullptr;
    KRImage current;
};

KRVideoDecoder::KRVideoDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

KRVideoDecoder::~KRVideoDecoder() = default;

std::unique_ptr<KRVideoDecoder> KRVideoDecoder::open(std::vector<std::uint8_t> bytes) {
    const KRVideoModule* module = videoModule();
    if (module == nullptr) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->module = module;
    impl->bytes = std::move(bytes);
    impl->video = module->open(impl->bytes.data(), impl->bytes.size());
    if (impl->video == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<KRVideoDecoder>(new KRVideoDecoder(std::move(impl)));
}

int KRVideoDecoder::width() const {
    return impl_->module->width(impl_->video);
}

int KRVideoDecoder::height() const {
    return impl_->module->height(impl_->video);
}

double KRVideoDecoder::duration() const {
    return impl_->module->duration(impl_->video);
}

std::size_t KRVideoDecoder::pictureBytes() const {
    return impl_->module->pictureBytes(impl_->video);
}

const KRImage* KRVideoDecoder::frameAt(double seconds) {
    return frameAt(seconds, width(), height());
}

const KRImage* KRVideoDecoder::frameAt(double seconds, int width, int height) {
    const KRVideoCanvas canvas{&impl_->current, canvasPixels};
    return impl_->module->frameAt(impl_->video, seconds, width, height, &canvas) ? &impl_->current : nullptr;
}

} // namespace kelvo::viewforge
