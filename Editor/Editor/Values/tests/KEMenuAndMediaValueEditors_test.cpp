// Installing the menu and media editors: the host's classes for enum, layer reference and media ports get
// these editors, with the fields the host sets, and no other class is touched.

#include "Values/KEMenuAndMediaValueEditors.h"

#include "Values/KEEnumValueComponent.h"
#include "Values/KELayerIDValueComponent.h"
#include "Values/KEMediaValueComponent.h"
#include "Values/KEPortValueHostComponent.h"

#include "KEMenuAndMediaTestSupport.h"
#include "KEStandInValueEditors.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using kelvo::testing::valuesTestPort;

TEST(KEMenuAndMediaValueEditors, HostBuildsTheInstalledEditorsForTheirPorts) {
    KEUninstallValueEditors();
    KEInstallMenuAndMediaValueEditors();
    const struct {
        KEValueType type;
        KEValueSubtype subtype;
        const std::type_info& editor;
    } cases[] = {
        {KEValueType::Integer, KEIntegerSubtype::Enumeration, typeid(KEEnumValueComponent)},
        {KEValueType::Unstructured, KEUnstructuredSubtype::Layer, typeid(KELayerIDValueComponent)},
        {KEValueType::Image, 0, typeid(KEMediaValueComponent)},
        {KEValueType::Video, 0, typeid(KEMediaValueComponent)},
    };
    const KEPortValueComponentStyling::Attributes styling =
        getStyling(false, true, KEPortValueLocation::LayerInspector, KEPatchColorDefault).normal;
    for (const auto& c : cases) {
        const KEPortModelRef port = valuesTestPort(4, c.type, c.subtype);
        const KEComponentIndexPathRef path = KEComponentIndexPath::pathWithResponder(
            KEEditorResponder::Graph, kelvo::testing::kValuesTestPatch, 4, true);
        const KEPortValueDynamicComponentRef editor = KEPortValueHostComponent::createComponentWithPort(
            port, KEPortValueHostComponent::componentClassToRenderPort(*port), KENotFound, path,
            KEPortValueLocation::LayerInspector, {}, true, styling, port->defaultValue(), true, KENotFound,
            KENotFound, nullptr, nullptr, nullptr);
        ASSERT_NE(editor, nullptr) << c.editor.name();
        EXPECT_EQ(typeid(*editor), c.editor);
        EXPECT_TRUE(editor->editing());
        EXPECT_EQ(editor->port(), port);
        EXPECT_TRUE(KEComponentIndexPath::isEqual(editor->path(), path));
    }
    // The other classes keep what they had: nothing here.
    EXPECT_EQ(KEPortValueEditorConstructorOfKind(KEPortValueEditorKind::TextField), nullptr);
    EXPECT_EQ(KEPortValueEditorConstructorOfKind(KEPortValueEditorKind::Color), nullptr);
    KEUninstallValueEditors();
}

} // namespace
