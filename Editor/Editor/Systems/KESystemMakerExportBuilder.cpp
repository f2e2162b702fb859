#include "Systems/KESystemMakerExportBuilder.h"

#include "Systems/KESystemBuilder.h"

namespace {

class KESystemBuilderForExport final : public KESystemMakerExportBuilder {
  public:
    explicit KESystemBuilderForExport(std::shared_ptr<KESystemBuilder> builder) : builder_(std::move(builder)) {}

    void packageSystemAndWriteToURL(const std::string& destination, Progress progress, Information information,
                                    Completion completion) override {
        builder_->packageSystemAndWriteToURL(
            destination, std::move(progress),
            [information = std::move(information)](const std::string& message, KESystemBuilderLogLevel level) {
                if (information) {
                    information(message, static_cast<std::uint64_t>(level));
                }
            },
            [completion = std::move(completion)](std::optional<KEError> error) {
                if (completion) {
                    completion(error);
                }
            });
    }
    void cancelExport() override { builder_->cancelExport(); }

  private:
    std::shared_ptr<KESystemBuilder> builder_;
};

} // namespace

KESystemMakerExportBuilder::~KESystemMakerExportBuilder() = default;

std::shared_ptr<KESystemMakerExportBuilder>
KESystemMakerExportBuilder::forSystemBuilder(std::shared_ptr<KESystemBuilder> builder) {
    if (!builder) {
        return nullptr;
    }
    return std::make_shared<KESystemBuilderForExport>(std::move(builder));
}
