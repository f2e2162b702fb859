#include "GraphCore/KEPortValueObserver.h"

#include "GraphCore/KEPortValuesManager.h"

KEPortValueObserver::~KEPortValueObserver() {
    // removeObserver takes each manager out of managers_, so work on a copy.
    const std::vector<KEPortValuesManager*> managers = managers_;
    for (KEPortValuesManager* manager : managers) {
        manager->removeObserver(*this);
    }
}
