#pragma once

#include <functional>
#include <memory>

namespace orvell {

// Cancels one upload. The upload installs `abort` while it runs; cancelling then breaks its
// connection, and an upload that has not started yet never sends anything.
class UploadCancel {
public:
    bool cancelled() const noexcept { return m_cancelled; }
    void cancel()
    {
        m_cancelled = true;
        if (m_abort) {
            auto abort = std::move(m_abort);
            m_abort = nullptr;
            abort();
        }
    }

    void setAbort(std::function<void()> abort) { m_abort = std::move(abort); }
    void clearAbort() { m_abort = nullptr; }

private:
    bool m_cancelled = false;
    std::function<void()> m_abort;
};

using UploadCancelPtr = std::shared_ptr<UploadCancel>;

} // namespace orvell
