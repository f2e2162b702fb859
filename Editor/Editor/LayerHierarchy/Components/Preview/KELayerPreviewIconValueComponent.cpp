// The icon preview.

#include "LayerHierarchy/Components/Preview/KELayerPreviewIconValueComponent.h"

#include "LayerHierarchy/Components/Preview/KETypedViewAttribute.h"

#include "SharedViews/KELayerIcons.h"
#include "SystemModels/KESystemIconLookupAdapter.h"

#include "Paneware/KEImageView.h"
#include "Quiltwork/inset_component.h"

using namespace kelvo::quiltwork;

namespace {

const QWViewClass& iconViewClass() {
    static const QWViewClass viewClass("KELayerPreviewIconView", [] {
        auto* view = new KEImageView;
        view->setUserInteractionEnabled(false);
        view->setImageScaling(KEImageScaling::proportionallyDown);
        return view;
    });
    return viewClass;
}

} // namespace

const KELayerPreviewClass& KELayerPreviewIconValueComponent::previewClass() {
    static const KELayerPreviewClass previewClass{"KELayerPreviewIconValueComponent", &canDisplayPreviewForLayer,
                                                  &newWithInputs};
    return previewClass;
}

bool KELayerPreviewIconValueComponent::canDisplayPreviewForLayer(const KEPatchModel* /*layer*/) {
    return true;
}

KELayerPreviewIconValueComponent::KELayerPreviewIconValueComponent(QWComponentRef child)
    : KELayerPreviewDynamicComponent(std::move(child)) {}

QImage KELayerPreviewIconValueComponent::iconForLayer(const KEPatchModel* layer, KEPreviewContext context,
                                                    const KESystemLookupRef& systemLookup) {
    if (layer == nullptr) {
        return KELayerIcons::ke_blankLayerPreviewIconInContext(context);
    }
    const KESystemIconLookupAdapter systems(systemLookup);
    return KELayerIcons::ke_imageForPatch(*layer, &systems, context);
}

KELayerPreviewRef KELayerPreviewIconValueComponent::newWithInputs(const KELayerPreviewInputs& inputs) {
    const double u = 7 * KEStyle::previewSizeForContext(KEPreviewContextPatch).width() / 34;
    const KELayerPreviewContentBox box = KELayerPreviewContent(inputs.context, u, u);
    QWComponentSize size;
    size.width = QWRelativeDimension::points(box.size.width());
    size.height = QWRelativeDimension::points(box.size.height());
    using View = KEImageView;
    QWViewAttributeValueMap attributes{
        KETypedViewAttribute<View, QImage>("setImage:", iconForLayer(inputs.layer.get(), inputs.context, inputs.systemLookup),
                                           [](View& v, const QImage& i) { v.setImage(i); })};
    return std::make_shared<KELayerPreviewIconValueComponent>(QWInsetComponent::newWithInsets(
        box.insets, QWComponent::newWithView({iconViewClass(), std::move(attributes)}, size)));
}
