#include "Outcome/KEError.h"

#include <system_error>

KEError KEPosixError(int errorNumber, const std::string& action) {
    return KEError{
        KEPosixErrorDomain, errorNumber, action + ": " + std::generic_category().message(errorNumber), {}};
}
