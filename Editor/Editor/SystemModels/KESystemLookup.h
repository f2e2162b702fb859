// KESystemLookup: which installed system provides a patch prototype, for the system's icon and its name
// as the patch's category. Built by the patch library from the systems of the patches it registered;
// immutable; any thread.

#pragma once

#include "SystemModels/KESystemInfoModel.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class KESystemLookup;
using KESystemLookupRef = std::shared_ptr<const KESystemLookup>;
using KESystemInfoByPrototype = std::map<std::string, KESystemInfoModelRef, std::less<>>;

class KESystemLookup final {
    struct Passkey {};

  public:
    static KESystemLookupRef lookupWithSystemInfoModelsByPrototype(KESystemInfoByPrototype systems);

    KESystemLookup(Passkey, KESystemInfoByPrototype systems);

    // The providing system's large or small icon at the scale; none for a prototype no system provides or
    // a system without that icon.
    KEImageRef systemIconForPrototype(std::string_view prototype, double scale, bool useLargePreview) const;
    // The providing system's name, or none.
    std::optional<std::string> componentCategoryForPrototype(std::string_view prototype) const;

  private:
    const KESystemInfoModel* systemFor(std::string_view prototype) const;

    KESystemInfoByPrototype systems_;
};
