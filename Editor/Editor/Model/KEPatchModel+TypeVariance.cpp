// KEPatchModel type variance: which port decides the patch's type variant, and whether its number of
// ports varies.

#include "Model/KEPatchModel.h"

bool KEPatchModel::hasInputCountVariance() const {
    return editorData_ && (editorData_->inputCountMin() != 0 || editorData_->inputCountMax() != 0);
}

bool KEPatchModel::hasOutputCountVariance() const {
    return editorData_ && (editorData_->outputCountMin() != 0 || editorData_->outputCountMax() != 0);
}

KEPortModelRef KEPatchModel::variantPort() const {
    for (const KEPortList* ports : {&inputs_, &outputs_}) {
        for (const KEPortModelRef& port : *ports) {
            if (port->editorData() && port->editorData()->isVariant()) {
                return port;
            }
        }
    }
    if (inputs_.empty()) {
        return nullptr;
    }
    return prototype_ == "builtin.sample" ? inputs_.front() : inputs_.back();
}

KEValueType KEPatchModel::typeVariant() const {
    const KEPortModelRef port = variantPort();
    return port ? port->type() : KEValueType::Float;
}

KEValueSubtype KEPatchModel::subtypeVariant() const {
    const KEPortModelRef port = variantPort();
    return port ? port->hint() : 0;
}

std::size_t KEPatchModel::inputCountVariant() const {
    if (prototype_ == "builtin.multiplexer" && !inputs_.empty()) {
        return inputs_.size() - 1;
    }
    return inputs_.size();
}

std::size_t KEPatchModel::outputCountVariant() const {
    return outputs_.size();
}
