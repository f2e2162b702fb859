#include "Model/KEConnectionModel.h"

#include "Model/KEIdentifier.h"
#include "Model/KEStringUtilities.h"

std::uint64_t KEConnectionModel::draggingLocationIdentifier() {
    static const std::uint64_t identifier = KEIdentifierCreate();
    return identifier;
}

std::string KEConnectionModel::debugDescription() const {
    return "<KEConnectionModel " + KEAddressText(this) + " from:" + std::to_string(fromPatch_) + "." +
           std::to_string(fromPort_) + " to:" + std::to_string(toPatch_) + "." + std::to_string(toPort_) +
           ">";
}
