#pragma once

#include "desktop/viewer_link.h"

#include <QByteArray>
#include <QList>

#include <memory>

#include <unistd.h>

namespace test {

// A phone window's link over a real pipe in place of standard input, its output lines kept.
class LinkPipe {
public:
    LinkPipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            readEnd_ = fds[0];
            writeEnd_ = fds[1];
        }
    }
    ~LinkPipe() {
        // The reader thread ends with the input; it owns the read end from then on.
        closeInput();
    }
    LinkPipe(const LinkPipe&) = delete;
    LinkPipe& operator=(const LinkPipe&) = delete;

    std::unique_ptr<ViewerLink> makeLink() {
        const int fd = readEnd_;
        auto sent = sent_;
        return std::make_unique<ViewerLink>(
            [fd](char* buffer, std::size_t size) -> std::ptrdiff_t {
                const ssize_t got = ::read(fd, buffer, size);
                if (got <= 0) ::close(fd);
                return got;
            },
            [sent](const QByteArray& line) { sent->append(line); });
    }

    // Bytes as they would arrive from the main window (split anywhere).
    void feed(const QByteArray& bytes) {
        if (writeEnd_ >= 0) [[maybe_unused]] auto written = ::write(writeEnd_, bytes.constData(), bytes.size());
    }
    void closeInput() {
        if (writeEnd_ >= 0) ::close(writeEnd_);
        writeEnd_ = -1;
    }

    // The lines the link wrote, each with its line feed.
    const QList<QByteArray>& sent() const { return *sent_; }

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::shared_ptr<QList<QByteArray>> sent_ = std::make_shared<QList<QByteArray>>();
};

}  // namespace test
