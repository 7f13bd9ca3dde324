/*
 * Keeps sign-in tokens in memory: an access token maps to a user and an absolute expiry time, a
 * refresh token to a user only. Every method takes the one mutex, so request threads may issue,
 * check and refresh tokens at once.
 */
#include "session_store.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <iterator>

namespace lumaret::sample {

// 24 random bytes from the system generator give a 32-character URL-safe Base64 string; 24 is a
// multiple of 3, so no padding would appear anyway.
std::string SessionStore::randomToken() {
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// The refresh entry has no expiry; it lasts until a rotating refresh uses it or revokeUser removes
// it.
TokenPair SessionStore::issue(int userId) {
    std::lock_guard lock(_mutex);
    TokenPair pair{randomToken(), randomToken(), _lifetime};
    _access[pair.accessToken] = {userId, Clock::now() + std::chrono::seconds(_lifetime)};
    _refresh[pair.refreshToken] = userId;
    return pair;
}

std::optional<int> SessionStore::userFor(const std::string& accessToken) const {
    std::lock_guard lock(_mutex);
    const auto it = _access.find(accessToken);
    // Expired entries are never removed here; a token at exactly its expiry instant already counts
    // as expired.
    if (it == _access.end() || Clock::now() >= it->second.second)
        return std::nullopt;
    return it->second.first;
}

std::optional<TokenPair> SessionStore::refresh(const std::string& refreshToken) {
    int userId = 0;
    {
        std::lock_guard lock(_mutex);
        const auto it = _refresh.find(refreshToken);
        if (it == _refresh.end())
            return std::nullopt;
        userId = it->second;
        // Without rotation only a new access token is made and the refresh entry stays, so the
        // same refresh token works again.
        if (!_rotate) {
            TokenPair pair{randomToken(), std::string(), _lifetime};
            _access[pair.accessToken] = {userId, Clock::now() + std::chrono::seconds(_lifetime)};
            return pair;
        }
        // Erased before the lock is released, so a second refresh with this token finds nothing;
        // issue runs outside the block because it takes the same non-recursive mutex.
        _refresh.erase(it);
    }
    return issue(userId);
}

void SessionStore::setRotateRefreshTokens(bool rotate) {
    std::lock_guard lock(_mutex);
    _rotate = rotate;
}

bool SessionStore::rotatesRefreshTokens() const {
    std::lock_guard lock(_mutex);
    return _rotate;
}

void SessionStore::revokeUser(int userId) {
    std::lock_guard lock(_mutex);
    std::erase_if(_access, [userId](const auto& entry) { return entry.second.first == userId; });
    std::erase_if(_refresh, [userId](const auto& entry) { return entry.second == userId; });
}

void SessionStore::expireAccessTokens() {
    std::lock_guard lock(_mutex);
    // Setting the expiry to now is enough, because userFor treats now >= expiry as expired.
    for (auto& entry : _access)
        entry.second.second = Clock::now();
}

void SessionStore::setAccessLifetime(int seconds) {
    std::lock_guard lock(_mutex);
    // Only tokens issued afterwards get the new lifetime; existing ones keep the expiry computed
    // when they were issued.
    _lifetime = seconds;
}

int SessionStore::accessLifetime() const {
    std::lock_guard lock(_mutex);
    return _lifetime;
}

} // namespace lumaret::sample
