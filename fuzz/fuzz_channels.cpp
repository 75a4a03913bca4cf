// Messages of a stream's data channels as the client reads them. The input is a sequence of
// binary messages (fuzz::records): each goes to the "frames" channel's reassembly as the
// session hands it over, and every whole frame is read as the viewer reads a picture's shape.
// The same messages, read as JSON input maps, pass the input channel's gate, with the channel
// open or not as the message's length says.

#include "fuzz_support.h"

#include "stream/frame_reassembler.h"
#include "stream/image_aspect.h"
#include "stream/input_channel_gate.h"

#include <QJsonDocument>

#include <cmath>
#include <cstdint>

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    FrameReassembler reassembler;
    InputChannelGate gate;
    qsizetype payloadFed = 0;
    for (const QByteArrayView message : fuzz::records(input)) {
        // A copy, as the channel hands each message over in its own array.
        const QByteArray chunk = message.toByteArray();
        if (chunk.size() >= FrameReassembler::headerSize) payloadFed += chunk.size() - FrameReassembler::headerSize;
        if (const std::optional<QByteArray> frame = reassembler.add(chunk)) {
            require(frame->size() <= payloadFed, "a frame is made of payloads that came");
            // Read over the frame's own bytes only, so a read past its end is caught.
            const QByteArray exact(frame->constData(), frame->size());
            if (const std::optional<double> aspect = imageAspect(QByteArrayView(exact)))
                require(*aspect > 0 && std::isfinite(*aspect), "a picture's aspect is a positive number");
        }

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(chunk, &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            const bool open = chunk.size() % 2 == 0;
            const bool admitted = gate.admit(document.object(), open);
            if (!open) require(!admitted, "nothing passes a closed channel");
        }
    }
    return 0;
}
