// An engine for the bridge fuzz targets: a local engine whose editor and renderer channels end here, its
// resource cache in a scratch folder that is also the working folder, and a root patch holding one patch
// of every builtin kind (the output of each fed to the next one's input). Every answer the engine sends
// must decode with our own reader and be strict MessagePack; nothing but the cache folder may appear in
// the scratch folder; every frame's render hierarchy must equal one built whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace kelvo {
class BasicMessageChannel;
}
namespace kelvo::engine {
class Evaluator;
}

namespace kelvo::fuzz {

class EngineSandbox {
  public:
    EngineSandbox();
    ~EngineSandbox();
    EngineSandbox(const EngineSandbox&) = delete;
    EngineSandbox& operator=(const EngineSandbox&) = delete;

    // Bytes as the editor would send them: a transaction.
    void sendEditor(const std::vector<std::uint8_t>& bytes);
    // Bytes as the renderer would send them: a renderer request.
    void sendRenderer(const std::vector<std::uint8_t>& bytes);
    // A frame as the viewer asks for it: Step, then GetLayers.
    void stepFrame();
    // Fails when anything but the cache folder lies in the scratch folder, or a symbolic link in the cache.
    void checkConfined() const;
    // Fails when a frame's render hierarchy, kept from the frames before, differs from a whole build.
    void checkRenderHierarchy() const;

    // The number of patches and ports in the root, numbered from 1: patch ids, then port ids follow.
    std::uint64_t idCount() const { return idCount_; }

  private:
    void load();
    engine::Evaluator* evaluator() const;

    int previousFolder_ = -1; // the working folder to go back to, so the fuzzer's relative paths hold
    std::filesystem::path folder_;
    std::filesystem::path cache_;
    std::shared_ptr<BasicMessageChannel> editorEnd_;
    std::shared_ptr<BasicMessageChannel> engineEditorEnd_;
    std::shared_ptr<BasicMessageChannel> rendererEnd_;
    std::shared_ptr<BasicMessageChannel> engineRendererEnd_;
    void* engine_ = nullptr;
    std::uint64_t idCount_ = 0;
};

} // namespace kelvo::fuzz
