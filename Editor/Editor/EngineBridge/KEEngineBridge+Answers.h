// Private to the bridge's request files: how an answer travels from the engine queue, where it is
// converted into editor objects, to the caller's completion on the callback queue.

#pragma once

#include "EngineBridge/KEEngineBridge.h"

#include "Dispatch/serial_queue.h"
#include "Wire/editor_records.h"

#include <utility>

template <class T, class Convert>
KEEngineBridge::ResponseHandler KEEngineBridge::answerOnCallbackQueue(KEEngineCompletion<T> completion,
                                                                      Convert convert, bool holdBridge) {
    // The callback queue outlives every handler: handlers run only while the bridge exists, and the
    // bridge ends its callback queue only after its engine queue has drained.
    kelvo::dispatch::Queue* queue = callbackQueue_.get();
    return [keepAlive = holdBridge ? shared_from_this() : nullptr, queue, completion = std::move(completion),
            convert = std::move(convert)](KEResult<kelvo::engine::WireEditorResponse> answer) {
        KEResult<T> result = answer.ok() ? convert(answer.value()) : KEResult<T>(answer.error());
        queue->async([completion, result = std::move(result)]() mutable { completion(std::move(result)); });
    };
}
