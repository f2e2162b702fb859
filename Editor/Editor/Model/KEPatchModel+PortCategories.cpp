// KEPatchModel port categories: ports grouped under the category names of their editor data.

#include "Model/KEPatchModel.h"

#include "Model/KEStringUtilities.h"

KEPatchModel::PortsByCategory
KEPatchModel::categorizePorts(const KEPortList& ports,
                              const std::function<bool(const KEPortModel&)>& filter) {
    PortsByCategory byCategory;
    for (const KEPortModelRef& port : ports) {
        if (filter && !filter(*port)) {
            continue;
        }
        const KEPortEditorDataRef& editorData = port->editorData();
        const std::string_view category =
            editorData && editorData->category() ? KETrimWhitespaceAndNewlines(*editorData->category()) : "";
        byCategory[std::string(category)].push_back(port);
    }
    return byCategory;
}

KEPatchModel::PortsByCategory
KEPatchModel::categorizedInputPortsPassingTest(const std::function<bool(const KEPortModel&)>& test) const {
    return categorizePorts(inputs_, test);
}

KEPatchModel::PortsByCategory
KEPatchModel::categorizedOutputPortsPassingTest(const std::function<bool(const KEPortModel&)>& test) const {
    return categorizePorts(outputs_, test);
}

KEPatchModel::PortsByCategory KEPatchModel::categorizedInputPorts() const {
    return categorizePorts(inputs_, nullptr);
}

KEPatchModel::PortsByCategory KEPatchModel::categorizedOutputPorts() const {
    return categorizePorts(outputs_, nullptr);
}
