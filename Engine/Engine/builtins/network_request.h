// NetworkRequestPatch, "Network Request" (Builtin 11000): when Request (tag 1002) rises, loads the web
// address on URL (tag 1001) and delivers the body on Result (tag 1012) as an image, a text or a
// structured value, by its prototype (the type of the hidden last input). Loading (1011) is true while
// the transfer runs; a failure sets the Error flag (1013) and the Error text (1014). The engine's start-up
// registers no instance of it: a document's patch of this kind computes nothing unless one is registered.
//
// Transfers run on the kind's own FetchSession (Platform/Netfetch), never on the engine's thread; the
// body is checked and decoded there too. The outcome travels back through the slice's AsyncPromise by
// way of the evaluator's inbox, so it reaches the patch at the start of a later frame and nothing of the
// engine is touched from the transfer's thread. A slice keeps its transfer in its state: when the patch,
// the slice or the engine goes away, the transfer is cancelled.
//
// The address is outside input: only http and https, no credentials in addresses, no local addresses
// unless the engine setting "networkAllowedLocalAddresses" (an array of addresses or ranges such as
// "127.0.0.1" or "10.0.0.0/8") lists them; status codes outside 2xx are failures ("HTTP 404"). An image
// must carry a PNG or JPEG signature; it is stored under a fresh resource id, its file named by that id
// and its format ("<id>.png") and written to the resource cache at once, and the image a slice loaded
// before is released from the store when a new one replaces it.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"

#include "Netfetch/fetch_session.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kelvo::engine {

inline constexpr std::uint64_t kNetworkURLTag = 1001;
inline constexpr std::uint64_t kNetworkRequestTag = 1002;
inline constexpr std::uint64_t kNetworkTypeTag = 0xFFFFFFFFFFFFFFFFULL;
inline constexpr std::uint64_t kNetworkLoadingTag = 1011;
inline constexpr std::uint64_t kNetworkResultTag = 1012;
inline constexpr std::uint64_t kNetworkErrorTag = 1013;
inline constexpr std::uint64_t kNetworkErrorTextTag = 1014;

// The engine setting that lists the local addresses transfers may reach.
inline constexpr char kNetworkAllowedLocalAddressesSetting[] = "networkAllowedLocalAddresses";

// What one slice keeps: the transfer in flight (its promise and its task) and the image it stored last.
class NetworkRequestState final : public AsyncState {
  public:
    // Carries the stored image on; the evaluation carries the transfer itself when it still runs.
    std::unique_ptr<IPersistent> next() const override;

    std::shared_ptr<netfetch::FetchTask> transfer; // cancels the transfer when the last state holding it goes
    std::uint64_t imageResourceId = 0;             // 0: none stored
};

class NetworkRequestPatch final : public PatchMultiPrototype<NetworkRequestPatch> {
  public:
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return (type == TypeImage || type == TypeUnstructured || type == TypeString) && subtype == SubtypeNone;
    }

    explicit NetworkRequestPatch(netfetch::FetchLimits limits = {}, std::size_t maxTransfersAtOnce = 8);
    ~NetworkRequestPatch() override;

    // When a transfer of the slice has finished, or Request rises.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    std::unique_ptr<IPersistent> initialState() override;

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(supports(T, S)) {
        evaluateSlice(state, T);
    }
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForType(T);
    }

    // Transfers started and not yet finished or cancelled.
    std::size_t transfersInProgress() const { return session_->transfersInProgress(); }

  private:
    void evaluateSlice(State& state, Type type);
    static Patch prototypeForType(Type type);

    netfetch::FetchLimits limits_;
    std::unique_ptr<netfetch::FetchSession> session_;
};

// The routines are instantiated once, in network_request.cpp.
extern template class PatchMultiPrototype<NetworkRequestPatch>;

} // namespace kelvo::engine
