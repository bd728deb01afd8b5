#pragma once

#include <QPointer>
#include <QtGlobal>

namespace orvell {

// The rule after every await: carry on only while the owner exists and is still in the session
// that started the work. A result that arrives after sign-out, or for an older sign-in, is for
// nobody and must change nothing.
template <typename Owner>
class SessionGuard {
public:
    explicit SessionGuard(Owner *owner)
        : m_owner(owner)
        , m_session(owner->sessionSerial())
    {}

    bool stale() const { return !m_owner || m_owner->sessionSerial() != m_session; }
    bool live() const { return !stale(); }

private:
    QPointer<Owner> m_owner;
    quint64 m_session;
};

} // namespace orvell
