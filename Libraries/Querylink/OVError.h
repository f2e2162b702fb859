// The errors the Backlot services report: a domain per library, a code, the text for the user and, for
// the media-hosting operations, a suggestion.

#pragma once

#include <string>

inline constexpr const char* kOVBacklotGraphQLErrorDomain = "com.orvanta.backlotgraphql";
inline constexpr const char* kOVImagoraErrorDomain = "com.orvanta.imagora";
// Failed transfers, passed on with the transfer's own reason.
inline constexpr const char* kOVTransferErrorDomain = "com.orvanta.transfer";

struct OVError {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
    std::string localizedRecoverySuggestion;

    bool operator==(const OVError&) const = default;
};
