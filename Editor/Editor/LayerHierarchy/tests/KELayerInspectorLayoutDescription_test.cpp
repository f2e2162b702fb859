// The layout description of the layers panel's real inspector: each port value host shows its path and,
// below its own subtree, the tree of the live editor its controller mounted, whose editor shows its path.

#include "LayerHierarchy/KELayerHierarchyController.h"

#include "LayerHierarchy/Components/KELayerPortComponent.h"
#include "LayerHierarchy/KELayoutQuery.h"

#include "Editor/tests/KEEditorTestSupport.h"
#include "SharedViews/KEComponentLayoutDescription.h"
#include "Values/KEPortValueHostComponent.h"

#include "Quiltwork/class_name.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

class InspectorDescriptionTest : public keeditortest::EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        KEInstallLayerHierarchySurface();
    }
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(InspectorDescriptionTest, HostsShowTheirPathAndTheirEditorsTree) {
    open("layer_geometry");
    editor_->show();
    auto* panel = dynamic_cast<KELayerHierarchyController*>(editor_->layerSurface());
    ASSERT_NE(panel, nullptr);
    ASSERT_GT(panel->visibleRowModels().size(), 1u);
    const std::uint64_t layer = panel->visibleRowModels().at(1)->identifier();
    editor_->focusLayer(layer);
    kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(30));
    panel->hostView()->forceComponentUpdateIfNeeded();

    // A number input of the inspected layer, in the fixed inspector.
    std::shared_ptr<const KEPortValueHostComponent> host;
    KELayoutQuery(panel->hostView()->currentLayout(), KELayoutQueryDirection::Forward,
                  [&](const QWComponentLayout& child, QWRect) {
                      auto found = std::dynamic_pointer_cast<const KEPortValueHostComponent>(child.component());
                      if (found && found->port() && found->port()->type() == KEValueType::Float && found->path() &&
                          found->path()->patch() == layer) {
                          host = found;
                      }
                      return host ? KELayoutQueryAnswer::Stop : KELayoutQueryAnswer::Enter;
                  });
    ASSERT_TRUE(host);
    ASSERT_TRUE(kedocumenttest::runUntil([&] {
        return host->hostController() != nullptr && host->hostController()->valueComponent() != nullptr;
    }));
    const std::string port = std::to_string(host->port()->identifier());
    const std::string path = "(responder 2, patch " + std::to_string(layer) + ", port " + port + ", input)";
    const std::string editorClass = detail::shortClassName(typeid(*host->hostController()->valueComponent()));
    EXPECT_EQ(editorClass, "KETextFieldValueComponent");

    const std::vector<std::string> lines = linesOf(debugDescribeComponentLayout(panel->hostView()->currentLayout()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().find(' '), std::string::npos) << "the panel's root has no path: " << lines.front();
    const std::string hostText = "<KEPortValueHostComponent " + path + ">";
    std::size_t at = 0;
    while (at < lines.size() && lines[at].find(hostText) == std::string::npos) {
        ++at;
    }
    ASSERT_LT(at, lines.size()) << hostText;
    // The host's line is indented two spaces under its parent's.
    const std::string hostIndent = lines[at].substr(0, lines[at].size() - hostText.size());
    ASSERT_GE(hostIndent.size(), 2u);
    ASSERT_EQ(hostIndent.find_first_not_of(' '), std::string::npos) << lines[at];
    const std::string parentIndent = hostIndent.substr(0, hostIndent.size() - 2);
    // Below the host's own subtree (deeper lines), the live editor's tree, its indent the parent's and a bar.
    std::size_t nested = at + 1;
    while (nested < lines.size() && lines[nested].rfind(hostIndent + "  ", 0) == 0) {
        ++nested;
    }
    ASSERT_LT(nested, lines.size());
    EXPECT_EQ(lines[nested], parentIndent + "   |<" + editorClass + " " + path + ">");
    // The editor's own children follow, under the same bar.
    ASSERT_LT(nested + 1, lines.size());
    EXPECT_EQ(lines[nested + 1].rfind(parentIndent + "   |  <", 0), 0u) << lines[nested + 1];
}

} // namespace
