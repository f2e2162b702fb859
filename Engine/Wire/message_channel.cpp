#include "Wire/message_channel.h"

#include "Base/log_sink.h"
#include "Dispatch/queue.h"

#include <exception>
#include <string>
#include <utility>

namespace kelvo {

namespace {

void reportFailedDelivery(const char* what) {
    engine::logLine(std::string("Message receive handler failed: ") + what);
}

// Runs `handler` on `bytes` as a work item of `queue`, or at once when there is no queue. The work item
// owns its copies, so the sending end may go away before it runs; nothing can receive an exception from
// it, so it reports and swallows one. At once, the message is not copied: a document being opened is
// megabytes.
void possibly_async(dispatch::Queue* queue, std::shared_ptr<const IMessageChannel::ReceiveHandler> handler,
                    const IMessageChannel::Bytes& bytes) {
    if (queue == nullptr) {
        (*handler)(bytes);
        return;
    }
    queue->async([handler = std::move(handler), bytes] {
        try {
            (*handler)(bytes);
        } catch (const std::exception& error) {
            reportFailedDelivery(error.what());
        } catch (...) {
            reportFailedDelivery("unknown exception");
        }
    });
}

// The same for a message with an attachment.
void possibly_async(dispatch::Queue* queue,
                    std::shared_ptr<const IMessageChannel::AttachmentReceiveHandler> handler,
                    const IMessageChannel::Bytes& bytes, IMessageChannel::Attachment attachment) {
    if (queue == nullptr) {
        (*handler)(bytes, attachment);
        return;
    }
    queue->async([handler = std::move(handler), bytes, attachment = std::move(attachment)] {
        try {
            (*handler)(bytes, attachment);
        } catch (const std::exception& error) {
            reportFailedDelivery(error.what());
        } catch (...) {
            reportFailedDelivery("unknown exception");
        }
    });
}

} // namespace

IMessageChannel::~IMessageChannel() = default;

void IMessageChannel::sendWithAttachment(const Bytes& bytes, Attachment) {
    send(bytes);
}

BasicMessageChannel::~BasicMessageChannel() = default;

void BasicMessageChannel::setCallbackQueue(dispatch::Queue* queue) {
    callbackQueue = queue;
}

void BasicMessageChannel::setRecieveHandler(ReceiveHandler handler) {
    std::shared_ptr<const ReceiveHandler> next =
        handler ? std::make_shared<const ReceiveHandler>(std::move(handler)) : nullptr;
    // The one replaced goes when the last delivery running it ends.
    std::swap(receiveHandler, next);
}

void BasicMessageChannel::setConnectionHandler(Handler handler) {
    std::swap(connectionHandler, handler);
}

void BasicMessageChannel::setDisconnectionHandler(Handler handler) {
    std::swap(disconnectionHandler, handler);
}

void BasicMessageChannel::send(const Bytes& bytes) {
    if (!peer || !peer->receiveHandler) {
        return;
    }
    possibly_async(callbackQueue, peer->receiveHandler, bytes);
}

void BasicMessageChannel::setAttachmentReceiveHandler(AttachmentReceiveHandler handler) {
    std::shared_ptr<const AttachmentReceiveHandler> next =
        handler ? std::make_shared<const AttachmentReceiveHandler>(std::move(handler)) : nullptr;
    std::swap(attachmentHandler, next);
}

bool BasicMessageChannel::peerTakesAttachments() const {
    return peer && peer->attachmentHandler;
}

void BasicMessageChannel::sendWithAttachment(const Bytes& bytes, Attachment attachment) {
    if (!peer) {
        return;
    }
    if (!peer->attachmentHandler) {
        send(bytes);
        return;
    }
    possibly_async(callbackQueue, peer->attachmentHandler, bytes, std::move(attachment));
}

void BasicMessageChannel::connect(std::shared_ptr<BasicMessageChannel> newPeer) {
    peer = std::move(newPeer);
}

void BasicMessageChannel::disconnect() {
    peer.reset();
}

} // namespace kelvo
